// The binary XML form, version 2 (version 1 is still read). Not one of its bytes is zero, so
// that it travels as a zero-terminated byte string.
//
//   form      = magic version count(name length) name element trailer
//   magic     = C2 5A 42 58
//   version   = 02
//   element   = string(name) count(shape) attribute* [string(value)] [item* end]
//               shape = 4 * attribute count + 2 * (has a value) + (has items) + 1
//               value = the text before the first child element (or all of the element's text)
//   item      = element | count(3) string(text)      the texts after the first child element
//   end       = count(2)
//   attribute = string(name) string(value)
//   string    = count(1) count(length + 1) bytes   a literal, entered in the string table when
//                                                  it has at most 127 bytes
//             | count(index + 4)                   the table's entry at index (from 0)
//   count     = a value of at least 1 in 7-bit groups, low group first, 0x80 set on every
//               group but the last; at most 5 groups (32 bits) and minimal, so no group is 0
//   trailer   = 5 bytes 0x80 | 7 bits of the CRC-32 of every byte before it, low bits first
//
// Version 1 differs in two places: a table entry is count(index + 2), and an element's children
// are count(children) element*, with no texts among them (its value was all of its text).
//
// Names and texts are UTF-8 that XML 1.0 can carry (names are XML names); both ends check it, so
// that decoding never writes a document that does not parse. The CRC makes every single changed
// byte show; bounds on every count against the input left, and the limit on the length of table
// entries (each reference writes at most a few hundred bytes of text), keep a hostile form from
// costing more than a small multiple of its own size. Decoding is a loop over an explicit stack.
// Encoding works from the XML reader's events, not from a tree, so texts keep their order
// among the elements.

#include "xml/ZELLightXmlChunkBuffer.h"
#include "xml/ZELLightXmlEscapes.h"
#include "xml/ZELLightXmlEvents.h"
#include "xml/ZELLightXmlText.h"

#include <ZELPlatform/ZELBinaryXmlCodec.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELResult.h>

#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

constexpr unsigned char formMagic[4] = {0xC2, 0x5A, 0x42, 0x58};
constexpr unsigned char formVersion = 2;
constexpr unsigned char firstFormVersion = 1;
// The counts that stand in an item's place for the end of an element and for a text (form 2).
constexpr std::uint32_t endMarker = 2;
constexpr std::uint32_t textMarker = 3;
// The count of the string table's first entry, by form version.
constexpr std::uint32_t FirstTableReference(unsigned char version) {
    return version == firstFormVersion ? 2 : 4;
}
constexpr std::uint32_t largestTableString = 127;
constexpr std::size_t trailerSize = 5;
constexpr std::size_t chunkSize = kZELLightXmlChunkSize;
constexpr std::size_t largestInput = 0xffffffffu;
constexpr char xmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// ---- Characters -------------------------------------------------------------------------------

// What a string is fit for, found once per string (per table entry).
enum StringTrait : unsigned char {
    TraitText = 1,           // UTF-8 text that XML can carry
    TraitName = 2,           // an XML name
    TraitTextEscape = 4,     // holds a byte that needs a reference in element text
    TraitAttributeEscape = 8 // holds a byte that needs a reference in an attribute value
};

// The ASCII bytes that need a reference where XML would otherwise change or misread them.
enum AsciiEscape : unsigned char {
    EscapeInText = 1,     // & < > and carriage return, which line-end handling would drop
    EscapeInAttribute = 2 // & < > " and tab, line feed, carriage return (normalised away)
};

struct AsciiEscapes {
    unsigned char of[128];
    constexpr AsciiEscapes() : of() {
        using ZELLightXmlEscapes::AttributeEscapes;
        using ZELLightXmlEscapes::TextEscapes;
        for (int c = 0; c < 128; ++c) {
            of[c] = static_cast<unsigned char>(
                (TextEscapes::kTable.kinds[c] != ZELLightXmlEscapes::Plain ? EscapeInText : 0) |
                (AttributeEscapes::kTable.kinds[c] != ZELLightXmlEscapes::Plain ? EscapeInAttribute
                                                                                : 0));
        }
    }
};
constexpr AsciiEscapes asciiEscapes;

// The traits of length bytes at p (a combination of StringTrait); 0 when they are not text.
// Any string: the way for those with non-ASCII bytes.
unsigned char InspectUnicodeString(const unsigned char* p, std::uint32_t length) {
    const char* text = reinterpret_cast<const char*>(p);
    if (ZELLightXmlText::FindInvalidText(text, length) != length) {
        return 0;
    }
    unsigned char escapes = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        escapes |= p[i] < 0x80 ? asciiEscapes.of[p[i]] : 0;
    }
    const bool name = ZELLightXmlText::IsName(text, length);
    return static_cast<unsigned char>(
        TraitText | (name ? TraitName : 0) | ((escapes & EscapeInText) != 0 ? TraitTextEscape : 0) |
        ((escapes & EscapeInAttribute) != 0 ? TraitAttributeEscape : 0));
}

// Per byte, what it tells about the string that holds it, so that an ASCII string takes one
// pass without branches.
enum ByteKind : unsigned char {
    KindNameStart = 1,       // may start an XML name
    KindNameFollow = 2,      // may follow in one
    KindTextEscape = 4,      // EscapeInText
    KindAttributeEscape = 8, // EscapeInAttribute
    KindNotText = 16,        // a control character that XML cannot carry
    KindNotAscii = 32        // part of a multi-byte character: the general way decides
};

struct ByteKinds {
    unsigned char of[256];
    constexpr ByteKinds() : of() {
        for (int c = 0; c < 256; ++c) {
            if (c >= 0x80) {
                of[c] = KindNotAscii;
                continue;
            }
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool start = letter || c == '_' || c == ':';
            const bool follow = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
            const bool text = c >= 0x20 || c == '\t' || c == '\n' || c == '\r';
            const unsigned char escape = asciiEscapes.of[c];
            of[c] = static_cast<unsigned char>(
                (start ? KindNameStart : 0) | (follow ? KindNameFollow : 0) |
                ((escape & EscapeInText) != 0 ? KindTextEscape : 0) |
                ((escape & EscapeInAttribute) != 0 ? KindAttributeEscape : 0) |
                (text ? 0 : KindNotText));
        }
    }
};
constexpr ByteKinds byteKinds;

unsigned char InspectString(const unsigned char* p, std::uint32_t length) {
    unsigned char any = 0;
    unsigned char every = KindNameFollow;
    for (std::uint32_t i = 0; i < length; ++i) {
        const unsigned char kind = byteKinds.of[p[i]];
        any |= kind;
        every &= kind;
    }
    if ((any & KindNotAscii) != 0) {
        return InspectUnicodeString(p, length);
    }
    if ((any & KindNotText) != 0) {
        return 0;
    }
    const bool name = length != 0 && (byteKinds.of[p[0]] & KindNameStart) != 0 && every != 0;
    return static_cast<unsigned char>(
        TraitText | (name ? TraitName : 0) | ((any & KindTextEscape) != 0 ? TraitTextEscape : 0) |
        ((any & KindAttributeEscape) != 0 ? TraitAttributeEscape : 0));
}

// ---- Streams ----------------------------------------------------------------------------------

// The whole content of an input stream (a binary form), in a block of its own.
class InputBytes {
public:
    InputBytes() = default;
    InputBytes(const InputBytes&) = delete;
    InputBytes& operator=(const InputBytes&) = delete;
    ~InputBytes() { std::free(data_); }

    // Reads the stream to its end. S_OK, E_OUTOFMEMORY, or E_FAIL when the stream fails or
    // holds 4 GiB or more.
    long ReadAll(ZELIXMLInputStream& stream) {
        for (;;) {
            if (capacity_ - size_ < chunkSize) {
                const std::size_t capacity = capacity_ == 0 ? 2 * chunkSize : 2 * capacity_;
                void* grown = std::realloc(data_, capacity);
                if (grown == nullptr) {
                    return E_OUTOFMEMORY;
                }
                data_ = static_cast<unsigned char*>(grown);
                capacity_ = capacity;
            }
            unsigned int count = 0;
            if (stream.Read(data_ + size_, static_cast<unsigned int>(chunkSize), count) < 0 ||
                count > chunkSize) {
                return E_FAIL;
            }
            if (count == 0) {
                return S_OK;
            }
            size_ += count;
            if (size_ >= largestInput) {
                return E_FAIL;
            }
        }
    }

    const unsigned char* Data() const noexcept { return data_; }
    std::size_t Size() const noexcept { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The XML reader's view of an input interface. A failing Read ends the text and is remembered.
class TextThroughInterface : public ZELLightXmlInputStream {
public:
    explicit TextThroughInterface(ZELIXMLInputStream& source) : source_(source) {}

    int Open() override { return 1; }
    unsigned int Read(char* buffer, unsigned int size) override {
        unsigned int count = 0;
        if (failed_ || source_.Read(reinterpret_cast<unsigned char*>(buffer), size, count) < 0 ||
            count > size) {
            failed_ = true;
            return 0;
        }
        return count;
    }
    int Close() override { return 1; }

    bool Failed() const noexcept { return failed_; }

private:
    ZELIXMLInputStream& source_;
    bool failed_ = false;
};

// Hands the chunks to the output interface, with the CRC of what went out.
struct FormSink {
    ZELIXMLPPOutputSource& target;
    uLong crc = crc32(0L, Z_NULL, 0);
    bool Deliver(char* bytes, std::size_t length) {
        unsigned char* data = reinterpret_cast<unsigned char*>(bytes);
        crc = crc32(crc, data, static_cast<uInt>(length));
        return target.Write(data, static_cast<unsigned int>(length)) >= 0;
    }
};

// Collects output in large chunks for the output interface, with a status for what failed.
class ChunkedOutput {
public:
    explicit ChunkedOutput(ZELIXMLPPOutputSource& target)
        : sink_{target}, buffer_(new (std::nothrow) ZELLightXmlChunkBuffer<FormSink>(sink_)),
          status_(buffer_ != nullptr ? S_OK : E_OUTOFMEMORY) {}

    long Status() const noexcept { return status_ >= 0 && buffer_->Failed() ? E_FAIL : status_; }
    void Fail(long status) noexcept {
        if (status_ >= 0) {
            status_ = status;
        }
    }
    // The CRC-32 of every byte put so far, also those not yet written.
    std::uint32_t Checksum() const noexcept {
        return static_cast<std::uint32_t>(
            crc32(sink_.crc, reinterpret_cast<const unsigned char*>(buffer_->Pending()),
                  static_cast<uInt>(buffer_->PendingSize())));
    }

    bool Put(const void* bytes, std::size_t length) {
        buffer_->Put(bytes, length);
        return Status() >= 0;
    }
    bool PutByte(unsigned char byte) {
        buffer_->Put(static_cast<char>(byte));
        return Status() >= 0;
    }
    bool PutCount(std::uint32_t value) {
        buffer_->PutCount(value);
        return Status() >= 0;
    }
    bool Flush() {
        buffer_->Flush();
        return Status() >= 0;
    }

private:
    FormSink sink_;
    std::unique_ptr<ZELLightXmlChunkBuffer<FormSink>> buffer_;
    long status_;
};

long CheckArguments(const ZELIXMLInputStream_var& input, const ZELUnicodeString& name,
                    const ZELIXMLPPOutputSource_var& output) {
    if (input == nullptr || output == nullptr || name.IsEmpty()) {
        return E_INVALIDARG;
    }
    const std::size_t length = static_cast<std::size_t>(name.GetLengthInByte());
    if (std::memchr(name.ConvertToChar(), 0, length) != nullptr) {
        return E_INVALIDARG;
    }
    return S_OK;
}

// ---- Encoding ---------------------------------------------------------------------------------

// The encoder's string table: strings of at most largestTableString bytes, by content, with
// their traits; the strings stay in the element tree. Open addressing over small slots that
// keep the hash, so that a probe rarely touches a string.
class EncoderStringTable {
public:
    struct Entry {
        const unsigned char* bytes;
        std::uint32_t length;
        unsigned char traits;
    };

    // The memory of the last table is taken up again when it is free: an element heavy
    // document's table costs about as much to fault in afresh as to fill.
    EncoderStringTable() noexcept {
        // The record that held it is kept too and given back with the table, so that a table
        // taken up again costs no allocation at all.
        storage_ = Spare().exchange(nullptr, std::memory_order_acquire);
        if (storage_ != nullptr) {
            slots_.swap(storage_->slots);
            entries_.swap(storage_->entries);
            slots_.clear();
            entries_.clear();
        }
    }
    ~EncoderStringTable() {
        constexpr std::size_t largestKept = std::size_t{8} << 20;
        Storage* kept = storage_;
        if (slots_.capacity() * sizeof(Slot) + entries_.capacity() * sizeof(Entry) > largestKept) {
            delete kept;
            return;
        }
        if (kept == nullptr) {
            kept = new (std::nothrow) Storage;
        }
        if (kept == nullptr) {
            return;
        }
        kept->slots.swap(slots_);
        kept->entries.swap(entries_);
        Storage* none = nullptr;
        if (!Spare().compare_exchange_strong(none, kept, std::memory_order_release)) {
            delete kept; // another encode's table is kept already
        }
    }
    EncoderStringTable(const EncoderStringTable&) = delete;
    EncoderStringTable& operator=(const EncoderStringTable&) = delete;

    // The hash of a string that Find will be asked for soon, whose first slot starts coming
    // into the cache meanwhile.
    std::uint32_t Expect(const unsigned char* bytes, std::uint32_t length) const noexcept {
        const std::uint32_t hash = Hash(bytes, length);
#if defined(__GNUC__) || defined(__clang__)
        if (!slots_.empty()) {
            __builtin_prefetch(slots_.data() + (hash & (slots_.size() - 1)));
        }
#endif
        return hash;
    }
    // The index of the string (of that hash) in the table, or -1 when it is not there yet; -2
    // when memory cannot be had. A miss leaves the place where Enter puts the string.
    std::int64_t Find(const unsigned char* bytes, std::uint32_t length, std::uint32_t hash) {
        if (2 * (entries_.size() + 1) > slots_.size() && !Grow()) {
            return -2;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.entry == 0) {
                free_ = i;
                hash_ = hash;
                return -1;
            }
            if (slot.hash == hash) {
                const Entry& entry = entries_[slot.entry - 1];
                if (entry.length == length && Same(entry.bytes, bytes, length)) {
                    return static_cast<std::int64_t>(slot.entry - 1);
                }
            }
        }
    }
    // Makes room for about count strings at once, so that the table need not grow on the way;
    // without memory for it the table grows as it goes.
    void Reserve(std::size_t count) noexcept {
        std::size_t slots = 1024;
        while (slots < 2 * (count + 1)) {
            slots *= 2;
        }
        if (slots <= slots_.size() || !entries_.empty()) {
            return;
        }
        try {
            slots_.assign(slots, Slot{0, 0});
            entries_.reserve(count);
        } catch (...) {
        }
    }
    const Entry& At(std::int64_t index) const noexcept {
        return entries_[static_cast<std::size_t>(index)];
    }
    // Enters the string that the last Find missed. False when memory cannot be had.
    bool Enter(const unsigned char* bytes, std::uint32_t length, unsigned char traits) {
        try {
            entries_.push_back(Entry{bytes, length, traits});
        } catch (...) {
            return false;
        }
        slots_[free_] = Slot{hash_, static_cast<std::uint32_t>(entries_.size())};
        return true;
    }

private:
    struct Slot {
        std::uint32_t hash;
        std::uint32_t entry; // index + 1; 0 for a free slot
    };
    // The memory of a table that is not in use, one for the process.
    struct Storage {
        std::vector<Slot> slots;
        std::vector<Entry> entries;
    };
    struct SpareStorage {
        std::atomic<Storage*> storage{nullptr};
        ~SpareStorage() { delete storage.exchange(nullptr); }
    };
    static std::atomic<Storage*>& Spare() noexcept {
        static SpareStorage spare;
        return spare.storage;
    }

    static std::uint64_t Load8(const unsigned char* bytes) noexcept {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        return word;
    }
    static std::uint64_t Load4(const unsigned char* bytes) noexcept {
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        return word;
    }
    // Whether length bytes at a and b are the same; short strings (nearly all) without a call.
    static bool Same(const unsigned char* a, const unsigned char* b, std::uint32_t length) {
        if (length >= 8) {
            if (length > 16) {
                return std::memcmp(a, b, length) == 0;
            }
            return ((Load8(a) ^ Load8(b)) | (Load8(a + length - 8) ^ Load8(b + length - 8))) == 0;
        }
        if (length >= 4) {
            return ((Load4(a) ^ Load4(b)) | (Load4(a + length - 4) ^ Load4(b + length - 4))) == 0;
        }
        return length == 0 ||
               (a[0] == b[0] && a[length / 2] == b[length / 2] && a[length - 1] == b[length - 1]);
    }
    // Short strings, nearly all of them, in a few loads that overlap rather than byte by byte.
    static std::uint32_t Hash(const unsigned char* bytes, std::uint32_t length) {
        std::uint64_t hash = 0x9e3779b97f4a7c15ull * (length + 1);
        if (length >= 8) {
            for (std::uint32_t i = 0; i + 8 < length; i += 8) {
                hash = (hash ^ Load8(bytes + i)) * 0xff51afd7ed558ccdull;
                hash ^= hash >> 32;
            }
            hash ^= Load8(bytes + length - 8);
        } else if (length >= 4) {
            hash ^= Load4(bytes) | (Load4(bytes + length - 4) << 32);
        } else if (length != 0) {
            hash ^= bytes[0] | (std::uint64_t{bytes[length / 2]} << 8) |
                    (std::uint64_t{bytes[length - 1]} << 16);
        }
        hash = (hash ^ (hash >> 33)) * 0xc4ceb9fe1a85ec53ull;
        return static_cast<std::uint32_t>(hash ^ (hash >> 33));
    }
    bool Grow() {
        std::vector<Slot> larger;
        try {
            larger.assign(slots_.empty() ? 1024 : 2 * slots_.size(), Slot{0, 0});
        } catch (...) {
            return false;
        }
        const std::size_t mask = larger.size() - 1;
        for (const Slot& slot : slots_) {
            if (slot.entry != 0) {
                std::size_t i = slot.hash & mask;
                while (larger[i].entry != 0) {
                    i = (i + 1) & mask;
                }
                larger[i] = slot;
            }
        }
        slots_.swap(larger);
        return true;
    }

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    Storage* storage_ = nullptr; // the record the table was taken from, given back with it
    std::size_t free_ = 0;
    std::uint32_t hash_ = 0;
};

// Writes the form from the reader's events. An element's start goes out once the event after
// it shows its shape: its value is the text that comes right after its start, and it has items
// when a child element (or a text after one) follows.
class Encoder final : public ZELLightXmlEventSink {
public:
    Encoder(ChunkedOutput& output, const ZELUnicodeString& name) : output_(output), name_(name) {}

    // textSize, the size of the XML text, sizes the string table up front: element heavy
    // documents hold a new string in about every 64 bytes of text, and the table then need not
    // grow on the way. Other documents hardly pay for the room they do not use.
    bool Begin(std::size_t textSize) override {
        constexpr std::size_t largestReserve = std::size_t{1} << 20;
        table_.Reserve(textSize / 64 < largestReserve ? textSize / 64 : largestReserve);
        output_.Put(formMagic, sizeof formMagic);
        output_.PutByte(formVersion);
        const std::uint32_t nameLength = static_cast<std::uint32_t>(name_.GetLengthInByte());
        output_.PutCount(nameLength);
        return output_.Put(name_.ConvertToChar(), nameLength);
    }

    bool StartElement(const char* name, std::uint32_t nameLength,
                      const ZELLightXmlEventAttribute* attributes, std::size_t count) override {
        if ((pending_ && !PutPending(true)) || count >= (std::size_t{1} << 29)) {
            return false;
        }
        try {
            pendingAttributes_.assign(attributes, attributes + count);
        } catch (...) {
            output_.Fail(E_OUTOFMEMORY);
            return false;
        }
        pending_ = true;
        pendingName_ = {name, nameLength};
        pendingValue_ = {nullptr, 0};
        return true;
    }

    bool Text(const char* text, std::uint32_t length) override {
        if (pending_ && pendingValue_.bytes == nullptr) {
            pendingValue_ = {text, length};
            return true;
        }
        return (!pending_ || PutPending(true)) && QueueCount(textMarker) &&
               QueueString(text, length, TraitText);
    }

    bool EndElement() override { return pending_ ? PutPending(false) : QueueCount(endMarker); }

    // Ends the form once the root element has ended, while the texts are still there.
    bool End() override {
        if (!SettleAll()) {
            return false;
        }
        const std::uint32_t crc = output_.Checksum();
        unsigned char trailer[trailerSize];
        for (std::size_t i = 0; i < trailerSize; ++i) {
            trailer[i] = static_cast<unsigned char>(0x80u | ((crc >> (7 * i)) & 0x7fu));
        }
        output_.Put(trailer, trailerSize);
        return output_.Flush();
    }

private:
    struct Bytes {
        const char* bytes;
        std::uint32_t length;
    };

    // Writes the element whose start is waiting, now that its shape is known.
    bool PutPending(bool hasItems) {
        pending_ = false;
        const bool hasValue = pendingValue_.bytes != nullptr;
        const std::uint32_t shape = 4u * static_cast<std::uint32_t>(pendingAttributes_.size()) +
                                    (hasValue ? 2u : 0u) + (hasItems ? 1u : 0u) + 1u;
        if (!QueueString(pendingName_.bytes, pendingName_.length, TraitName) ||
            !QueueCount(shape)) {
            return false;
        }
        for (const ZELLightXmlEventAttribute& attribute : pendingAttributes_) {
            if (!QueueString(attribute.name, attribute.nameLength, TraitName) ||
                !QueueString(attribute.value, attribute.valueLength, TraitText)) {
                return false;
            }
        }
        return !hasValue || QueueString(pendingValue_.bytes, pendingValue_.length, TraitText);
    }

    // What goes out next: a string or a count. The table slots of a string are looked up only
    // when it leaves the queue, so that those of the strings behind it (most of them new ones,
    // far apart in the table) come into the cache meanwhile instead of one after the other.
    struct Pending {
        const unsigned char* bytes; // null for a count
        std::uint32_t length;       // or the count
        std::uint32_t hash;
        unsigned char required; // the trait the string must have
    };
    static constexpr std::size_t queueSize = 32;

    bool Queue(const Pending& item) {
        if (queued_ == queueSize && !SettleOne()) {
            return false;
        }
        queue_[(first_ + queued_) % queueSize] = item;
        ++queued_;
        return true;
    }
    bool QueueCount(std::uint32_t value) { return Queue(Pending{nullptr, value, 0, 0}); }
    bool QueueString(const char* text, std::uint32_t length, unsigned char required) {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
        const std::uint32_t hash = length <= largestTableString ? table_.Expect(bytes, length) : 0;
        return Queue(Pending{bytes, length, hash, required});
    }
    // Writes the oldest item of the queue.
    bool SettleOne() {
        const Pending item = queue_[first_];
        first_ = (first_ + 1) % queueSize;
        --queued_;
        return item.bytes == nullptr ? output_.PutCount(item.length) : PutString(item);
    }
    bool SettleAll() {
        while (queued_ != 0) {
            if (!SettleOne()) {
                return false;
            }
        }
        return true;
    }

    // Writes a table reference or a literal; the string must have the required trait.
    bool PutString(const Pending& string) {
        const unsigned char* bytes = string.bytes;
        const std::uint32_t length = string.length;
        const unsigned char required = string.required;
        const bool tabled = length <= largestTableString;
        if (tabled) {
            const std::int64_t index = table_.Find(bytes, length, string.hash);
            if (index == -2) {
                output_.Fail(E_OUTOFMEMORY);
                return false;
            }
            if (index >= 0) {
                return (table_.At(index).traits & required) != 0 &&
                       output_.PutCount(static_cast<std::uint32_t>(index) +
                                        FirstTableReference(formVersion));
            }
        }
        const unsigned char traits = InspectString(bytes, length);
        if ((traits & required) == 0) {
            return false;
        }
        if (tabled && !table_.Enter(bytes, length, traits)) {
            output_.Fail(E_OUTOFMEMORY);
            return false;
        }
        return output_.PutByte(1) && output_.PutCount(length + 1) && output_.Put(bytes, length);
    }

    ChunkedOutput& output_;
    const ZELUnicodeString& name_;
    bool pending_ = false;
    Bytes pendingName_{nullptr, 0};
    Bytes pendingValue_{nullptr, 0};
    std::vector<ZELLightXmlEventAttribute> pendingAttributes_;
    EncoderStringTable table_;
    Pending queue_[queueSize];
    std::size_t first_ = 0;
    std::size_t queued_ = 0;
};

// ---- Decoding ---------------------------------------------------------------------------------

struct DecodedString {
    const unsigned char* bytes;
    std::uint32_t length;
    unsigned char traits;
};

class Decoder {
public:
    Decoder(const unsigned char* form, std::size_t size, ChunkedOutput& output)
        : form_(form), size_(size), output_(output) {}

    long Decode(const ZELUnicodeString& name) {
        if (!CheckFrame() || !CheckHeader(name)) {
            return E_FAIL;
        }
        if (!output_.Put(xmlDeclaration, sizeof xmlDeclaration - 1) || !DecodeTree() ||
            next_ != end_) {
            return output_.Status() < 0 ? output_.Status() : E_FAIL;
        }
        output_.Flush();
        return output_.Status();
    }

private:
    struct OpenElement {
        DecodedString name;
        std::uint32_t childrenLeft; // itemsUntilEnd: up to the end marker (form 2)
        bool startOpen;             // its start tag still lacks its '>': nothing written inside
    };
    static constexpr std::uint32_t itemsUntilEnd = 0xffffffffu;

    // Magic, version and trailer in place, and the CRC right.
    bool CheckFrame() {
        if (size_ < sizeof formMagic + 1 + 2 + trailerSize ||
            std::memcmp(form_, formMagic, sizeof formMagic) != 0 ||
            (form_[sizeof formMagic] != formVersion &&
             form_[sizeof formMagic] != firstFormVersion)) {
            return false;
        }
        version_ = form_[sizeof formMagic];
        firstTableReference_ = FirstTableReference(version_);
        const unsigned char* trailer = form_ + size_ - trailerSize;
        std::uint64_t stored = 0;
        for (std::size_t i = 0; i < trailerSize; ++i) {
            if ((trailer[i] & 0x80u) == 0) {
                return false;
            }
            stored |= static_cast<std::uint64_t>(trailer[i] & 0x7fu) << (7 * i);
        }
        const uLong crc =
            crc32(crc32(0L, Z_NULL, 0), form_, static_cast<uInt>(size_ - trailerSize));
        next_ = form_ + sizeof formMagic + 1;
        end_ = trailer;
        return stored == crc;
    }

    bool CheckHeader(const ZELUnicodeString& name) {
        std::uint32_t length = 0;
        return ReadCount(length) && length <= Remaining() &&
               length == static_cast<std::uint32_t>(name.GetLengthInByte()) &&
               std::memcmp(next_, name.ConvertToChar(), length) == 0 && (next_ += length, true);
    }

    std::size_t Remaining() const noexcept { return static_cast<std::size_t>(end_ - next_); }

    bool ReadCount(std::uint32_t& value) {
        std::uint32_t result = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (next_ == end_) {
                return false;
            }
            const unsigned char group = *next_++;
            if (shift == 28 && group > 0x0f) {
                return false;
            }
            result |= static_cast<std::uint32_t>(group & 0x7fu) << shift;
            if ((group & 0x80u) == 0) {
                // A last group of 0 is a zero byte (or a longer form than needed).
                value = result;
                return group != 0;
            }
        }
        return false;
    }

    bool ReadString(DecodedString& string, unsigned char required) {
        std::uint32_t reference = 0;
        return ReadCount(reference) && ReadStringFrom(reference, string, required);
    }

    // Reads the string whose first count, reference, has been read already.
    bool ReadStringFrom(std::uint32_t reference, DecodedString& string, unsigned char required) {
        if (reference >= firstTableReference_) {
            if (reference - firstTableReference_ >= table_.size()) {
                return false;
            }
            string = table_[reference - firstTableReference_];
        } else if (reference != 1) {
            return false;
        } else {
            std::uint32_t length = 0;
            if (!ReadCount(length) || --length > Remaining()) {
                return false;
            }
            string = DecodedString{next_, length, InspectString(next_, length)};
            next_ += length;
            if (length <= largestTableString) {
                try {
                    table_.push_back(string);
                } catch (...) {
                    output_.Fail(E_OUTOFMEMORY);
                    return false;
                }
            }
        }
        return (string.traits & required) != 0;
    }

    bool DecodeTree() {
        std::vector<OpenElement> open;
        std::uint32_t first = 0;
        if (!ReadCount(first) || !DecodeElement(first, open)) {
            return false;
        }
        while (!open.empty()) {
            OpenElement& top = open.back();
            std::uint32_t item = 0;
            if (top.childrenLeft == 0 ||
                (top.childrenLeft == itemsUntilEnd && ReadCount(item) && item == endMarker)) {
                const DecodedString closed = top.name;
                const bool empty = top.startOpen;
                open.pop_back();
                if (!(empty ? output_.Put("/>", 2) : PutEndTag(closed))) {
                    return false;
                }
                continue;
            }
            if (top.childrenLeft != itemsUntilEnd) {
                --top.childrenLeft;
                if (!ReadCount(item)) {
                    return false;
                }
            } else if (item == 0) {
                return false; // no count could be read
            } else if (item == textMarker) {
                DecodedString text{};
                if (!ReadString(text, TraitText) || (text.length > 0 && !EndStartTag(top)) ||
                    !PutEscaped(text, TraitTextEscape)) {
                    return false;
                }
                continue;
            }
            if (!EndStartTag(top) || !DecodeElement(item, open)) {
                return false;
            }
        }
        return true;
    }

    // Reads one element up to its children and writes its start (or all of it when it has no
    // children); opens it when it has children.
    bool DecodeElement(std::uint32_t first, std::vector<OpenElement>& open) {
        DecodedString name{};
        std::uint32_t shape = 0;
        if (!ReadStringFrom(first, name, TraitName) || !ReadCount(shape)) {
            return false;
        }
        --shape;
        const std::uint32_t attributeCount = shape >> 2;
        const bool hasValue = (shape & 2u) != 0;
        const bool hasChildren = (shape & 1u) != 0;
        // Every attribute takes at least two bytes of what is left.
        if (attributeCount > Remaining() / 2) {
            return false;
        }
        output_.PutByte('<');
        output_.Put(name.bytes, name.length);
        if (!DecodeAttributes(attributeCount)) {
            return false;
        }
        DecodedString value{nullptr, 0, TraitText};
        if (hasValue && !ReadString(value, TraitText)) {
            return false;
        }
        // An element with nothing inside is written <name/> however the form says so (an empty
        // value, no items, empty texts), as the encoder writes it: the text decoded and encoded
        // again decodes to the same text.
        if (!hasChildren) {
            if (value.length == 0) {
                return output_.Put("/>", 2);
            }
            return output_.PutByte('>') && PutEscaped(value, TraitTextEscape) && PutEndTag(name);
        }
        // Every child takes at least two bytes of what is left.
        std::uint32_t childCount = itemsUntilEnd;
        if (version_ == firstFormVersion &&
            (!ReadCount(childCount) || childCount > Remaining() / 2)) {
            return false;
        }
        const bool startOpen = value.length == 0;
        if (!startOpen && (!output_.PutByte('>') || !PutEscaped(value, TraitTextEscape))) {
            return false;
        }
        try {
            open.push_back(OpenElement{name, childCount, startOpen});
        } catch (...) {
            output_.Fail(E_OUTOFMEMORY);
            return false;
        }
        return true;
    }

    bool DecodeAttributes(std::uint32_t count) {
        attributeNames_.clear();
        if (count > 8) {
            attributeNameSet_.clear();
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            DecodedString name{};
            DecodedString value{};
            if (!ReadString(name, TraitName) || !ReadString(value, TraitText) ||
                !IsNewAttributeName(name, count)) {
                return false;
            }
            output_.PutByte(' ');
            output_.Put(name.bytes, name.length);
            output_.Put("=\"", 2);
            PutEscaped(value, TraitAttributeEscape);
            if (!output_.PutByte('"')) {
                return false;
            }
        }
        return true;
    }

    // False when the element already has an attribute of that name (XML allows one).
    bool IsNewAttributeName(const DecodedString& name, std::uint32_t count) {
        const std::string_view text(reinterpret_cast<const char*>(name.bytes), name.length);
        try {
            if (count > 8) {
                return attributeNameSet_.insert(text).second;
            }
            for (const std::string_view& seen : attributeNames_) {
                if (seen == text) {
                    return false;
                }
            }
            attributeNames_.push_back(text);
            return true;
        } catch (...) {
            output_.Fail(E_OUTOFMEMORY);
            return false;
        }
    }

    // Ends the start tag of element when it is still open, before something is written inside.
    bool EndStartTag(OpenElement& element) {
        if (!element.startOpen) {
            return true;
        }
        element.startOpen = false;
        return output_.PutByte('>');
    }

    bool PutEndTag(const DecodedString& name) {
        return output_.Put("</", 2) && output_.Put(name.bytes, name.length) && output_.PutByte('>');
    }

    // Writes the text with references where the context (TraitTextEscape or
    // TraitAttributeEscape) needs them.
    bool PutEscaped(const DecodedString& text, unsigned char context) {
        const char* bytes = reinterpret_cast<const char*>(text.bytes);
        if ((text.traits & context) == 0) {
            return output_.Put(bytes, text.length);
        }
        if (context == TraitTextEscape) {
            ZELLightXmlEscapes::PutEscaped<ZELLightXmlEscapes::TextEscapes>(output_, bytes,
                                                                            text.length);
        } else {
            ZELLightXmlEscapes::PutEscaped<ZELLightXmlEscapes::AttributeEscapes>(output_, bytes,
                                                                                 text.length);
        }
        return output_.Status() >= 0;
    }

    const unsigned char* form_;
    std::size_t size_;
    ChunkedOutput& output_;
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
    unsigned char version_ = formVersion;
    std::uint32_t firstTableReference_ = FirstTableReference(formVersion);
    std::vector<DecodedString> table_;
    std::vector<std::string_view> attributeNames_;
    std::unordered_set<std::string_view> attributeNameSet_;
};

} // namespace

long ZELBinaryXmlCodec::Encode(const ZELIXMLInputStream_var& input, const ZELUnicodeString& name,
                               const ZELIXMLPPOutputSource_var& output) {
    long result = CheckArguments(input, name, output);
    if (result < 0) {
        return result;
    }
    try {
        // The reader gathers the text itself: no copy of it is made here.
        TextThroughInterface text(*input.Get());
        ChunkedOutput out(*output.Get());
        if (out.Status() < 0) {
            return out.Status();
        }
        Encoder encoder(out, name);
        ZELLightXmlParseResult parse;
        result = ZELLightXmlReadEvents(text, encoder, &parse);
        if (text.Failed()) {
            return E_FAIL;
        }
        if (result < 0) {
            return out.Status() < 0 ? out.Status() : result == E_OUTOFMEMORY ? result : E_FAIL;
        }
        return out.Status();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

long ZELBinaryXmlCodec::Decode(const ZELIXMLInputStream_var& input, const ZELUnicodeString& name,
                               const ZELIXMLPPOutputSource_var& output) {
    long result = CheckArguments(input, name, output);
    if (result < 0) {
        return result;
    }
    try {
        InputBytes form;
        result = form.ReadAll(*input.Get());
        if (result < 0) {
            return result;
        }
        ChunkedOutput out(*output.Get());
        if (out.Status() < 0) {
            return out.Status();
        }
        Decoder decoder(form.Data(), form.Size(), out);
        return decoder.Decode(name);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
