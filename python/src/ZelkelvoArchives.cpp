// zelkelvo.open and zelkelvo.Writer: the input archive (entries, bytes and parsed documents of
// a Kelvo archive) and the output archive (a new archive that replaces its target only when it
// is complete). Inflating, parsing and compressing run with the GIL released; each archive has a
// lock of its own, so that threads may share one archive as well as use several at once.

#include "ZelkelvoCommon.h"

#include "KelvoArchiveReader.h"
#include "KelvoEntryPipeline.h"

#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELGetEnv.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace zelkelvo {

namespace {

// The most threads a Writer compresses on, as the kelvo tool's -j.
constexpr long long WRITER_MAX_THREADS = 256;

// An archive open for reading, through the host library's reader (the kelvo tool's): its
// messages are the tool's. Empty entries read as b"" (the reader refuses them as documents). A
// file that cannot be opened raises the OSError of its errno.
class Archive {
public:
    Archive(const std::string& path, unsigned long long maxEntrySize)
        : reader_(new KelvoArchiveReader) {
        if (maxEntrySize < 1 || maxEntrySize > KELVO_LARGEST_MAX_ENTRY_SIZE) {
            throw py::value_error("max_entry_size must be from 1 to " +
                                  std::to_string(KELVO_LARGEST_MAX_ENTRY_SIZE) + " bytes");
        }
        reader_->SetMaxEntrySize(maxEntrySize);
        bool opened;
        std::string error;
        {
            py::gil_scoped_release unlocked;
            opened = reader_->Open(path, error);
        }
        if (!opened) {
            if (reader_->LastReason() == KelvoReason::SystemError) {
                RaiseSystemError(reader_->LastSystemError(), path);
            }
            RaiseIfUnreadable(path);
            throw LibraryError{E_FAIL, error};
        }
        // Read in spite of its records' disagreements, which other tools may read otherwise.
        for (const std::string& warning : reader_->DirectoryWarnings()) {
            if (PyErr_WarnEx(ValueType("ArchiveWarning").ptr(),
                             (path + ": the zip directory: " + warning).c_str(), 1) < 0) {
                throw py::error_already_set(); // warnings turned into errors
            }
        }
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        reader_.reset();
    }

    py::list Entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        RequireOpen();
        ZELSysZipFile& zip = reader_->Zip();
        py::object entryType = ValueType("Entry");
        py::list entries;
        for (unsigned int index = 0; index < reader_->EntryCount(); ++index) {
            unsigned long long size = 0, compressed = 0;
            Check(zip.GetEntry(index, nullptr, &size, &compressed),
                  reader_->Path() + ": entry " + std::to_string(index) + ": GetEntry");
            unsigned int method = 0;
            const char* methodName = zip.GetEntryMethod(index, &method, nullptr) == S_OK
                                         ? ZELSysZipFile::GetMethodName(method)
                                         : "unknown";
            entries.append(
                entryType(FromUnicode(reader_->EntryName(index)), size, compressed, methodName));
        }
        return entries;
    }

    // The bytes of the document that name designates (an entry name or a resource name,
    // resolved by the input archive's rule).
    py::bytes Read(const py::object& nameArgument) {
        const std::string name = NameText(nameArgument);
        std::string bytes;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            RequireOpen();
            // What is thrown here touches no Python object: it is translated with the GIL.
            if (!reader_->ReadDocument(name, bytes, error_) &&
                reader_->LastReason() != KelvoReason::EntryEmpty) {
                throw LibraryError{E_FAIL, Unreadable()};
            }
        }
        return py::bytes(bytes);
    }

    Element Document(const py::object& nameArgument) {
        const std::string name = NameText(nameArgument);
        ZELLightXmlElement root(static_cast<ZELLightXmlElementItf*>(nullptr));
        ZELLightXmlParseResult outcome;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            RequireOpen();
            if (reader_->ParseDocument(name, root, error_, &outcome)) {
                return Element::Root(root);
            }
            if (outcome.status == ZELLightXmlParseResult::StreamFailed) {
                throw LibraryError{E_FAIL, Unreadable()};
            }
        }
        throw LibraryError{E_FAIL, error_, outcome.line, outcome.column};
    }

private:
    void RequireOpen() const {
        if (!reader_) {
            throw py::value_error("the archive is closed");
        }
    }

    // The reader's message for a document it could not have; an entry over the limit says
    // how to raise it.
    std::string Unreadable() const {
        if (reader_->LastReason() != KelvoReason::EntryTooLarge) {
            return error_;
        }
        return error_ + " (max_entry_size is " + std::to_string(reader_->MaxEntrySize()) +
               " bytes; open(path, max_entry_size=BYTES) raises it)";
    }

    std::mutex mutex_;
    std::unique_ptr<KelvoArchiveReader> reader_; // null once closed
    std::string error_;                          // the reader's last message, under mutex_
};

// The cores this process may run on (its affinity where the system has one), as Python counts
// them: the default number of threads of a Writer, as of the kelvo tool's -j.
unsigned int AvailableCores() {
    const py::module_ os = py::module_::import("os");
    py::object count = py::none();
    if (py::hasattr(os, "process_cpu_count")) {
        count = os.attr("process_cpu_count")();
    } else if (py::hasattr(os, "sched_getaffinity")) {
        count = py::int_(py::len(os.attr("sched_getaffinity")(0)));
    } else {
        count = os.attr("cpu_count")();
    }
    const long long cores = count.is_none() ? 1 : count.cast<long long>();
    return static_cast<unsigned int>(std::clamp<long long>(cores, 1, WRITER_MAX_THREADS));
}

// The time every entry of a Writer is stamped with, fixed when it is made so that the archive
// does not depend on when each entry happens to be stored: SOURCE_DATE_EPOCH when it is set, as
// the kelvo tool takes it, else now.
unsigned long EntryTime() {
    const char* text = ZELGetEnv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') {
        return static_cast<unsigned long>(std::time(nullptr));
    }
    // After 1980-01-01, the first time a zip entry can carry, and within 32 bits.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0 || *text < '0' || *text > '9' || value < 315532800ull ||
        value > 4294967295ull) {
        throw py::value_error(std::string("SOURCE_DATE_EPOCH takes seconds since 1970 from "
                                          "315532800 (1980) to 4294967295, not '") +
                              text + "'");
    }
    return static_cast<unsigned long>(value);
}

unsigned int ThreadCount(const py::object& threads) {
    if (threads.is_none()) {
        return AvailableCores();
    }
    if (!py::isinstance<py::int_>(threads) || py::isinstance<py::bool_>(threads)) {
        throw py::type_error("threads must be an int or None");
    }
    const long long wanted = threads.cast<long long>();
    if (wanted < 1 || wanted > WRITER_MAX_THREADS) {
        throw py::value_error("threads must be from 1 to " + std::to_string(WRITER_MAX_THREADS) +
                              ", or None for the cores the process may run on");
    }
    return static_cast<unsigned int>(wanted);
}

// Writes a new archive beside its target; close() puts it in place, and an archive dropped
// without close() (or a with block left by an exception) leaves the target as it was. Entries
// are compressed on the threads of the host library's pipeline and stored in the order they
// were added, so that the archive is byte for byte the same whatever the number of threads.
class Writer {
public:
    Writer(const std::string& path, std::optional<int> level, unsigned int threads)
        : path_(path), zip_(new ZELSysZipFile) {
        if (level && (*level < -1 || *level > 9)) {
            throw py::value_error("level must be from -1 to 9, or None for the library's level");
        }
        level_ = level ? *level : ZELKelvoCompressionLevel();
        const unsigned long time = EntryTime();
        ZELUnicodeString zipPath = ToUnicode(path);
        const Outcome outcome = Take(zip_->OpenZip(&zipPath, ZELSysZipCreate));
        Raise(outcome, path + ": cannot be created; OpenZip");
        pipeline_.reset(new KelvoEntryPipeline(*zip_, threads, level_, time, nullptr, nullptr));
    }

    void Add(const py::object& nameArgument, const py::object& content) {
        const std::string name = NameText(nameArgument);
        std::string bytes;
        if (py::isinstance<Element>(content)) {
            // Serialised with the GIL held: the tree may be Python's to change again at once.
            ZELLightXmlMemoryOutputStream stream;
            Check(ZELLightXmlWriter::Write(content.cast<const Element&>().Itf(), stream, 1),
                  name + ": ZELLightXmlWriter::Write");
            bytes.assign(stream.GetBuffer(), stream.GetLength());
        } else if (py::isinstance<py::bytes>(content)) {
            bytes = content.cast<std::string>();
        } else {
            throw py::type_error("an entry is an Element or bytes");
        }
        Outcome outcome;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            // What is thrown here touches no Python object: it is translated with the GIL.
            if (!zip_) {
                throw py::value_error("the writer is closed");
            }
            outcome = Refusal(name);
            if (outcome.result >= 0) {
                // Waits, the GIL released, while the pipeline is full.
                std::string error;
                if (pipeline_->Add(name, std::move(bytes), error)) {
                    names_.insert(name);
                } else {
                    outcome = Lose(error);
                }
            }
        }
        Raise(outcome, path_ + ": " + name);
    }

    void Close() {
        Outcome outcome;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            if (zip_) {
                std::string error;
                if (failure_.result < 0) {
                    outcome = Lost("the archive cannot be completed");
                } else if (!pipeline_->Finish(error)) {
                    outcome = Lose(error);
                } else {
                    pipeline_.reset();
                    outcome = Take(zip_->Close());
                }
                // Without Close the zip file drops its temporary archive: after a failure the
                // file at the path stays as it was.
                pipeline_.reset();
                zip_.reset();
            }
        }
        Raise(outcome, path_ + ": the archive cannot be completed; Close");
    }

    void Discard() {
        py::gil_scoped_release unlocked; // the helpers end their entries
        std::lock_guard<std::mutex> lock(mutex_);
        pipeline_.reset();
        zip_.reset();
    }

private:
    // A call of the zip file and why it failed, taken at once (the next call resets them);
    // text, when set, is the whole message.
    struct Outcome {
        long result = S_OK;
        std::string message;
        ZELSysZipReason reason = ZELSysZipReasonNone;
        int systemError = 0;
        std::string text;
    };

    Outcome Take(long result) const {
        if (result >= 0) {
            return {};
        }
        return {result, zip_->GetLastErrorMessage(), zip_->GetLastErrorReason(),
                zip_->GetLastSystemError(), std::string()};
    }

    // Raises a failed call: the OSError of the system's error number for a failed file call,
    // else zelkelvo.Error with "what failed (CODE): the zip file's message".
    void Raise(const Outcome& outcome, const std::string& what) const {
        if (outcome.result >= 0) {
            return;
        }
        if (outcome.reason == ZELSysZipReasonSystemError && outcome.systemError != 0) {
            RaiseSystemError(outcome.systemError, path_);
        }
        RaiseIfUnwritable(path_);
        if (!outcome.text.empty()) {
            throw LibraryError{outcome.result, outcome.text};
        }
        throw LibraryError{outcome.result,
                           what + " failed (" + ResultName(outcome.result) + ")" +
                               (outcome.message.empty() ? "" : ": " + outcome.message)};
    }

    // Why the entry called name cannot be added, found before it goes to the pipeline, so that
    // the archive stays good for the next entries, as the zip file leaves it when it refuses
    // one; or the failure that lost the archive.
    Outcome Refusal(const std::string& name) const {
        Outcome outcome;
        outcome.result = E_INVALIDARG;
        outcome.reason = ZELSysZipReasonInvalidArgument;
        if (failure_.result < 0) {
            return Lost(name + " cannot be added");
        }
        if (level_ < -1 || level_ > 9) {
            outcome.message = "compression level " + std::to_string(level_) +
                              " (COMPRESSION_LEVEL) is out of range -1 to 9";
        } else if (name.size() > 65535) {
            outcome.message = "invalid entry name";
        } else if (names_.count(name) != 0) {
            outcome.reason = ZELSysZipReasonDuplicateName;
            outcome.message = "the archive already has an entry of that name";
        } else {
            return {};
        }
        return outcome;
    }

    // The pipeline's failure ("NAME: reason" or "writing NAME failed: reason"), which loses the
    // archive. Every failure ends the writer, so a reason in the zip file is this one: it
    // refused to store an entry; without one, the entry could not be compressed, and the
    // pipeline's result says why.
    Outcome Lose(const std::string& error) {
        const ZELSysZipReason reason = zip_->GetLastErrorReason();
        long result = E_FAIL;
        if (reason == ZELSysZipReasonOutOfMemory ||
            (reason == ZELSysZipReasonNone && pipeline_->FailureResult() == E_OUTOFMEMORY)) {
            result = E_OUTOFMEMORY;
        } else if (reason == ZELSysZipReasonInvalidArgument ||
                   reason == ZELSysZipReasonDuplicateName) {
            result = E_INVALIDARG;
        }
        const std::string message = error + " (" + ResultName(result) + ")";
        failure_ = {result, message, reason,
                    reason == ZELSysZipReasonNone ? 0 : zip_->GetLastSystemError(),
                    path_ + ": " + message};
        return failure_;
    }

    // The failure that lost the archive, told again by a later call.
    Outcome Lost(const std::string& what) const {
        Outcome outcome;
        outcome.result = E_FAIL;
        outcome.text = path_ + ": " + what + ": " + failure_.message;
        return outcome;
    }

    std::string path_;
    int level_ = 0;
    std::mutex mutex_;
    std::unique_ptr<ZELSysZipFile> zip_;           // null once closed or discarded
    std::unique_ptr<KelvoEntryPipeline> pipeline_; // into zip_; null once closed or discarded
    std::unordered_set<std::string> names_;        // of the entries given to the pipeline
    Outcome failure_;                              // the one that lost the archive, if any
};

} // namespace

void BindArchives(py::module_& module) {
    py::class_<Archive>(module, "Archive", "A Kelvo archive open for reading.")
        .def("entries", &Archive::Entries, "The entries, in archive order, as Entry tuples.")
        .def("read", &Archive::Read, py::arg("name"),
             "The bytes of an entry; name may be a resource name.")
        .def("document", &Archive::Document, py::arg("name"),
             "The parsed root element of a document; name may be a resource name.")
        .def("close", &Archive::Close, "Closes the archive; elements read stay valid.")
        .def("__enter__", [](Archive& self) -> Archive& { return self; })
        .def("__exit__", [](Archive& self, const py::args&) { self.Close(); });

    module.def(
        "open",
        [](const py::object& path, unsigned long long maxEntrySize) {
            return std::make_unique<Archive>(PathText(path), maxEntrySize);
        },
        py::arg("path"), py::arg("max_entry_size") = KELVO_DEFAULT_MAX_ENTRY_SIZE,
        "Opens a Kelvo archive for reading; entries above max_entry_size bytes are refused.");

    py::class_<Writer>(module, "Writer",
                       "A new Kelvo archive: it replaces the file at path only when closed, or "
                       "when its with block ends without an exception.")
        .def(py::init(
                 [](const py::object& path, std::optional<int> level, const py::object& threads) {
                     return std::make_unique<Writer>(PathText(path), level, ThreadCount(threads));
                 }),
             py::arg("path"), py::arg("level") = py::none(), py::kw_only(),
             py::arg("threads") = py::none())
        .def("add", &Writer::Add, py::arg("name"), py::arg("content"),
             "Adds an entry: an Element (written as XML) or bytes.")
        .def("close", &Writer::Close, "Completes the archive and puts it at its path.")
        .def("discard", &Writer::Discard, "Drops the archive; the file at its path stays.")
        .def("__enter__", [](Writer& self) -> Writer& { return self; })
        .def("__exit__",
             [](Writer& self, const py::object& type, const py::object&, const py::object&) {
                 if (type.is_none()) {
                     self.Close();
                 } else {
                     self.Discard();
                 }
             });
}

} // namespace zelkelvo
