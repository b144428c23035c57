#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUserName.h>

#include "string/ZELUtf8.h"
#include "system/ZELUserNameText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The buffer of a name: the longest name and its terminating zero.
constexpr int UserNameBufferLength = ZELUserNameMaxLength + 1;

// Converts a zero-terminated UTF-8 text into a zero-terminated UTF-16 buffer of
// UserNameBufferLength characters. False when the text is invalid or does not fit.
bool Utf8ToUserNameBuffer(const char* text, char16_t (&buffer)[UserNameBufferLength]) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    int used = 0;
    for (std::size_t at = 0; at < size;) {
        std::uint32_t codePoint = 0;
        if (!ZELUtf8::Decode(bytes, size, &at, &codePoint)) {
            return false;
        }
        const int units = codePoint >= 0x10000 ? 2 : 1;
        if (used + units > ZELUserNameMaxLength) {
            return false;
        }
        if (units == 2) {
            const std::uint32_t offset = codePoint - 0x10000;
            buffer[used++] = static_cast<char16_t>(0xD800 + (offset >> 10));
            buffer[used++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            buffer[used++] = static_cast<char16_t>(codePoint);
        }
    }
    buffer[used] = 0;
    return true;
}

} // namespace

long ZELBuildUserNameFromUtf8(const char* text, ZELUnicodeString& name) {
    char16_t buffer[UserNameBufferLength];
    if (text == nullptr || !Utf8ToUserNameBuffer(text, buffer)) {
        return E_FAIL;
    }
    return ZELDeliverUserName(buffer, name);
}
