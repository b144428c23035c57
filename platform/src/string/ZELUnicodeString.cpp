// Storage, UTF-8 character positions, search and concatenation of the framework string. The
// number conversions live in ZELUnicodeNumberText.cpp.
#include <ZELPlatform/ZELUnicodeString.h>

#include "ZELUtf8.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

namespace {

// Shared text of the strings that hold nothing: data_ points here instead of being null, so reads
// always find a terminator. It is never freed or written, because capacity_ is 0 whenever data_
// points at it.
const char kEmptyText[1] = {'\0'};

// The std function objects give a total order even for pointers into unrelated blocks, where the
// built-in operators promise none. The range is half-open: begin + byteCount itself is outside.
bool PointsInto(const char* pointer, const char* begin, std::size_t byteCount) {
    const std::less_equal<const char*> notAfter;
    return notAfter(begin, pointer) && std::less<const char*>()(pointer, begin + byteCount);
}

struct EncodedText {
    char* block;
    std::size_t byteCount;
};

// The UTF-8 form of a zero-terminated text of code units, decoded unit by unit with next, in a
// block from malloc; a null block when the text is null or memory cannot be had.
template <typename Unit, typename Next> EncodedText EncodeUtf8(const Unit* text, Next next) {
    EncodedText encoded{nullptr, 0};
    if (text == nullptr) {
        return encoded;
    }
    std::size_t units = 0;
    while (text[units] != 0) {
        ++units;
    }
    // The first pass only measures and the second writes, so both must decode with the same next.
    // The units 0x0041 0xD83D 0xDE00 count 1 + 4 = 5 bytes and get a block of 6.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < units;) {
        bytes += ZELUtf8::EncodedSize(next(text, units, i));
        if (bytes > ZELUnicodeString::kMaxByteCount) {
            return encoded;
        }
    }
    // An empty text still gets a one-byte block, so a null block with a non-null text can only
    // mean failure. AdoptBlock relies on that.
    auto* block = static_cast<char*>(std::malloc(bytes + 1));
    if (block == nullptr) {
        return encoded;
    }
    char* out = block;
    for (std::size_t i = 0; i < units;) {
        out = ZELUtf8::Encode(next(text, units, i), out);
    }
    *out = '\0';
    encoded.block = block;
    encoded.byteCount = bytes;
    return encoded;
}

} // namespace

ZELUnicodeString::ZELUnicodeString() noexcept : data_(kEmptyText), size_(0), capacity_(0) {}

ZELUnicodeString::ZELUnicodeString(const char* text) : ZELUnicodeString() {
    if (text != nullptr) {
        AssignBytes(text, std::strlen(text));
    }
}

ZELUnicodeString::ZELUnicodeString(const char* text, std::size_t byteCount) : ZELUnicodeString() {
    if (text != nullptr) {
        AssignBytes(text, byteCount);
    }
}

// The copy gets a block of its own even when other only borrows its text. If memory runs out the
// result is an empty string, with no other sign of the failure.
ZELUnicodeString::ZELUnicodeString(const ZELUnicodeString& other) : ZELUnicodeString() {
    AssignBytes(other.data_, other.size_);
}

ZELUnicodeString::ZELUnicodeString(ZELUnicodeString&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    other.data_ = kEmptyText;
    other.size_ = 0;
    other.capacity_ = 0;
}

ZELUnicodeString::~ZELUnicodeString() {
    Release();
}

ZELUnicodeString& ZELUnicodeString::operator=(const ZELUnicodeString& other) {
    if (this != &other) {
        AssignBytes(other.data_, other.size_);
    }
    return *this;
}

// Release leaves this string empty before the swaps, so other ends up empty and the old block is
// already gone.
ZELUnicodeString& ZELUnicodeString::operator=(ZELUnicodeString&& other) noexcept {
    if (this != &other) {
        Release();
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }
    return *this;
}

ZELUnicodeString& ZELUnicodeString::operator=(const char* text) {
    if (text == nullptr) {
        Release();
    } else {
        AssignBytes(text, std::strlen(text));
    }
    return *this;
}

// Views the text without copying it. capacity_ stays 0, which marks the bytes as not ours to write
// or free, so they must outlive the view and must not lie in this string's own block, which is
// released first. A null, empty or oversized text leaves the string empty.
void ZELUnicodeString::Borrow(const char* text, std::size_t byteCount) noexcept {
    Release();
    if (text != nullptr && byteCount > 0 && byteCount <= kMaxByteCount) {
        data_ = text;
        size_ = static_cast<std::uint32_t>(byteCount);
    }
}

// Returns 0 with the old content untouched when the text is too long or memory runs out. A zero
// count releases the block rather than keeping it for reuse.
int ZELUnicodeString::AssignBytes(const char* text, std::size_t byteCount) {
    if (byteCount > kMaxByteCount) {
        return 0;
    }
    if (byteCount == 0) {
        Release();
        return 1;
    }
    // capacity_ leaves out the terminator, hence the + 1 in each malloc. As byteCount is above 0
    // here, passing this test also proves that the block is owned and writable.
    if (capacity_ >= byteCount) {
        // memmove: the text may be part of this very string.
        std::memmove(WritableData(), text, byteCount);
    } else {
        auto* block = static_cast<char*>(std::malloc(byteCount + 1));
        if (block == nullptr) {
            return 0;
        }
        // Copied before Release, since the text may sit in the block about to be freed.
        std::memcpy(block, text, byteCount);
        Release();
        data_ = block;
        capacity_ = static_cast<std::uint32_t>(byteCount);
    }
    size_ = static_cast<std::uint32_t>(byteCount);
    WritableData()[size_] = '\0';
    return 1;
}

// Makes room for byteCount bytes in an owned block, keeping the present text. byteCount is the
// total wanted, not the extra, and a 0 result leaves the string as it was.
int ZELUnicodeString::Reserve(std::size_t byteCount) {
    if (byteCount > kMaxByteCount) {
        return 0;
    }
    if (capacity_ > 0) {
        if (byteCount <= capacity_) {
            return 1;
        }
        // Grow by half again so that a run of appends costs linear time.
        std::size_t grown = capacity_ + capacity_ / 2;
        if (grown > kMaxByteCount) {
            grown = kMaxByteCount;
        }
        // With a capacity of 100, a request for 101 gives 150, while a request for 400 gives
        // exactly 400.
        const std::size_t newCapacity = byteCount > grown ? byteCount : grown;
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // valid and still owned by data_.
        void* block = std::realloc(WritableData(), newCapacity + 1);
        if (block == nullptr) {
            return 0;
        }
        data_ = static_cast<char*>(block);
        capacity_ = static_cast<std::uint32_t>(newCapacity);
        return 1;
    }
    // Borrowed or empty: take a block of our own and copy the viewed text into it.
    const std::size_t newCapacity = byteCount > size_ ? byteCount : size_;
    // Succeeds without a block: data_ still points at kEmptyText, so a return of 1 after a request
    // for 0 bytes does not make the text writable.
    if (newCapacity == 0) {
        return 1;
    }
    auto* block = static_cast<char*>(std::malloc(newCapacity + 1));
    if (block == nullptr) {
        return 0;
    }
    std::memcpy(block, data_, size_);
    // Borrowed bytes need not end in a zero, so the terminator is written rather than copied.
    block[size_] = '\0';
    data_ = block;
    capacity_ = static_cast<std::uint32_t>(newCapacity);
    return 1;
}

// capacity_ alone decides ownership: above 0 the block came from malloc or realloc, at 0 the bytes
// are borrowed or kEmptyText.
void ZELUnicodeString::Release() noexcept {
    if (capacity_ > 0) {
        std::free(WritableData());
    }
    data_ = kEmptyText;
    size_ = 0;
    capacity_ = 0;
}

int ZELUnicodeString::GetLengthInChar() const noexcept {
    return static_cast<int>(ZELUtf8::CountChars(data_, data_ + size_));
}

// Turns the character position into a byte offset, searches bytes, then counts characters back.
// Looking for "v" in "naïve" from 1 starts at byte 1, matches at byte 4 and returns 1 + 2 = 3.
int ZELUnicodeString::SearchSubString(const ZELUnicodeString& text, int start,
                                      ZELSearchMode mode) const {
    if (start < 0) {
        start = 0;
    }
    const char* const end = data_ + size_;
    const char* const from = ZELUtf8::SkipChars(data_, end, static_cast<std::size_t>(start));
    // SkipChars stops at end both when start equals the length and when it exceeds it; the count
    // tells them apart. In a text of three characters, start 3 is accepted and 4 gives -1.
    if (from == end && ZELUtf8::CountChars(data_, end) < static_cast<std::size_t>(start)) {
        return -1;
    }
    // An empty text matches at start in either mode, even in a search for the last match.
    if (text.size_ == 0) {
        return start;
    }
    const std::string_view haystack(data_, size_);
    const std::string_view needle(text.data_, text.size_);
    const std::size_t fromByte = static_cast<std::size_t>(from - data_);
    // A byte match counts only where it begins and ends on character boundaries; with valid
    // UTF-8 on both sides it always does.
    const auto isCharMatch = [&](std::size_t at) {
        return ZELUtf8::IsCharStart(data_, data_ + at, end) &&
               ZELUtf8::IsCharStart(data_, data_ + at + needle.size(), end);
    };
    std::size_t at = std::string_view::npos;
    if (mode == SearchLast) {
        // The test for 0 keeps at - 1 from wrapping round to npos, which would restart the search
        // from the end of the text.
        for (at = haystack.rfind(needle); at != std::string_view::npos && at >= fromByte;
             at = at == 0 ? std::string_view::npos : haystack.rfind(needle, at - 1)) {
            if (isCharMatch(at)) {
                break;
            }
        }
        // The loop also stops on a match that begins before the start position, which must not be
        // reported.
        if (at != std::string_view::npos && at < fromByte) {
            at = std::string_view::npos;
        }
    } else {
        for (at = haystack.find(needle, fromByte); at != std::string_view::npos;
             at = haystack.find(needle, at + 1)) {
            if (isCharMatch(at)) {
                break;
            }
        }
    }
    if (at == std::string_view::npos) {
        return -1;
    }
    return start + static_cast<int>(ZELUtf8::CountChars(from, data_ + at));
}

ZELUnicodeString ZELUnicodeString::SubString(int start, int length) const {
    // The requested range [start, start + length) cut to the characters that exist.
    const long long first = start < 0 ? 0 : start;
    // Added as long long because start + length can overflow an int. A start of -2 with length 5
    // gives first 0 and last 3, so three characters remain.
    const long long last = static_cast<long long>(start) + length;
    if (length <= 0 || last <= first) {
        return ZELUnicodeString();
    }
    const char* const end = data_ + size_;
    const char* const begin = ZELUtf8::SkipChars(data_, end, static_cast<std::size_t>(first));
    const char* const stop = ZELUtf8::SkipChars(begin, end, static_cast<std::size_t>(last - first));
    // A start past the last character leaves begin and stop both at end, which makes an empty
    // string.
    return ZELUnicodeString(begin, static_cast<std::size_t>(stop - begin));
}

int ZELUnicodeString::Append(const ZELUnicodeString& text) {
    return Append(text.data_, text.size_);
}

int ZELUnicodeString::Append(const char* text) {
    return text == nullptr ? 1 : Append(text, std::strlen(text));
}

int ZELUnicodeString::Append(const char* text, std::size_t byteCount) {
    if (text == nullptr || byteCount == 0) {
        return 1;
    }
    // Written as a subtraction so that a huge byteCount cannot wrap the sum and slip past the
    // limit.
    if (byteCount > kMaxByteCount - size_) {
        return 0;
    }
    // The text may be part of this string, whose block Reserve can move.
    const bool aliased = capacity_ > 0 && PointsInto(text, data_, capacity_ + 1u);
    // Only an owned block can be moved by realloc, so only then is the offset kept to find the
    // text again. The + 1 takes in the terminator.
    const std::size_t offset = aliased ? static_cast<std::size_t>(text - data_) : 0;
    if (!Reserve(size_ + byteCount)) {
        return 0;
    }
    if (aliased) {
        text = data_ + offset;
    }
    std::memmove(WritableData() + size_, text, byteCount);
    size_ += static_cast<std::uint32_t>(byteCount);
    WritableData()[size_] = '\0';
    return 1;
}

ZELUnicodeString& ZELUnicodeString::operator+=(const ZELUnicodeString& text) {
    // The result is dropped: a failed append leaves the string unchanged and the caller is not
    // told.
    Append(text);
    return *this;
}

ZELUnicodeString& ZELUnicodeString::operator+=(const char* text) {
    Append(text);
    return *this;
}

// The position counts characters, not bytes. A negative one inserts at the front, and one past the
// end appends.
int ZELUnicodeString::Insert(int position, const ZELUnicodeString& text) {
    if (text.size_ == 0) {
        return 1;
    }
    if (text.size_ > kMaxByteCount - size_) {
        return 0;
    }
    if (capacity_ > 0 && PointsInto(text.data_, data_, capacity_ + 1u)) {
        // Inserting a part of itself: work from a copy, as the block moves and shifts.
        const ZELUnicodeString copy(text.data_, text.size_);
        // The copy lies outside this block, so the inner call does not come back here. The size
        // comparison catches a copy left empty by lack of memory.
        return copy.size_ == text.size_ ? Insert(position, copy) : 0;
    }
    const char* const at = ZELUtf8::SkipChars(
        data_, data_ + size_, static_cast<std::size_t>(position < 0 ? 0 : position));
    // Kept as an offset because Reserve may replace data_.
    const std::size_t offset = static_cast<std::size_t>(at - data_);
    if (!Reserve(size_ + text.size_)) {
        return 0;
    }
    char* const block = WritableData();
    // The tail must move before the gap is filled. Inserting "cd" at 2 in "abef" moves "ef" from
    // offset 2 to 4, then writes "cd" at 2.
    std::memmove(block + offset + text.size_, block + offset, size_ - offset);
    std::memcpy(block + offset, text.data_, text.size_);
    size_ += text.size_;
    block[size_] = '\0';
    return 1;
}

// Compares raw bytes, so a precomposed é and an e with a combining accent are different.
int ZELUnicodeString::operator==(const ZELUnicodeString& other) const noexcept {
    return size_ == other.size_ && std::memcmp(data_, other.data_, size_) == 0;
}

// Null equals the empty string. A string holding a zero byte equals no C text, as the loop stops
// at the text's own zero.
int ZELUnicodeString::operator==(const char* text) const noexcept {
    if (text == nullptr) {
        return size_ == 0;
    }
    // Byte by byte, so that a shorter text is never read past its zero.
    for (std::uint32_t i = 0; i < size_; ++i) {
        if (text[i] == '\0' || text[i] != data_[i]) {
            return 0;
        }
    }
    return text[size_] == '\0';
}

int ZELUnicodeString::BuildFromWChar(const char16_t* text) {
    const EncodedText encoded = EncodeUtf8(text, ZELUtf8::NextUtf16<char16_t>);
    return AdoptBlock(text, encoded.block, encoded.byteCount);
}

int ZELUnicodeString::BuildFromWChar(const wchar_t* text) {
    // wchar_t holds UTF-16 units on Windows and usually whole code points elsewhere, so its size
    // picks the decoder at compile time.
    if constexpr (sizeof(wchar_t) == sizeof(char16_t)) {
        const EncodedText encoded = EncodeUtf8(text, ZELUtf8::NextUtf16<wchar_t>);
        return AdoptBlock(text, encoded.block, encoded.byteCount);
    } else {
        const EncodedText encoded = EncodeUtf8(text, ZELUtf8::NextUtf32<wchar_t>);
        return AdoptBlock(text, encoded.block, encoded.byteCount);
    }
}

// Takes ownership of the block. A null source empties the string and returns 0, whereas a null
// block from a failed encoding returns 0 and keeps the old content.
int ZELUnicodeString::AdoptBlock(const void* source, char* block, std::size_t byteCount) noexcept {
    if (source == nullptr) {
        Release();
        return 0;
    }
    if (block == nullptr) {
        return 0;
    }
    Release();
    // A block kept with capacity_ 0 would count as not owned and would leak, so it is freed here.
    if (byteCount == 0) {
        std::free(block);
        return 1;
    }
    data_ = block;
    size_ = static_cast<std::uint32_t>(byteCount);
    capacity_ = size_;
    return 1;
}

ZELUnicodeString operator+(const ZELUnicodeString& left, const ZELUnicodeString& right) {
    ZELUnicodeString sum;
    // One reservation covers both parts, so neither Append has to allocate. If it fails the sum is
    // returned empty, not half built.
    if (sum.Reserve(static_cast<std::size_t>(left.GetLengthInByte()) +
                    static_cast<std::size_t>(right.GetLengthInByte()))) {
        sum.Append(left);
        sum.Append(right);
    }
    return sum;
}

ZELUnicodeString operator+(const ZELUnicodeString& left, const char* right) {
    const std::size_t rightBytes = right == nullptr ? 0 : std::strlen(right);
    ZELUnicodeString sum;
    if (sum.Reserve(static_cast<std::size_t>(left.GetLengthInByte()) + rightBytes)) {
        sum.Append(left);
        sum.Append(right, rightBytes);
    }
    return sum;
}

ZELUnicodeString operator+(const char* left, const ZELUnicodeString& right) {
    const std::size_t leftBytes = left == nullptr ? 0 : std::strlen(left);
    ZELUnicodeString sum;
    if (sum.Reserve(leftBytes + static_cast<std::size_t>(right.GetLengthInByte()))) {
        sum.Append(left, leftBytes);
        sum.Append(right);
    }
    return sum;
}
