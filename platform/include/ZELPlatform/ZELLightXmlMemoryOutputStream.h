#ifndef ZELLightXmlMemoryOutputStream_h
#define ZELLightXmlMemoryOutputStream_h

/// @file

#include <ZELPlatform/ZELLightXmlOutputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>

#include <cstddef>

/// An output stream that collects what is written in memory. Open empties it; the bytes stay
/// readable after Close, until the next Open or the stream's end.
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_PLATFORM_EXPORT ZELLightXmlMemoryOutputStream : public ZELLightXmlOutputStream {
public:
    /// An empty stream, not open.
    ZELLightXmlMemoryOutputStream() noexcept;
    ~ZELLightXmlMemoryOutputStream() override;
    ZELLightXmlMemoryOutputStream(const ZELLightXmlMemoryOutputStream&) = delete;
    ZELLightXmlMemoryOutputStream& operator=(const ZELLightXmlMemoryOutputStream&) = delete;

    /// Empties the stream and makes it ready to write.
    /// @returns 1.
    int Open() override;
    /// Appends length bytes of buffer.
    /// @returns length; -1 when the stream is not open, for a negative length or a null buffer with
    ///     a positive length, or when memory cannot be had (nothing appended).
    int Write(char* buffer, int length) override;
    /// Ends writing.
    /// @returns 1, or 0 when the stream is not open.
    int Close() override;

    /// The bytes collected, followed by a zero byte; never null.
    const char* GetBuffer() const noexcept;
    /// The number of bytes collected, without the zero byte.
    std::size_t GetLength() const noexcept { return length_; }

private:
    char* data_;
    std::size_t length_;
    std::size_t capacity_;
    bool open_;
};

#endif
