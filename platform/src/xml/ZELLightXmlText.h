#ifndef ZELLightXmlText_h
#define ZELLightXmlText_h

// Internal: what XML 1.0 accepts as a name and as text, on UTF-8 bytes.

#include <ZELPlatform/ZELUnicodeString.h>

#include <cstddef>
#include <cstdint>

namespace ZELLightXmlText {

// Decodes the UTF-8 sequence at text[*index] (before end) into codePoint and moves *index past
// it. Returns false for an invalid sequence (overlong, surrogate, beyond U+10FFFF, truncated).
// Inline: the loops that call it keep their index in a register.
inline bool DecodeUtf8(const unsigned char* text, std::size_t end, std::size_t* index,
                       std::uint32_t* codePoint) noexcept {
    std::size_t i = *index;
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

// True for a character that XML 1.0 can carry (tab, line feed, carriage return, U+0020 to
// U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF).
inline bool IsXmlChar(std::uint32_t c) noexcept {
    if (c < 0x20) {
        return c == 0x09 || c == 0x0A || c == 0x0D;
    }
    return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// True when the byteCount bytes at text form an XML name.
bool IsName(const char* text, std::size_t byteCount) noexcept;

// The offset of the first byte that is not valid UTF-8 or not an XML character, or byteCount
// when every character can be carried.
std::size_t FindInvalidText(const char* text, std::size_t byteCount) noexcept;

// True when every character of text can be carried by XML.
inline bool IsText(const ZELUnicodeString& text) noexcept {
    const std::size_t length = static_cast<std::size_t>(text.GetLengthInByte());
    return FindInvalidText(text.ConvertToChar(), length) == length;
}

// The offset of the first byte at or after start (before end) that is below 0x20 or above 0x7F,
// or with markup also '&', '!' or '?'; end when there is none. Such bytes are rare in a
// document, so this goes sixteen bytes at a time where it can.
std::size_t SkipPlainBytes(const unsigned char* text, std::size_t start, std::size_t end,
                           bool markup) noexcept;

} // namespace ZELLightXmlText

#endif
