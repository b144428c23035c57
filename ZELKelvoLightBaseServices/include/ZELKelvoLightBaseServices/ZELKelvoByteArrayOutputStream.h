#ifndef ZELKelvoByteArrayOutputStream_h
#define ZELKelvoByteArrayOutputStream_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELBaseUnknown.h>

#include <cstdint>

/// A component that collects bytes in a block of its own, grown by doubling, and offers itself to
/// the XML services as ZELIXMLPPOutputSource (through a tie found by the interface query). The
/// content is always followed by a zero byte. It holds at most 2^31 - 1 bytes from the default
/// capacity (the capacity is an unsigned 32-bit size that must be able to double). Not copyable:
/// the block belongs to one stream. Allocate with new (ZELBaseUnknown's operator new, null when
/// memory cannot be had) and give the creator's reference up with Release.
///
/// Threads: one stream is used by one thread at a time; different streams may be used on different
/// threads at once.
class ZEL_KELVO_EXPORT ZELKelvoByteArrayOutputStream : public ZELBaseUnknown {
public:
    /// An empty stream with a block of capacity bytes (a capacity of 0 is taken as 1). Without
    /// memory for the block every Write fails.
    explicit ZELKelvoByteArrayOutputStream(unsigned int capacity = 1024) noexcept;
    ZELKelvoByteArrayOutputStream(const ZELKelvoByteArrayOutputStream&) = delete;
    ZELKelvoByteArrayOutputStream& operator=(const ZELKelvoByteArrayOutputStream&) = delete;
    /// Frees the block.
    ~ZELKelvoByteArrayOutputStream() override;

    /// Appends length bytes of buffer and a zero byte after them, doubling the block (new half
    /// cleared) while the content and its zero byte do not fit.
    /// @returns S_OK; E_FAIL with nothing appended when there is no block, the size would pass 32
    ///     bits or the block cannot grow (it then stays as it was); E_INVALIDARG for a null buffer
    ///     when length is not 0.
    long Write(unsigned char* buffer, unsigned int length) noexcept;
    /// Empties the stream and clears the whole block; the block and its capacity stay.
    void Reset() noexcept;

    /// The block, content first; null when it could not be had. Valid until the next Write.
    unsigned char* GetBuffer() const noexcept { return buffer_; }
    /// The number of bytes written.
    unsigned int GetLength() const noexcept { return position_; }
    /// The size of the block in bytes.
    unsigned int GetCapacity() const noexcept { return capacity_; }

    /// The meta-class of this component.
    const ZELMetaClass* GetMetaObject() const override;

    /// "ZELKelvoByteArrayOutputStream".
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
    std::uint32_t capacity_;
};

/// Makes a ZELIXMLPPOutputSource tie for a ZELKelvoByteArrayOutputStream (the origin is the object
/// that was queried).
/// @returns the new tie; null when memory cannot be had or the implementation is not such a
///     stream.
ZEL_KELVO_EXPORT ZELBaseUnknown*
CreateTIEZELIXMLPPOutputSourceZELKelvoByteArrayOutputStream(ZELBaseUnknown* implementation,
                                                            ZELBaseUnknown* origin);

#endif
