#ifndef ZELZipDirectory_h
#define ZELZipDirectory_h

// The central directory of a zip archive as the zip file reads it: each entry's name, sizes,
// method and where its stored bytes begin, with the values deferred to Zip64 records taken from
// there. minizip finds the directory from the end records; its records are read here.

#include "zip/ZELZipStreamIo.h"

#include <minizip/unzip.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ZELZipEntry {
    std::string name;
    unsigned long long size = 0;
    unsigned long long compressedSize = 0;
    unsigned long crc = 0;
    unsigned long method = 0;
    bool encrypted = false;
    unsigned long long localHeaderOffset = 0; // from the central record or its Zip64 field
};

// The archive's entries in archive order, indexed by name (the first of equal names wins).
struct ZELZipDirectory {
    std::vector<ZELZipEntry> entries;
    std::unordered_map<std::string_view, unsigned int> byName;
    unsigned int duplicateCount = 0; // entries whose name an earlier entry has
};

// Lists the entries of an open reader over stream. Returns S_OK; E_FAIL with the reason in
// reason when the directory cannot be read; E_OUTOFMEMORY.
long ZELZipLoadDirectory(unzFile reader, ZELZipStream& stream, ZELZipDirectory& directory,
                         std::string& reason);

// Finds where the entry's stored bytes begin, from its local header. Returns false when there
// is no local header at the entry's offset.
bool ZELZipLocateData(ZELZipStream& stream, const ZELZipEntry& entry,
                      unsigned long long& dataPosition);

// The offset of an end record whose comment, up to 65535 bytes, runs to the end of the stream
// while the record itself lies farther back than minizip looks for it (the last 65535 bytes);
// ULLONG_MAX when there is none.
unsigned long long ZELZipFindDistantEndRecord(ZELZipStream& stream) noexcept;

// The name of a compression method ("stored", "deflate", "bzip2" ...), "unknown" for one that
// has no name.
const char* ZELZipMethodName(unsigned long method) noexcept;

#endif
