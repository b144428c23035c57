// zelkelvo.open and zelkelvo.Writer: the input archive (entries, bytes and parsed documents of
// a Kelvo archive) and the output archive (a new archive that replaces its target only when it
// is complete). Inflating, parsing and compressing run with the GIL released; each archive has a
// lock of its own, so that threads may share one archive as well as use several at once.

#include "ZelkelvoCommon.h"

#include "KelvoArchiveReader.h"

#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>

namespace zelkelvo {

namespace {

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

// Writes a new archive beside its target; close() puts it in place, and an archive dropped
// without close() (or a with block left by an exception) leaves the target as it was.
class Writer {
public:
    Writer(const std::string& path, std::optional<int> level)
        : path_(path), level_(level), zip_(new ZELSysZipFile) {
        if (level && (*level < -1 || *level > 9)) {
            throw py::value_error("level must be from -1 to 9, or None for the library's level");
        }
        ZELUnicodeString zipPath = ToUnicode(path);
        const Outcome outcome = Take(zip_->OpenZip(&zipPath, ZELSysZipCreate));
        Raise(outcome, path + ": cannot be created; OpenZip");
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
            outcome = Take(level_ ? AddAtLevel(name, bytes) : AddThroughArchive(name, bytes));
        }
        Raise(outcome, path_ + ": " + name);
    }

    void Close() {
        Outcome outcome;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            if (zip_) {
                outcome = Take(zip_->Close());
                zip_.reset();
            }
        }
        Raise(outcome, path_ + ": the archive cannot be completed; Close");
    }

    void Discard() {
        std::lock_guard<std::mutex> lock(mutex_);
        zip_.reset();
    }

private:
    // A call of the zip file and why it failed, taken at once (the next call resets them).
    struct Outcome {
        long result = S_OK;
        std::string message;
        ZELSysZipReason reason = ZELSysZipReasonNone;
        int systemError = 0;
    };

    Outcome Take(long result) const {
        if (result >= 0) {
            return {};
        }
        return {result, zip_->GetLastErrorMessage(), zip_->GetLastErrorReason(),
                zip_->GetLastSystemError()};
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
        throw LibraryError{outcome.result,
                           what + " failed (" + ResultName(outcome.result) + ")" +
                               (outcome.message.empty() ? "" : ": " + outcome.message)};
    }

    long AddThroughArchive(const std::string& name, std::string& bytes) {
        ZELSysZipFile* zip = zip_.get();
        ZELLightXmlOutputKelvoArchive archive(zip);
        archive.SetFileToWrite(ToUnicode(name));
        if (archive.Open() != 1) {
            return E_FAIL;
        }
        for (std::size_t done = 0; done < bytes.size();) {
            const int length =
                static_cast<int>(std::min<std::size_t>(bytes.size() - done, INT_MAX));
            if (archive.Write(&bytes[done], length) != length) {
                return E_FAIL;
            }
            done += static_cast<std::size_t>(length);
        }
        return archive.Close() == 1 ? S_OK : E_FAIL;
    }

    long AddAtLevel(const std::string& name, const std::string& bytes) {
        ZELUnicodeString entry = ToUnicode(name);
        long result = zip_->OpenFileInZip(&entry, *level_, 0);
        if (result >= 0) {
            result = zip_->AddBufferInZip(bytes.data(), bytes.size());
        }
        if (result >= 0) {
            result = zip_->CloseFileInZip();
        }
        return result;
    }

    std::string path_;
    std::optional<int> level_;
    std::mutex mutex_;
    std::unique_ptr<ZELSysZipFile> zip_; // null once closed or discarded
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
        .def(py::init([](const py::object& path, std::optional<int> level) {
                 return std::make_unique<Writer>(PathText(path), level);
             }),
             py::arg("path"), py::arg("level") = py::none())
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
