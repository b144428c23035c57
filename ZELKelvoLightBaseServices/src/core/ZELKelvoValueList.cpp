#include "core/ZELKelvoValueList.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELRawCollint.h>
#include <ZELPlatform/ZELResult.h>

#include <cstring>

namespace {

// One number's text inside a value list: [begin, begin + length), and the offset of the space
// that ended it (-1 at the end of the text).
struct NumberText {
    const char* begin;
    int length;
    int end;
};

NumberText FindNumberText(const ZELUnicodeString& text, int start) {
    const char* bytes = text.ConvertToChar();
    const int size = text.GetLengthInByte();
    int position = start < 0 ? 0 : start;
    while (position < size && bytes[position] == ' ') {
        ++position;
    }
    const void* space = position < size ? std::memchr(bytes + position, ' ',
                                                      static_cast<std::size_t>(size - position))
                                        : nullptr;
    const int end =
        space != nullptr ? static_cast<int>(static_cast<const char*>(space) - bytes) : -1;
    return {bytes + position, (end < 0 ? size : end) - position, end};
}

// Converts a number's text exactly as the string's own conversion does on that text alone. A
// number never runs across a space, so when the text starts with something other than white
// space the conversion can read straight from the value's own bytes (they end in a zero byte);
// otherwise the scan's skipping of tabs and line breaks could reach past the space into the
// next number, so the text is converted from a copy of its own.
template <typename Number>
void ConvertNumberText(const ZELUnicodeString& text, const NumberText& number, Number& value) {
    const char* format = sizeof(Number) == sizeof(int) ? "%d" : "%le";
    const char* textEnd = text.ConvertToChar() + text.GetLengthInByte();
    const bool startsWithWhiteSpace =
        number.length > 0 && std::strchr("\t\n\v\f\r", number.begin[0]) != nullptr;
    ZELUnicodeString view;
    if (!startsWithWhiteSpace) {
        view.Borrow(number.begin, static_cast<std::size_t>(textEnd - number.begin));
    } else {
        view = ZELUnicodeString(number.begin, static_cast<std::size_t>(number.length));
    }
    view.ConvertToNum(&value, format);
}

} // namespace

long ZELKelvoReadNextNumber(const ZELUnicodeString& text, int start, double& number, int& end) {
    const NumberText found = FindNumberText(text, start);
    ConvertNumberText(text, found, number);
    end = found.end;
    return S_OK;
}

long ZELKelvoReadNumbers(const ZELUnicodeString& text, double* numbers, int count) {
    int start = 0;
    for (int index = 0; index < count; ++index) {
        // The previous number ran to the end of the text: there is no further number, and the
        // rule must not start again at position 0.
        if (start < 0) {
            return E_FAIL;
        }
        const NumberText found = FindNumberText(text, start);
        if (found.length == 0) {
            return E_FAIL;
        }
        numbers[index] = 0.0;
        ConvertNumberText(text, found, numbers[index]);
        start = found.end < 0 ? -1 : found.end + 1;
    }
    return S_OK;
}

// ---- Integer lists, written and read by the same rule -------------------------------------

long ZELKelvoLightGeneratorServices::CreateListOfUnsignedInt(const ZELRawCollint& list,
                                                             ZELUnicodeString& text) {
    ZELUnicodeString number;
    for (int index = 1; index <= list.Size(); ++index) {
        if (number.BuildFromNum(list[index], "%d") == 0 || text.Append(number) == 0 ||
            text.Append(" ", 1) == 0) {
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

long ZELKelvoLightTranslatorServices::TranslateIntegerList(const ZELUnicodeString& text,
                                                           ZELRawCollint& list) {
    // One int serves the whole scan: a number that does not convert appends the previous value
    // again, as the format has always read such lists. An empty last number (trailing spaces,
    // or a text of spaces only) appends nothing.
    int value = 0;
    const int size = text.GetLengthInByte();
    int start = 0;
    while (start < size) {
        const NumberText found = FindNumberText(text, start);
        if (found.length == 0) {
            break;
        }
        ConvertNumberText(text, found, value);
        if (list.Append(value) == 0) {
            return E_OUTOFMEMORY;
        }
        if (found.end < 0) {
            break;
        }
        start = found.end + 1;
    }
    return S_OK;
}
