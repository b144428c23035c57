#ifndef ZELSysZipEntryCompressor_h
#define ZELSysZipEntryCompressor_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELSysZipCompressedEntry.h>

#include <cstddef>

class ZELZipDeflate;

/// Compresses whole zip entries ahead of their archive, as ZELSysZipFile::CompressEntry does,
/// with one compressor made at the first entry and reused for every later one at the same level
/// (ZELSysZipFile::CompressEntry makes one per call). A host that compresses many entries on its
/// own threads keeps one object per thread.
///
/// Threads: one object is used by one thread at a time; different objects may be used on
/// different threads at once.
class ZEL_PLATFORM_EXPORT ZELSysZipEntryCompressor {
public:
    /// A compressor that holds no memory until its first entry.
    ZELSysZipEntryCompressor() noexcept;
    ~ZELSysZipEntryCompressor();
    ZELSysZipEntryCompressor(const ZELSysZipEntryCompressor&) = delete;
    ZELSysZipEntryCompressor& operator=(const ZELSysZipEntryCompressor&) = delete;

    /// Compresses size bytes at bytes as one whole entry at level into entry, exactly as
    /// ZELSysZipFile::CompressEntry does (the same bytes, checksum and results).
    /// @returns S_OK; E_INVALIDARG for null bytes with a nonzero size or a level outside -1 to 9
    ///     (entry unchanged); E_OUTOFMEMORY (entry unchanged).
    long Compress(const char* bytes, std::size_t size, int level,
                  ZELSysZipCompressedEntry& entry) noexcept;

private:
    ZELZipDeflate* deflate_;
};

#endif
