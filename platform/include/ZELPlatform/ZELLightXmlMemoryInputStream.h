#ifndef ZELLightXmlMemoryInputStream_h
#define ZELLightXmlMemoryInputStream_h

/// @file

#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>

#include <cstddef>

/// An input stream over bytes in memory. It borrows them: they must stay unchanged and alive
/// while the stream is read. Open starts again from the first byte.
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_PLATFORM_EXPORT ZELLightXmlMemoryInputStream : public ZELLightXmlInputStream {
public:
    /// A stream over size bytes at data (null data reads as empty).
    ZELLightXmlMemoryInputStream(const char* data, std::size_t size) noexcept;
    ~ZELLightXmlMemoryInputStream() override;

    /// Starts reading at the first byte.
    /// @returns 1.
    int Open() override;
    /// Copies up to size bytes into buffer.
    /// @returns the number copied; 0 at the end, before Open or for a null buffer.
    unsigned int Read(char* buffer, unsigned int size) override;
    /// Ends reading.
    /// @returns 1, or 0 when the stream is not open.
    int Close() override;

private:
    const char* data_;
    std::size_t size_;
    std::size_t position_;
    bool open_;
};

#endif
