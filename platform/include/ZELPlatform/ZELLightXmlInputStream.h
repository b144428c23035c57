#ifndef ZELLightXmlInputStream_h
#define ZELLightXmlInputStream_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

/// Base of the streams that the XML reader pulls text from: Open, then Read until it returns 0,
/// then Close.
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_PLATFORM_EXPORT ZELLightXmlInputStream {
public:
    virtual ~ZELLightXmlInputStream();
    /// Makes the stream ready to read.
    /// @returns 1 on success, 0 or a negative value on failure.
    virtual int Open() = 0;
    /// Copies up to size bytes into buffer.
    /// @returns the number copied; 0 at the end.
    virtual unsigned int Read(char* buffer, unsigned int size) = 0;
    /// Ends reading.
    /// @returns 1 on success, 0 on failure.
    virtual int Close() = 0;
};

#endif
