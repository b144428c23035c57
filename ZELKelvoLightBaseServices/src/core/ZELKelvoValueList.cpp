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

// Converts a number's text as the string's own conversion does on that text alone, straight
// from the value's bytes.
template <typename Number> void ConvertNumberText(const NumberText& number, Number& value) {
    ZELUnicodeString::ConvertBytesToNum(number.begin, number.begin + number.length, &value);
}

} // namespace

long ZELKelvoReadNextNumber(const ZELUnicodeString& text, int start, double& number, int& end) {
    const NumberText found = FindNumberText(text, start);
    ConvertNumberText(found, number);
    end = found.end;
    return S_OK;
}

long ZELKelvoReadNumbers(const ZELUnicodeString& text, double* numbers, int count,
                         ZELKelvoNumberListReport* report) {
    // The same rule as ZELKelvoReadNextNumber, number after number, read in place.
    const char* bytes = text.ConvertToChar();
    int whole = 0;
    bool more = false;
    const int read = ZELUnicodeString::ConvertBytesToNums(bytes, bytes + text.GetLengthInByte(),
                                                          numbers, count, whole, more);
    if (report != nullptr) {
        report->wholeNumbers = whole;
        report->numbers = read + (more ? 1 : 0);
    }
    return read == count ? S_OK : E_FAIL;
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
        ConvertNumberText(found, value);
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
