#ifndef ZELIXMLInputStream_h
#define ZELIXMLInputStream_h

/// @file

#include <ZELPlatform/ZELBaseUnknown.h>
#include <ZELPlatform/ZELBaseUnknown_var.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// The identifier of ZELIXMLInputStream.
extern ZEL_PLATFORM_EXPORT const ZELIID IID_ZELIXMLInputStream;

/// The interface that the XML services read bytes from (text or binary XML), front to back.
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_PLATFORM_EXPORT ZELIXMLInputStream : public ZELBaseUnknown {
public:
    /// Copies up to size bytes into buffer and sets count to the number copied, 0 at the end.
    /// @returns S_OK, or a failure code when the stream cannot be read.
    virtual long Read(unsigned char* buffer, unsigned int size, unsigned int& count) = 0;

    /// The interface's meta-class ("ZELIXMLInputStream", base ZELBaseUnknown), made on first use.
    static const ZELMetaClass* MetaObject();
    /// "ZELIXMLInputStream".
    static const char* ClassName();
    /// IID_ZELIXMLInputStream.
    static const ZELIID& ClassId();
};

/// A handle on the ZELIXMLInputStream of a component.
using ZELIXMLInputStream_var = ZELInterface_var<ZELIXMLInputStream>;

#endif
