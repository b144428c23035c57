#ifndef ZELSysZipCompressedEntry_h
#define ZELSysZipCompressedEntry_h

#include <vector>

// One whole zip entry compressed ahead of its archive: what ZELSysZipFile::CompressEntry makes
// (on any thread) and ZELSysZipFile::AddCompressedEntryInZip stores. The object owns its bytes;
// copies own theirs.
struct ZELSysZipCompressedEntry {
    std::vector<char> data; // the bytes as stored: raw deflate, or the bytes themselves (level 0)
    unsigned long long size = 0; // the entry's size before compression
    unsigned long crc = 0;       // the CRC-32 of the entry's bytes
    int level = 0;               // the level it was made at: 0 stored, -1 or 1 to 9 deflated
};

#endif
