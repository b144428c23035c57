// zelkelvo.open and zelkelvo.Writer: the input archive (entries, bytes and parsed documents of
// a Kelvo archive) and the output archive (a new archive that replaces its target only when it
// is complete). Inflating, parsing and compressing run with the GIL released; each archive has a
// lock of its own, so that threads may share one archive as well as use several at once.

#include "ZelkelvoCommon.h"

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

// The most an entry may hold unless max_entry_size says otherwise, as for the kelvo tool: a
// small archive can hold an entry of gigabytes, which would be read whole into memory.
constexpr unsigned long long DEFAULT_MAX_ENTRY_SIZE = 256ull << 20;
constexpr unsigned long long LARGEST_MAX_ENTRY_SIZE = 0xFFFFFFFFull;

class Archive {
public:
    Archive(const std::string& path, unsigned long long maxEntrySize)
        : path_(path), maxEntrySize_(maxEntrySize), zip_(new ZELSysZipFile) {
        if (maxEntrySize < 1 || maxEntrySize > LARGEST_MAX_ENTRY_SIZE) {
            throw py::value_error("max_entry_size must be from 1 to 4294967295 bytes");
        }
        ZELUnicodeString zipPath = ToUnicode(path);
        long result;
        {
            py::gil_scoped_release unlocked;
            result = zip_->OpenZip(&zipPath, ZELSysZipRead);
            if (result >= 0) {
                result = zip_->ListEntries(names_, sizes_, count_);
            }
        }
        if (result < 0) {
            RaiseFileError(path, FileUse::Reading);
        }
        Check(result, path + ": cannot be opened as a zip archive; OpenZip");
    }
    ~Archive() { Release(); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    void Close() {
        std::lock_guard<std::mutex> lock(mutex_);
        Release();
    }

    py::list Entries() {
        std::lock_guard<std::mutex> lock(mutex_);
        RequireOpen();
        py::object entryType = ValueType("Entry");
        py::list entries;
        for (unsigned int index = 0; index < count_; ++index) {
            ZELUnicodeString name;
            unsigned long long size = 0, compressed = 0;
            Check(zip_->GetEntry(index, &name, &size, &compressed),
                  path_ + ": entry " + std::to_string(index) + ": GetEntry");
            entries.append(entryType(FromUnicode(name), size, compressed, Method(index)));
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
            ReadLocked(name, bytes);
        }
        return py::bytes(bytes);
    }

    Element Document(const py::object& nameArgument) {
        const std::string name = NameText(nameArgument);
        ZELLightXmlElement root(static_cast<ZELLightXmlElementItf*>(nullptr));
        ZELLightXmlParseResult outcome;
        long result;
        std::string reason;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            RequireOpen();
            ZELLightXmlInputKelvoArchive document(zip_.get(), names_, sizes_, count_,
                                                  ToUnicode(name));
            document.SetMaxEntrySize(maxEntrySize_);
            result = ZELLightXmlReader::Read(document, root, &outcome);
            reason = document.GetLastErrorMessage();
        }
        if (result >= 0) {
            return Element::Root(root);
        }
        if (outcome.status == ZELLightXmlParseResult::StreamFailed) {
            throw LibraryError{result, Unreadable(name, reason)};
        }
        throw LibraryError{result,
                           name + ":" + std::to_string(outcome.line) + ":" +
                               std::to_string(outcome.column) + ": " + outcome.description,
                           outcome.line, outcome.column};
    }

private:
    void Release() noexcept {
        zip_.reset();
        delete[] names_;
        delete[] sizes_;
        names_ = nullptr;
        sizes_ = nullptr;
        count_ = 0;
    }

    void RequireOpen() const {
        if (!zip_) {
            throw py::value_error("the archive is closed");
        }
    }

    // "NAME: why it cannot be had (in ARCHIVE)", from the input archive's reason; an entry
    // over the limit says how to raise it.
    std::string Unreadable(const std::string& name, const std::string& reason) const {
        unsigned int index = 0;
        const bool overLimit =
            zip_->FindEntry(ZELLightXmlInputKelvoArchive::EntryNameOf(ToUnicode(name)), &index) ==
                S_OK &&
            sizes_[index] > maxEntrySize_;
        return name + ": " + (reason.empty() ? std::string("cannot be read") : reason) +
               (overLimit ? " (max_entry_size=" + std::to_string(maxEntrySize_) +
                                "; open(path, max_entry_size=BYTES) raises the limit)"
                          : std::string()) +
               " (in " + path_ + ")";
    }

    // The entry's compression method as `kelvo list` names it ("stored", "deflate" ...).
    std::string Method(unsigned int index) const {
        unsigned int method = 0;
        return zip_->GetEntryMethod(index, &method, nullptr) == S_OK
                   ? ZELSysZipFile::GetMethodName(method)
                   : "unknown";
    }

    void ReadLocked(const std::string& name, std::string& bytes) {
        RequireOpen();
        unsigned int index = 0;
        // The input archive refuses an empty entry; an entry of that exact name is empty data.
        if (zip_->FindEntry(ToUnicode(name), &index) == S_OK && sizes_[index] == 0) {
            return;
        }
        ZELLightXmlInputKelvoArchive document(zip_.get(), names_, sizes_, count_, ToUnicode(name));
        document.SetMaxEntrySize(maxEntrySize_);
        if (document.Open() != 1) {
            throw LibraryError{E_FAIL, Unreadable(name, document.GetLastErrorMessage())};
        }
        char chunk[65536];
        for (unsigned int count; (count = document.Read(chunk, sizeof chunk)) != 0;) {
            bytes.append(chunk, count);
        }
        document.Close();
    }

    std::string path_;
    unsigned long long maxEntrySize_;
    std::mutex mutex_;
    std::unique_ptr<ZELSysZipFile> zip_; // null once closed
    ZELUnicodeString* names_ = nullptr;
    unsigned long long* sizes_ = nullptr;
    unsigned int count_ = 0;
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
        const long result = zip_->OpenZip(&zipPath, ZELSysZipCreate);
        if (result < 0) {
            RaiseFileError(path, FileUse::Writing);
        }
        Check(result, path + ": cannot be created; OpenZip: " + zip_->GetLastErrorMessage());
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
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        // What is thrown here touches no Python object: it is translated once the GIL is back.
        if (!zip_) {
            throw py::value_error("the writer is closed");
        }
        Check(level_ ? AddAtLevel(name, bytes) : AddThroughArchive(name, bytes),
              path_ + ": " + name);
    }

    void Close() {
        long result = S_OK;
        std::string reason;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> lock(mutex_);
            if (zip_) {
                result = zip_->Close();
                reason = zip_->GetLastErrorMessage();
                zip_.reset();
            }
        }
        if (result < 0) {
            RaiseFileError(path_, FileUse::Writing);
        }
        Check(result, path_ + ": the archive cannot be completed; Close: " + reason);
    }

    void Discard() {
        std::lock_guard<std::mutex> lock(mutex_);
        zip_.reset();
    }

private:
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
        py::arg("path"), py::arg("max_entry_size") = DEFAULT_MAX_ENTRY_SIZE,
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
