#ifndef ZELLightXmlChunkBuffer_h
#define ZELLightXmlChunkBuffer_h

// Internal: the output buffer of the XML writer and of the binary codec. Bytes are gathered in
// chunks of 64 KiB and handed to the sink a whole chunk at a time; after the sink refuses one,
// nothing more is handed over and Failed() says so.
//
// Sink: bool Deliver(char* bytes, std::size_t length), false when the bytes are refused (not
// const: the stream interfaces take their bytes so).

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kZELLightXmlChunkSize = 64 * 1024;

template <class Sink> class ZELLightXmlChunkBuffer {
public:
    explicit ZELLightXmlChunkBuffer(Sink& sink) noexcept : sink_(sink) {}
    ZELLightXmlChunkBuffer(const ZELLightXmlChunkBuffer&) = delete;
    ZELLightXmlChunkBuffer& operator=(const ZELLightXmlChunkBuffer&) = delete;

    bool Failed() const noexcept { return failed_; }
    // The bytes put but not yet handed to the sink.
    const char* Pending() const noexcept { return buffer_; }
    std::size_t PendingSize() const noexcept { return used_; }

    void Put(const void* data, std::size_t length) noexcept {
        const char* bytes = static_cast<const char*>(data);
        if (length <= 16 && kZELLightXmlChunkSize - used_ >= 16) {
            CopyShort(buffer_ + used_, bytes, length);
            used_ += length;
            return;
        }
        while (length > kZELLightXmlChunkSize - used_) {
            const std::size_t part = kZELLightXmlChunkSize - used_;
            std::memcpy(buffer_ + used_, bytes, part);
            used_ = kZELLightXmlChunkSize;
            bytes += part;
            length -= part;
            Flush();
        }
        if (length != 0) {
            std::memcpy(buffer_ + used_, bytes, length);
            used_ += length;
        }
    }

    void Put(char byte) noexcept {
        if (used_ == kZELLightXmlChunkSize) {
            Flush();
        }
        buffer_[used_++] = byte;
    }

    void PutSpaces(std::size_t count) noexcept {
        while (count != 0) {
            if (used_ == kZELLightXmlChunkSize) {
                Flush();
            }
            const std::size_t room = kZELLightXmlChunkSize - used_;
            const std::size_t part = room < count ? room : count;
            std::memset(buffer_ + used_, ' ', part);
            used_ += part;
            count -= part;
        }
    }

    // A count in 7-bit groups, low group first, 0x80 set on every group but the last.
    void PutCount(std::uint32_t value) noexcept {
        if (kZELLightXmlChunkSize - used_ < 5) {
            Flush();
        }
        while (value >= 0x80) {
            buffer_[used_++] = static_cast<char>(0x80u | (value & 0x7fu));
            value >>= 7;
        }
        buffer_[used_++] = static_cast<char>(value);
    }

    // Hands the gathered bytes to the sink; a refusal marks the whole output failed.
    void Flush() noexcept {
        if (used_ != 0 && !failed_ && !sink_.Deliver(buffer_, used_)) {
            failed_ = true;
        }
        used_ = 0;
    }

private:
    // Copies up to 16 bytes without a call: two overlapping moves read only bytes of the text.
    static void CopyShort(char* to, const char* from, std::size_t length) noexcept {
        if (length >= 8) {
            std::uint64_t head;
            std::uint64_t tail;
            std::memcpy(&head, from, 8);
            std::memcpy(&tail, from + length - 8, 8);
            std::memcpy(to, &head, 8);
            std::memcpy(to + length - 8, &tail, 8);
        } else if (length >= 4) {
            std::uint32_t head;
            std::uint32_t tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + length - 4, 4);
            std::memcpy(to, &head, 4);
            std::memcpy(to + length - 4, &tail, 4);
        } else {
            for (std::size_t i = 0; i < length; ++i) {
                to[i] = from[i];
            }
        }
    }

    Sink& sink_;
    std::size_t used_ = 0;
    bool failed_ = false;
    char buffer_[kZELLightXmlChunkSize];
};

#endif
