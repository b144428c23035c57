#ifndef ZELZipDirectory_h
#define ZELZipDirectory_h

// The central directory of a zip archive as the zip file reads it: each entry's name, sizes,
// method and where its local header lies, with the values deferred to Zip64 records taken from
// there. The end record is found from the end of the stream back; every offset is one of the
// stream (bytes before the archive already added).

#include "zip/ZELZipFailure.h"
#include "zip/ZELZipStreamIo.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ZELZipEntry {
    std::string name; // UTF-8
    unsigned long long size = 0;
    unsigned long long compressedSize = 0;
    unsigned long crc = 0;
    unsigned long method = 0;
    bool encrypted = false;
    unsigned long long localHeaderOffset = 0; // in the stream
};

// The archive's entries in archive order, indexed by name (the first of equal names wins). Not
// copyable or movable: the index's keys point into the entries' own names.
struct ZELZipDirectory {
    ZELZipDirectory() = default;
    ZELZipDirectory(const ZELZipDirectory&) = delete;
    ZELZipDirectory& operator=(const ZELZipDirectory&) = delete;

    std::vector<ZELZipEntry> entries;
    std::unordered_map<std::string_view, unsigned int> byName;
    unsigned int duplicateCount = 0;   // entries whose name an earlier entry has
    std::vector<std::string> warnings; // disagreements the archive is read in spite of
    // Where the archive lies in the stream, for writing entries after those there.
    unsigned long long directoryStart = 0; // where the central directory begins
    unsigned long long directorySize = 0;
    unsigned long long bytesBefore = 0; // bytes before the archive, added to every recorded offset
    std::string comment;                // the archive's comment, as much as the stream holds
};

// Lists the entries of the archive in stream, which must be empty of entries. Returns S_OK;
// otherwise failure's result (E_FAIL for an archive that cannot be read, E_OUTOFMEMORY), with its
// reason.
long ZELZipLoadDirectory(ZELZipStream& stream, ZELZipDirectory& directory, ZELZipFailure& failure);

// Checks the entry's local header (its signature and its name, which must be the central
// record's) and finds where the entry's stored bytes begin. Returns S_OK; otherwise failure's
// result with its reason.
long ZELZipLocateData(ZELZipStream& stream, const ZELZipEntry& entry,
                      unsigned long long& dataPosition, ZELZipFailure& failure);

// The name of a compression method ("stored", "deflate", "bzip2" ...), "unknown" for one that
// has no name.
const char* ZELZipMethodName(unsigned long method) noexcept;

#endif
