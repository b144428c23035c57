#ifndef ZELIXMLPPOutputSource_h
#define ZELIXMLPPOutputSource_h

/// @file

#include <ZELPlatform/ZELBaseUnknown.h>
#include <ZELPlatform/ZELBaseUnknown_var.h>
#include <ZELPlatform/ZELPlatformExport.h>

/// The identifier of ZELIXMLPPOutputSource.
extern ZEL_PLATFORM_EXPORT const ZELIID IID_ZELIXMLPPOutputSource;

/// The interface that the XML services write bytes to (text or binary XML).
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_PLATFORM_EXPORT ZELIXMLPPOutputSource : public ZELBaseUnknown {
public:
    /// Appends length bytes of buffer.
    /// @returns S_OK, or a failure code (nothing appended) when they cannot be taken.
    virtual long Write(unsigned char* buffer, unsigned int length) = 0;

    /// The interface's meta-class ("ZELIXMLPPOutputSource", base ZELBaseUnknown), made on first
    /// use.
    static const ZELMetaClass* MetaObject();
    /// "ZELIXMLPPOutputSource".
    static const char* ClassName();
    /// IID_ZELIXMLPPOutputSource.
    static const ZELIID& ClassId();
};

/// A handle on the ZELIXMLPPOutputSource of a component.
using ZELIXMLPPOutputSource_var = ZELInterface_var<ZELIXMLPPOutputSource>;

#endif
