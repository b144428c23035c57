// Archives open for reading: the entry list, raw entries and parsed documents, read as a host
// reads them (one zip file opened once, names resolved by the archives' rule).

#include "KelvoArchiveReader.h"
#include "ZKCommon.h"
#include "ZKDocument.h"

#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Backs the C functions that open an archive, list its entries, copy an entry's bytes out and
// parse an entry into a document. The handle made by zk_archive_open owns one reader, and the
// later calls on it go through that reader or the zip file inside it. Arguments are checked first;
// a failure then goes through zk::Fail, which records the thread's message and returns the code.
// The zip's open entry is state shared by calls on one handle, so zk_archive_read closes what it
// opened on each way out.
struct zk_archive {
    KelvoArchiveReader reader;
    // It lives in the handle because the caller receives a pointer into it: the text has to
    // outlast the call that found it.
    std::string mainDocument; // the last zk_archive_main_document's answer
};

namespace {

// Accepts 0 to count - 1, so an archive without entries refuses every index. The comparison is
// made on the full size_t, before callers narrow the index to unsigned int; narrowing first could
// turn a huge index into a small valid one.
int CheckIndex(const char* function, const zk_archive* archive, std::size_t index) noexcept {
    if (archive == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"archive is NULL"});
    }
    const std::size_t count = archive->reader.EntryCount();
    if (index >= count) {
        // Each number needs its own buffer, since zk::Number returns a view into the one it is
        // given; sharing one would print the same digits twice. With three entries, index 3 gives
        // "index 3 is past the end (3 entries)".
        char at[24], all[24];
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {"index ", zk::Number(index, at), " is past the end (",
                         zk::Number(count, all), " entries)"});
    }
    return ZK_S_OK;
}

// The zip file of an archive, for the const queries (it is only read).
ZELSysZipFile& ZipOf(const zk_archive* archive) {
    // Casting const away is defined behaviour here because zk_archive_open creates the handle as a
    // non-const object.
    return const_cast<zk_archive*>(archive)->reader.Zip();
}

} // namespace

extern "C" {

int zk_archive_open(const char* path, zk_archive** out) {
    static const char* const function = "zk_archive_open";
    if (out == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"out is NULL"});
    }
    *out = nullptr;
    // Comes after *out is cleared, so a bad path also leaves the caller with a null handle.
    if (const int checked = zk::CheckText(function, path, "path"); checked != ZK_S_OK) {
        return checked;
    }
    return zk::Guarded(function, [&] {
        // The unique_ptr owns the handle until release(), so a failed Open or an exception
        // destroys it and *out stays null.
        auto archive = std::make_unique<zk_archive>();
        std::string error;
        if (!archive->reader.Open(path, error)) {
            return zk::Fail(function, ZK_E_FAIL, {error});
        }
        *out = archive.release();
        return ZK_S_OK;
    });
}

// Also ends the life of the text zk_archive_main_document returned. A null archive is accepted, as
// delete ignores it.
void zk_archive_close(zk_archive* archive) {
    delete archive;
}

int zk_archive_set_max_entry_size(zk_archive* archive, unsigned long long bytes) {
    static const char* const function = "zk_archive_set_max_entry_size";
    if (archive == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"archive is NULL"});
    }
    // Both ends are included: 1 and 4294967295 pass, 0 and 4294967296 are refused and the previous
    // limit stays.
    if (bytes < 1 || bytes > UINT32_MAX) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"the size must be 1 to 4294967295 bytes"});
    }
    archive->reader.SetMaxEntrySize(bytes);
    return ZK_S_OK;
}

int zk_archive_entry_count(const zk_archive* archive, size_t* count) {
    static const char* const function = "zk_archive_entry_count";
    if (archive == nullptr || count == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {archive == nullptr ? "archive is NULL" : "count is NULL"});
    }
    *count = archive->reader.EntryCount();
    return ZK_S_OK;
}

int zk_archive_entry_name(const zk_archive* archive, size_t index, const char** name) {
    static const char* const function = "zk_archive_entry_name";
    if (name == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"name is NULL"});
    }
    // Covers a null archive as well, so the reader below is reached only with a handle and an
    // index under the entry count.
    if (const int checked = CheckIndex(function, archive, index); checked != ZK_S_OK) {
        return checked;
    }
    *name = archive->reader.EntryName(static_cast<unsigned int>(index)).ConvertToChar();
    return ZK_S_OK;
}

int zk_archive_entry_size(const zk_archive* archive, size_t index, unsigned long long* size,
                          unsigned long long* compressed_size) {
    static const char* const function = "zk_archive_entry_size";
    if (const int checked = CheckIndex(function, archive, index); checked != ZK_S_OK) {
        return checked;
    }
    // size and compressed_size are handed on unchecked; zk_archive_read likewise passes null to
    // GetEntry for the values it does not want.
    if (ZipOf(archive).GetEntry(static_cast<unsigned int>(index), nullptr, size, compressed_size) <
        0) {
        return zk::Fail(function, ZK_E_FAIL, {ZipOf(archive).GetLastErrorMessage()});
    }
    return ZK_S_OK;
}

int zk_archive_entry_method(const zk_archive* archive, size_t index, unsigned int* method,
                            int* encrypted) {
    static const char* const function = "zk_archive_entry_method";
    if (const int checked = CheckIndex(function, archive, index); checked != ZK_S_OK) {
        return checked;
    }
    // GetEntryMethod fills a C++ bool while the C interface has an int, hence the local. It is
    // turned into 1 or 0 after success, and a caller that does not care may pass null for
    // encrypted.
    bool isEncrypted = false;
    if (ZipOf(archive).GetEntryMethod(static_cast<unsigned int>(index), method, &isEncrypted) < 0) {
        return zk::Fail(function, ZK_E_FAIL, {ZipOf(archive).GetLastErrorMessage()});
    }
    if (encrypted != nullptr) {
        *encrypted = isEncrypted ? 1 : 0;
    }
    return ZK_S_OK;
}

const char* zk_method_name(unsigned int method) {
    return ZELSysZipFile::GetMethodName(method);
}

// Has three outcomes: ZK_S_OK with *index set, ZK_S_FALSE when no entry has the name, or a failure
// with a message. Not finding a name records no message. The name goes to FindEntry as given,
// whereas zk_archive_read first passes it through EntryNameOf.
int zk_archive_find(const zk_archive* archive, const char* name, size_t* index) {
    static const char* const function = "zk_archive_find";
    if (archive == nullptr || index == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {archive == nullptr ? "archive is NULL" : "index is NULL"});
    }
    if (const int checked = zk::CheckText(function, name, "name"); checked != ZK_S_OK) {
        return checked;
    }
    ZELUnicodeString text;
    if (const int made = zk::MakeText(function, name, text); made != ZK_S_OK) {
        return made;
    }
    // A local receives the position, so the caller's *index changes only on a match.
    unsigned int found = 0;
    const long result = ZipOf(archive).FindEntry(text, &found);
    if (result < 0) {
        return zk::Fail(function, ZK_E_FAIL, {ZipOf(archive).GetLastErrorMessage()});
    }
    if (result == S_OK) {
        *index = found;
        return ZK_S_OK;
    }
    return ZK_S_FALSE;
}

// The pointer given out belongs to the archive: it holds until the next call of this function,
// which writes to the same string, or until zk_archive_close. Copy the text to keep it longer.
int zk_archive_main_document(zk_archive* archive, const char** name) {
    static const char* const function = "zk_archive_main_document";
    if (archive == nullptr || name == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {archive == nullptr ? "archive is NULL" : "name is NULL"});
    }
    return zk::Guarded(function, [&] {
        std::string error;
        if (!archive->reader.FindMainDocument(archive->mainDocument, error)) {
            return zk::Fail(function, ZK_E_FAIL, {error});
        }
        *name = archive->mainDocument.c_str();
        return ZK_S_OK;
    });
}

// Hands over the whole entry or nothing: *data and *size are set only after the read and the close
// have both succeeded. The memory comes from malloc and is given back with zk_free.
int zk_archive_read(zk_archive* archive, const char* name, void** data, size_t* size) {
    static const char* const function = "zk_archive_read";
    if (data == nullptr || size == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG,
                        {data == nullptr ? "data is NULL" : "size is NULL"});
    }
    *data = nullptr;
    *size = 0;
    if (archive == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"archive is NULL"});
    }
    if (const int checked = zk::CheckText(function, name, "name"); checked != ZK_S_OK) {
        return checked;
    }
    ZELUnicodeString text;
    if (const int made = zk::MakeText(function, name, text); made != ZK_S_OK) {
        return made;
    }
    ZELUnicodeString entry = ZELLightXmlInputKelvoArchive::EntryNameOf(text);
    ZELSysZipFile& zip = archive->reader.Zip();
    unsigned int index = 0;
    // An empty entry name is refused before the search. A search that fails and one that finds
    // nothing give the same message here, unlike in zk_archive_find.
    if (entry.IsEmpty() || zip.FindEntry(entry, &index) != S_OK) {
        return zk::Fail(function, ZK_E_FAIL, {name, ": no such entry"});
    }
    unsigned long long listed = 0;
    if (zip.GetEntry(index, nullptr, &listed, nullptr) < 0) {
        return zk::Fail(function, ZK_E_FAIL, {name, ": ", zip.GetLastErrorMessage()});
    }
    char number[24];
    // The second test keeps bytes + 1 below from wrapping to 0. It matters where size_t has 32
    // bits: a listed size of 4294967295 can pass the largest settable limit, yet leaves no room
    // for the zero byte.
    if (listed > archive->reader.MaxEntrySize() || listed >= SIZE_MAX) {
        return zk::Fail(function, ZK_E_FAIL,
                        {name, ": entry is larger than ",
                         zk::Number(archive->reader.MaxEntrySize(), number), " bytes"});
    }
    // Opening refuses encrypted entries and other methods with the zip's own reason.
    if (zip.OpenFileInZip(&entry, 0, 0) < 0) {
        return zk::Fail(function, ZK_E_FAIL, {name, ": ", zip.GetLastErrorMessage()});
    }
    // Compares the listed size with what the entry's data can produce before any memory is
    // requested, so a wrong listing cannot cause a huge allocation. The entry is open from here
    // on, so each return has to close it.
    if (listed > zip.GetEntryReadLimit(index)) {
        zip.CloseFileInZip();
        return zk::Fail(function, ZK_E_FAIL,
                        {name, ": entry's listed size is more than its data can yield"});
    }
    const auto bytes = static_cast<std::size_t>(listed);
    // The extra byte holds the terminator and keeps the request above zero: malloc(0) may return
    // null, which would make an empty entry look like exhausted memory.
    char* buffer = static_cast<char*>(std::malloc(bytes + 1));
    if (buffer == nullptr) {
        zip.CloseFileInZip();
        return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    }
    std::size_t count = 0;
    const long read = zip.ReadBufferInZip(buffer, bytes, &count);
    // A read that reports success but delivers fewer bytes than listed is a failure too; otherwise
    // the tail of the buffer would be uninitialised.
    if (read < 0 || count != bytes) {
        // The reason is the read's: taken before closing gives another.
        zk::Fail(function, ZK_E_FAIL, {name, ": ", zip.GetLastErrorMessage()});
        zip.CloseFileInZip();
        std::free(buffer);
        return ZK_E_FAIL;
    }
    // Closing checks the checksum of the entry read to its end.
    if (zip.CloseFileInZip() < 0) {
        std::free(buffer);
        return zk::Fail(function, ZK_E_FAIL, {name, ": ", zip.GetLastErrorMessage()});
    }
    // The terminator is not counted in *size: a 5-byte entry takes 6 bytes and reports 5.
    buffer[bytes] = '\0';
    *data = buffer;
    *size = bytes;
    return ZK_S_OK;
}

int zk_archive_document(zk_archive* archive, const char* name, zk_document** out) {
    static const char* const function = "zk_archive_document";
    if (out == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"out is NULL"});
    }
    *out = nullptr;
    if (archive == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"archive is NULL"});
    }
    if (const int checked = zk::CheckText(function, name, "name"); checked != ZK_S_OK) {
        return checked;
    }
    // The guard turns exceptions from the strings and the parser into result codes, so none
    // crosses the C boundary.
    return zk::Guarded(function, [&] {
        ZELLightXmlElement root;
        std::string error;
        ZELLightXmlParseResult outcome;
        if (!archive->reader.ParseDocument(name, root, error, &outcome)) {
            // StreamFailed is reported as ZK_E_FAIL; for other outcomes zk::ParseFailure picks the
            // code. The text comes from the reader in both cases.
            const int code = outcome.status == ZELLightXmlParseResult::StreamFailed
                                 ? ZK_E_FAIL
                                 : zk::ParseFailure(outcome);
            return zk::Fail(function, code, {error});
        }
        return zk::MakeDocument(function, root, out);
    });
}

// Needs no archive: it applies the EntryNameOf rule that zk_archive_read uses and returns a copy
// for zk_free.
int zk_resource_entry_name(const char* resource, char** entry) {
    static const char* const function = "zk_resource_entry_name";
    if (entry == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"entry is NULL"});
    }
    *entry = nullptr;
    if (const int checked = zk::CheckText(function, resource, "resource"); checked != ZK_S_OK) {
        return checked;
    }
    ZELUnicodeString text;
    if (const int made = zk::MakeText(function, resource, text); made != ZK_S_OK) {
        return made;
    }
    const ZELUnicodeString name = ZELLightXmlInputKelvoArchive::EntryNameOf(text);
    const auto size = static_cast<std::size_t>(name.GetLengthInByte());
    // The rule gives an empty name for "" and a name ending with ':'; any other empty one is
    // memory that ran out.
    const std::size_t given = std::strlen(resource);
    // given != 0 is tested first so that resource[given - 1] never reads before the text. For "a:"
    // given is 2 and resource[1] is ':', so the empty name is a true answer and the caller gets ""
    // with ZK_S_OK.
    if (size == 0 && given != 0 && resource[given - 1] != ':') {
        return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    }
    *entry = zk::CopyOut(name.ConvertToChar(), size);
    return *entry != nullptr ? ZK_S_OK : zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
}

} // extern "C"
