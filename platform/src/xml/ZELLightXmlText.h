#ifndef ZELLightXmlText_h
#define ZELLightXmlText_h

// Internal: what XML 1.0 accepts as a name and as text, on UTF-8 bytes.

#include <ZELPlatform/ZELUnicodeString.h>

#include "string/ZELUtf8.h"
#include "xml/ZELLightXmlArray.h"

#include <cstddef>
#include <cstdint>

namespace ZELLightXmlText {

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

// The offset of the first byte at or after start (before end) that is below 0x20 or above 0x7F;
// end when there is none. Such bytes are rare in a document, so this goes sixteen bytes at a
// time where it can.
std::size_t SkipPlainBytes(const unsigned char* text, std::size_t start, std::size_t end) noexcept;

// As SkipPlainBytes, but stopping at '&', '!', '?' and ']' too, and passing a line feed with its
// offset pushed onto lineFeeds: indented text has one on every line. Returns the offset of the
// first other byte that needs a look, end when there is none, or the offset of a line feed that
// lineFeeds had no room for. The fifteen bytes after end are read too (a padded buffer), and
// what they hold does not count.
std::size_t SkipPlainBytesAndLineFeeds(const unsigned char* text, std::size_t start,
                                       std::size_t end,
                                       ZELLightXmlArray<std::uint32_t>& lineFeeds) noexcept;

} // namespace ZELLightXmlText

#endif
