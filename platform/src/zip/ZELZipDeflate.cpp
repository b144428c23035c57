/*
 * Turns whole buffers into zip entry data and back through libdeflate. ZELZipCompressEntry stores
 * or deflates the bytes, adds the checksum and fills the entry; ZELSysZipEntryCompressor calls it
 * with a ZELZipDeflate it keeps between calls. That object makes its libdeflate handles on first
 * use and changes them as it works, so one object must not serve two threads at once.
 */
#include "zip/ZELZipDeflate.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipEntryCompressor.h>

#include <libdeflate.h>

#include <cstdint>
#include <new>

// Levels outside 1 to 9 become 6, so -1 gives 6 and 9 stays 9.
int ZELZipDeflateLevel(int zipLevel) noexcept {
    return zipLevel < 1 || zipLevel > 9 ? 6 : zipLevel;
}

unsigned long ZELZipCrc32(unsigned long crc, const void* bytes, std::size_t size) noexcept {
    return libdeflate_crc32(static_cast<std::uint32_t>(crc), bytes, size);
}

ZELZipDeflate::~ZELZipDeflate() {
    libdeflate_free_compressor(compressor_);
    libdeflate_free_decompressor(decompressor_);
}

bool ZELZipDeflate::Compress(const char* bytes, std::size_t size, int zipLevel,
                             std::vector<char>& out) {
    const int level = ZELZipDeflateLevel(zipLevel);
    // A libdeflate compressor is fixed to its level, so a new level needs a new one. Levels are
    // compared after mapping: -1 followed by 6 reuses it.
    if (compressor_ == nullptr || compressorLevel_ != level) {
        libdeflate_free_compressor(compressor_);
        compressor_ = libdeflate_alloc_compressor(level);
        compressorLevel_ = level;
        if (compressor_ == nullptr) {
            return false;
        }
    }
    try {
        // Room for the worst case comes first; the vector is cut to the written size afterwards.
        out.resize(libdeflate_deflate_compress_bound(compressor_, size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const std::size_t written =
        libdeflate_deflate_compress(compressor_, bytes, size, out.data(), out.size());
    // The bound is never too small; 0 would mean it was.
    if (written == 0 && size != 0) {
        return false;
    }
    out.resize(written);
    return true;
}

bool ZELZipDeflate::Inflate(const unsigned char* in, std::size_t inSize, char* out,
                            std::size_t outSize) {
    if (decompressor_ == nullptr) {
        decompressor_ = libdeflate_alloc_decompressor();
        if (decompressor_ == nullptr) {
            return false;
        }
    }
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // Given a place for the produced count, libdeflate also succeeds on shorter output, hence the
    // comparison with outSize.
    return libdeflate_deflate_decompress_ex(decompressor_, in, inSize, out, outSize, &consumed,
                                            &produced) == LIBDEFLATE_SUCCESS &&
           produced == outSize;
}

long ZELZipCompressEntry(ZELZipDeflate& deflate, const char* bytes, std::size_t size, int level,
                         ZELSysZipCompressedEntry& entry) noexcept {
    if ((bytes == nullptr && size != 0) || level < -1 || level > 9) {
        return E_INVALIDARG;
    }
    try {
        std::vector<char> data;
        if (level == 0) {
            data.assign(bytes, bytes + size);
        } else if (!deflate.Compress(bytes, size, level, data)) {
            return E_OUTOFMEMORY;
        } else if (data.size() < data.capacity() / 2) {
            // An entry made so may wait in memory for its turn to be stored, behind others: it
            // keeps what it holds only, not the bound's room.
            try {
                data.shrink_to_fit();
            } catch (const std::bad_alloc&) {
                // It keeps the room instead.
            }
        }
        entry.crc = ZELZipCrc32(0, bytes, size);
        entry.size = size;
        entry.level = level;
        // The entry is touched only after everything that can fail, so a failure leaves it whole.
        entry.data.swap(data);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

ZELSysZipEntryCompressor::ZELSysZipEntryCompressor() noexcept : deflate_(nullptr) {}

ZELSysZipEntryCompressor::~ZELSysZipEntryCompressor() {
    delete deflate_;
}

long ZELSysZipEntryCompressor::Compress(const char* bytes, std::size_t size, int level,
                                        ZELSysZipCompressedEntry& entry) noexcept {
    if (deflate_ == nullptr) {
        // Made on the first call, since the constructor has no way to report a failed allocation.
        deflate_ = new (std::nothrow) ZELZipDeflate;
        if (deflate_ == nullptr) {
            return E_OUTOFMEMORY;
        }
    }
    return ZELZipCompressEntry(*deflate_, bytes, size, level, entry);
}
