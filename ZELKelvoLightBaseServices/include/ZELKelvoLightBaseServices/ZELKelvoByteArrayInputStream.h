#ifndef ZELKelvoByteArrayInputStream_h
#define ZELKelvoByteArrayInputStream_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELBaseUnknown.h>

#include <cstdint>

/// A component that reads a byte buffer belonging to the caller, front to back, and offers it to
/// the XML services as ZELIXMLInputStream (through a tie found by the interface query). The
/// caller keeps the bytes alive and unchanged while the stream, or a copy of it, reads them.
/// Allocate with new (ZELBaseUnknown's operator new, null when memory cannot be had) and give the
/// creator's reference up with Release.
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_KELVO_EXPORT ZELKelvoByteArrayInputStream : public ZELBaseUnknown {
public:
    /// A stream over length bytes at buffer, at its first byte. A null buffer reads as empty.
    ZELKelvoByteArrayInputStream(unsigned char* buffer, unsigned int length) noexcept;
    /// A stream over the same bytes at the same position, which then moves on by itself.
    ZELKelvoByteArrayInputStream(const ZELKelvoByteArrayInputStream& other) noexcept;
    /// Reads the other stream's bytes from its position from now on.
    /// @returns this stream.
    ZELKelvoByteArrayInputStream& operator=(const ZELKelvoByteArrayInputStream& other) noexcept;
    /// Forgets the buffer; the bytes stay the caller's.
    ~ZELKelvoByteArrayInputStream() override;

    /// Copies up to size bytes from the position into buffer, sets count to the number copied (0 at
    /// the end) and moves on.
    /// @returns S_OK; E_INVALIDARG with count 0 for a null buffer when size is not 0.
    long Read(unsigned char* buffer, unsigned int size, unsigned int& count) noexcept;
    /// Repoints the stream at length bytes at buffer, from their first byte (null reads empty).
    void Reset(unsigned char* buffer, unsigned int length) noexcept;

    /// The meta-class of this component.
    const ZELMetaClass* GetMetaObject() const override;

    /// "ZELKelvoByteArrayInputStream".
    static const char* ClassName();
    /// The component's meta-class (framework "ZELKelvoBaseServices"), made on first use; null
    /// only when memory cannot be had.
    static const ZELMetaClass* MetaObject();
    /// The class identifier that the meta-class holds (all zero without a meta-class).
    static const ZELGUID& ClassId();
    /// Null: the framework cannot make this component by name.
    static ZELBaseUnknown* CreateItself();

private:
    unsigned char* buffer_;
    std::uint32_t position_;
    std::uint32_t length_;
};

/// Makes a ZELIXMLInputStream tie for a ZELKelvoByteArrayInputStream (the origin is the object that
/// was queried).
/// @returns the new tie; null when memory cannot be had or the implementation is not such a
///     stream.
ZEL_KELVO_EXPORT ZELBaseUnknown*
CreateTIEZELIXMLInputStreamZELKelvoByteArrayInputStream(ZELBaseUnknown* implementation,
                                                        ZELBaseUnknown* origin);

#endif
