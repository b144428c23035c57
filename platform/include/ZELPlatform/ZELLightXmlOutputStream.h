#ifndef ZELLightXmlOutputStream_h
#define ZELLightXmlOutputStream_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

/// Base of the streams that the XML writer writes text to: Open, Write as often as needed, Close.
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_PLATFORM_EXPORT ZELLightXmlOutputStream {
public:
    virtual ~ZELLightXmlOutputStream();
    /// Makes the stream ready to write.
    /// @returns 1 on success, 0 on failure.
    virtual int Open() = 0;
    /// Writes length bytes of buffer.
    /// @returns length on success, -1 on failure.
    virtual int Write(char* buffer, int length) = 0;
    /// Ends writing.
    /// @returns 1 on success, 0 on failure.
    virtual int Close() = 0;
};

#endif
