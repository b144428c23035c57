#ifndef ZELUtf8_h
#define ZELUtf8_h

// Character stepping over UTF-8 bytes, strict decoding and UTF-8 encoding of code points.
//
// Decode is the one strict UTF-8 decoder of the libraries: call it wherever bytes must be
// proved to be UTF-8 (XML text, zip entry names, names from the system):
//     std::size_t i = 0; std::uint32_t c;
//     while (i < size) { if (!ZELUtf8::Decode(bytes, size, &i, &c)) { /* not UTF-8 at i */ } }
//
// The stepping functions below are lenient instead:
// A character is a lead byte with the continuation bytes it announces, as far as they are
// present; any other byte (a stray continuation byte, an invalid lead) is a character of its
// own. Every operation of the string steps the same way, so positions stay consistent even on
// text that is not valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ZELUtf8 {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

inline bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

// The bytes of the character at p (at least 1, never past end).
inline std::size_t CharSize(const char* p, const char* end) {
    const auto lead = static_cast<unsigned char>(*p);
    if (lead < 0xC0u || lead >= 0xF8u) {
        return 1;
    }
    const std::size_t announced = lead >= 0xF0u ? 4 : lead >= 0xE0u ? 3 : 2;
    std::size_t size = 1;
    while (size < announced && p + size < end &&
           IsContinuation(static_cast<unsigned char>(p[size]))) {
        ++size;
    }
    return size;
}

// True when the 8 bytes at p are all ASCII.
inline bool IsAsciiWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & kHighBits) == 0;
}

// The number of characters in [begin, end).
inline std::size_t CountChars(const char* begin, const char* end) {
    std::size_t count = 0;
    const char* p = begin;
    while (p < end) {
        if (end - p >= 8 && IsAsciiWord(p)) {
            p += 8;
            count += 8;
        } else {
            p += CharSize(p, end);
            ++count;
        }
    }
    return count;
}

// The position count characters after begin, or end when there are fewer.
inline const char* SkipChars(const char* begin, const char* end, std::size_t count) {
    const char* p = begin;
    while (count > 0 && p < end) {
        if (count >= 8 && end - p >= 8 && IsAsciiWord(p)) {
            p += 8;
            count -= 8;
        } else {
            p += CharSize(p, end);
            --count;
        }
    }
    return p;
}

// True when a character starts at p of the text [begin, end) (or p is end). Only a continuation
// byte can lie inside a character: it does when a lead byte at most three bytes before it,
// with only continuation bytes between, announces a sequence that reaches it.
inline bool IsCharStart(const char* begin, const char* p, const char* end) {
    if (p == end || !IsContinuation(static_cast<unsigned char>(*p))) {
        return true;
    }
    const auto before = static_cast<std::size_t>(p - begin);
    for (std::size_t back = 1; back <= 3 && back <= before; ++back) {
        const auto byte = static_cast<unsigned char>(p[-static_cast<std::ptrdiff_t>(back)]);
        if (!IsContinuation(byte)) {
            return CharSize(p - back, end) <= back;
        }
    }
    return true;
}

// Decodes the UTF-8 sequence at text[*index] (before end) into *codePoint and moves *index past
// it. Returns false, leaving both alone, for an invalid sequence: a stray continuation byte, an
// overlong form, a surrogate, a value beyond U+10FFFF or a sequence cut by end. Inline: the
// loops that call it keep their index in a register.
inline bool Decode(const unsigned char* text, std::size_t end, std::size_t* index,
                   std::uint32_t* codePoint) noexcept {
    const std::size_t i = *index;
    const std::uint32_t lead = text[i];
    if (lead < 0x80) {
        *codePoint = lead;
        *index = i + 1;
        return true;
    }
    std::size_t length;
    std::uint32_t c;
    std::uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (end - i < length) {
        return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint32_t next = text[i + k];
        if ((next & 0xC0) != 0x80) {
            return false;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return false;
    }
    *codePoint = c;
    *index = i + length;
    return true;
}

constexpr char32_t kReplacement = 0xFFFD;

// The code point itself when it is a Unicode scalar value, else U+FFFD.
inline char32_t ValidCodePoint(char32_t codePoint) {
    return codePoint > 0x10FFFFu || (codePoint >= 0xD800u && codePoint <= 0xDFFFu) ? kReplacement
                                                                                   : codePoint;
}

// The UTF-8 bytes of a scalar value.
inline std::size_t EncodedSize(char32_t codePoint) {
    return codePoint < 0x80u ? 1 : codePoint < 0x800u ? 2 : codePoint < 0x10000u ? 3 : 4;
}

// Writes the UTF-8 bytes of a scalar value at out; returns the position after them.
inline char* Encode(char32_t codePoint, char* out) {
    if (codePoint < 0x80u) {
        *out++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800u) {
        *out++ = static_cast<char>(0xC0u | (codePoint >> 6));
        *out++ = static_cast<char>(0x80u | (codePoint & 0x3Fu));
    } else if (codePoint < 0x10000u) {
        *out++ = static_cast<char>(0xE0u | (codePoint >> 12));
        *out++ = static_cast<char>(0x80u | ((codePoint >> 6) & 0x3Fu));
        *out++ = static_cast<char>(0x80u | (codePoint & 0x3Fu));
    } else {
        *out++ = static_cast<char>(0xF0u | (codePoint >> 18));
        *out++ = static_cast<char>(0x80u | ((codePoint >> 12) & 0x3Fu));
        *out++ = static_cast<char>(0x80u | ((codePoint >> 6) & 0x3Fu));
        *out++ = static_cast<char>(0x80u | (codePoint & 0x3Fu));
    }
    return out;
}

// The code point of the UTF-16 sequence at units[i], moving i past it: a surrogate pair is
// joined, a lone surrogate gives U+FFFD.
template <typename Unit> char32_t NextUtf16(const Unit* units, std::size_t count, std::size_t& i) {
    const auto first = static_cast<char32_t>(static_cast<std::uint16_t>(units[i++]));
    if (first < 0xD800u || first > 0xDFFFu) {
        return first;
    }
    if (first <= 0xDBFFu && i < count) {
        const auto second = static_cast<char32_t>(static_cast<std::uint16_t>(units[i]));
        if (second >= 0xDC00u && second <= 0xDFFFu) {
            ++i;
            return 0x10000u + ((first - 0xD800u) << 10) + (second - 0xDC00u);
        }
    }
    return kReplacement;
}

// The code point of the UTF-32 unit at units[i], moving i past it; invalid ones give U+FFFD.
template <typename Unit>
char32_t NextUtf32(const Unit* units, std::size_t /*count*/, std::size_t& i) {
    return ValidCodePoint(static_cast<char32_t>(units[i++]));
}

} // namespace ZELUtf8

#endif
