#ifndef ZELZipDeflate_h
#define ZELZipDeflate_h

// Whole entries compressed, inflated and checksummed in one call, with libdeflate.
//
// The zip file's levels map to libdeflate's: 1 to 9 to the same numbers (libdeflate's 1 is
// faster and its 9 smaller than zlib's), -1 (zlib's default) to 6; 0 stores and does not come
// here.

#include <ZELPlatform/ZELSysZipCompressedEntry.h>

#include <cstddef>
#include <vector>

struct libdeflate_compressor;
struct libdeflate_decompressor;

// The libdeflate level a zip level from -1 to 9 maps to.
int ZELZipDeflateLevel(int zipLevel) noexcept;

// The CRC-32 of size bytes, continued from crc (0 to start).
unsigned long ZELZipCrc32(unsigned long crc, const void* bytes, std::size_t size) noexcept;

// A compressor and a decompressor made once and reused for every entry of an archive.
class ZELZipDeflate {
public:
    ZELZipDeflate() = default;
    ~ZELZipDeflate();
    ZELZipDeflate(const ZELZipDeflate&) = delete;
    ZELZipDeflate& operator=(const ZELZipDeflate&) = delete;

    // Deflates size bytes (raw deflate, as zip entries hold them) at the zip level into out.
    // Returns false when memory cannot be had (out is then unchanged in meaning).
    bool Compress(const char* bytes, std::size_t size, int zipLevel, std::vector<char>& out);

    // Inflates the raw deflate stream of inSize bytes into exactly outSize bytes. Returns true
    // only when the stream ends exactly there; false for damaged data, a stream that yields more
    // or fewer bytes, or no memory.
    bool Inflate(const unsigned char* in, std::size_t inSize, char* out, std::size_t outSize);

private:
    libdeflate_compressor* compressor_ = nullptr;
    int compressorLevel_ = -100; // the level compressor_ was made for
    libdeflate_decompressor* decompressor_ = nullptr;
};

// An entry of size bytes made whole at the zip level (0 stores) through deflate, with its
// checksum and sizes, as ZELSysZipFile::CompressEntry makes it. Returns S_OK; E_INVALIDARG for
// null bytes with a nonzero size or a level outside -1 to 9; E_OUTOFMEMORY (entry unchanged on
// every failure).
long ZELZipCompressEntry(ZELZipDeflate& deflate, const char* bytes, std::size_t size, int level,
                         ZELSysZipCompressedEntry& entry) noexcept;

#endif
