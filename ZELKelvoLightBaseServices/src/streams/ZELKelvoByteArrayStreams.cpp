// The two byte-array stream components, their meta-classes and their interface ties.

#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayOutputStream.h>
#include <ZELPlatform/Tie_StackCtx.h>
#include <ZELPlatform/ZELIXMLInputStream.h>
#include <ZELPlatform/ZELIXMLPPOutputSource.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELTieOf.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* const streamsFrameworkName = "ZELKelvoBaseServices";

// Both streams derive directly from ZELBaseUnknown, so the parent meta-object is fixed here and
// only the class name and object size vary.
const ZELMetaClass* RetrieveStreamMeta(const char* className, std::size_t objectSize) {
    return fct_RetrieveMetaObject(className, TypeOfClass_Component, ZELBaseUnknown::MetaObject(),
                                  "ZELNull", streamsFrameworkName, objectSize);
}

// The result is a reference, so the value for a null meta must be a static: a local one would be
// gone when the caller reads it.
const ZELGUID& ClassIdOf(const ZELMetaClass* meta) {
    static const ZELGUID noClassId{};
    return meta != nullptr ? meta->GetClassId() : noClassId;
}

// The largest block the output stream can have: its capacity must stay within 32 bits.
constexpr std::uint32_t largestDoublableCapacity = 0x7fffffffu;

} // namespace

// ---- Input stream -----------------------------------------------------------------------------

ZELKelvoByteArrayInputStream::ZELKelvoByteArrayInputStream(unsigned char* buffer,
                                                           unsigned int length) noexcept
    : buffer_(buffer), position_(0), length_(buffer != nullptr ? length : 0) {}

// The copy shares the caller's array but keeps its own position. Copying a stream at position 4 of
// 10 gives one that also continues at 4, and reading either does not move the other.
ZELKelvoByteArrayInputStream::ZELKelvoByteArrayInputStream(
    const ZELKelvoByteArrayInputStream& other) noexcept
    : ZELBaseUnknown(other), buffer_(other.buffer_), position_(other.position_),
      length_(other.length_) {}

ZELKelvoByteArrayInputStream&
ZELKelvoByteArrayInputStream::operator=(const ZELKelvoByteArrayInputStream& other) noexcept {
    ZELBaseUnknown::operator=(other);
    buffer_ = other.buffer_;
    position_ = other.position_;
    length_ = other.length_;
    return *this;
}

// The array belongs to whoever passed it in, so it is not freed here and must outlive the reads.
ZELKelvoByteArrayInputStream::~ZELKelvoByteArrayInputStream() {
    buffer_ = nullptr;
}

// Copies the smaller of size and what is left, and reports the end as S_OK with count 0, not as an
// error. With length 10, position 8 and size 5, it copies 2 bytes and moves to 10; the next call
// gives count 0.
long ZELKelvoByteArrayInputStream::Read(unsigned char* buffer, unsigned int size,
                                        unsigned int& count) noexcept {
    count = 0;
    // Tested before the destination, so a null buffer at the end still gives S_OK. It also stops a
    // stream over a null array, whose length is 0, before the copy below.
    if (position_ >= length_) {
        return S_OK;
    }
    if (buffer == nullptr) {
        return size == 0 ? S_OK : E_INVALIDARG;
    }
    // Cannot wrap, because position_ is below length_ here.
    const std::uint32_t available = length_ - position_;
    const std::uint32_t n = size < available ? size : available;
    std::memcpy(buffer, buffer_ + position_, n);
    position_ += n;
    count = n;
    return S_OK;
}

// Lets one stream object read another array from its start. The previous array is not freed, and a
// null array gets length 0 so that Read treats it as already at its end.
void ZELKelvoByteArrayInputStream::Reset(unsigned char* buffer, unsigned int length) noexcept {
    buffer_ = buffer;
    position_ = 0;
    length_ = buffer != nullptr ? length : 0;
}

const ZELMetaClass* ZELKelvoByteArrayInputStream::GetMetaObject() const {
    return MetaObject();
}

const char* ZELKelvoByteArrayInputStream::ClassName() {
    return "ZELKelvoByteArrayInputStream";
}

const ZELMetaClass* ZELKelvoByteArrayInputStream::MetaObject() {
    // Looked up on the first call only; later calls return the same pointer, even if that lookup
    // gave null.
    static const ZELMetaClass* const meta =
        RetrieveStreamMeta(ClassName(), sizeof(ZELKelvoByteArrayInputStream));
    return meta;
}

const ZELGUID& ZELKelvoByteArrayInputStream::ClassId() {
    return ClassIdOf(MetaObject());
}

// Yields no object: a usable stream needs the array and length that its constructor takes.
ZELBaseUnknown* ZELKelvoByteArrayInputStream::CreateItself() {
    return nullptr;
}

// ---- Output stream ----------------------------------------------------------------------------

// A capacity of 0 could never double into room for the trailing zero byte, so it is taken as 1.
ZELKelvoByteArrayOutputStream::ZELKelvoByteArrayOutputStream(unsigned int capacity) noexcept
    : buffer_(nullptr), position_(0), capacity_(capacity != 0 ? capacity : 1) {
    // The block comes from malloc because Write grows it with realloc and the destructor frees it.
    // A failed allocation is not reported here; buffer_ stays null and Write then returns E_FAIL.
    buffer_ = static_cast<unsigned char*>(std::malloc(capacity_));
    if (buffer_ != nullptr) {
        buffer_[0] = 0;
    }
}

ZELKelvoByteArrayOutputStream::~ZELKelvoByteArrayOutputStream() {
    std::free(buffer_);
}

// Appends at position_, doubling the block until the data and a trailing zero fit. With capacity 4
// and position 3, one more byte makes end 4, which is not below 4, so the block grows to 8 and the
// zero goes to index 4. The source must not lie in this stream's own block, since realloc may move
// that block before the copy.
long ZELKelvoByteArrayOutputStream::Write(unsigned char* buffer, unsigned int length) noexcept {
    if (buffer == nullptr && length != 0) {
        return E_INVALIDARG;
    }
    // The subtraction form keeps the sum position_ + length, computed below, from wrapping past 32
    // bits.
    if (buffer_ == nullptr || length > UINT32_MAX - position_) {
        return E_FAIL;
    }
    // The test is greater-or-equal so that room for the trailing zero byte is always kept. The
    // doublings are worked out first and made with one realloc; a failure leaves the block as
    // it was.
    const std::uint32_t end = position_ + length;
    std::uint32_t capacity = capacity_;
    while (end >= capacity) {
        // Doubling 0x80000000 would wrap to 0 in 32 bits, and the loop would then never end.
        if (capacity > largestDoublableCapacity) {
            return E_FAIL;
        }
        capacity *= 2;
    }
    if (capacity != capacity_) {
        void* grown = std::realloc(buffer_, capacity);
        if (grown == nullptr) {
            return E_FAIL;
        }
        buffer_ = static_cast<unsigned char*>(grown);
        // realloc leaves the added bytes undefined. They are cleared while capacity_ still holds
        // the old size, so it must be updated after this line.
        std::memset(buffer_ + capacity_, 0, capacity - capacity_);
        capacity_ = capacity;
    }
    // An empty write may come with a null buffer, which memcpy must not be given even for zero
    // bytes.
    if (length != 0) {
        std::memcpy(buffer_ + position_, buffer, length);
    }
    position_ = end;
    // In range because the loop above left end below the capacity. The zero is not counted in
    // position_, so the next Write overwrites it.
    buffer_[position_] = 0;
    return S_OK;
}

// Empties the stream but keeps the block at its grown size, so later writes up to that size need
// no new allocation.
void ZELKelvoByteArrayOutputStream::Reset() noexcept {
    position_ = 0;
    if (buffer_ != nullptr) {
        std::memset(buffer_, 0, capacity_);
    }
}

const ZELMetaClass* ZELKelvoByteArrayOutputStream::GetMetaObject() const {
    return MetaObject();
}

const char* ZELKelvoByteArrayOutputStream::ClassName() {
    return "ZELKelvoByteArrayOutputStream";
}

const ZELMetaClass* ZELKelvoByteArrayOutputStream::MetaObject() {
    static const ZELMetaClass* const meta =
        RetrieveStreamMeta(ClassName(), sizeof(ZELKelvoByteArrayOutputStream));
    return meta;
}

const ZELGUID& ZELKelvoByteArrayOutputStream::ClassId() {
    return ClassIdOf(MetaObject());
}

ZELBaseUnknown* ZELKelvoByteArrayOutputStream::CreateItself() {
    return nullptr;
}

// ---- Interface ties ---------------------------------------------------------------------------

namespace {

// Forwards interface calls to the component. The frame is a local that Implementation takes, so it
// stays alive until the forwarded call has returned.
class TIEZELIXMLInputStreamZELKelvoByteArrayInputStream final
    : public ZELTieOf<ZELIXMLInputStream, ZELKelvoByteArrayInputStream> {
public:
    long Read(unsigned char* buffer, unsigned int size, unsigned int& count) override {
        Tie_StackCtx frame;
        return Implementation(frame)->Read(buffer, size, count);
    }
};

// The output counterpart: the component's result code goes back to the interface caller unchanged.
class TIEZELIXMLPPOutputSourceZELKelvoByteArrayOutputStream final
    : public ZELTieOf<ZELIXMLPPOutputSource, ZELKelvoByteArrayOutputStream> {
public:
    long Write(unsigned char* buffer, unsigned int length) override {
        Tie_StackCtx frame;
        return Implementation(frame)->Write(buffer, length);
    }
};

} // namespace

// Its address goes into the interface dictionary entry for the input stream, so its signature must
// stay the one that ZELFillDictionary accepts.
ZELBaseUnknown*
CreateTIEZELIXMLInputStreamZELKelvoByteArrayInputStream(ZELBaseUnknown* implementation,
                                                        ZELBaseUnknown* origin) {
    using Tie = TIEZELIXMLInputStreamZELKelvoByteArrayInputStream;
    return Tie::Create<Tie>(implementation, origin);
}

// Registered in the same way for the output stream, paired with the ZELIXMLPPOutputSource
// meta-object.
ZELBaseUnknown*
CreateTIEZELIXMLPPOutputSourceZELKelvoByteArrayOutputStream(ZELBaseUnknown* implementation,
                                                            ZELBaseUnknown* origin) {
    using Tie = TIEZELIXMLPPOutputSourceZELKelvoByteArrayOutputStream;
    return Tie::Create<Tie>(implementation, origin);
}
