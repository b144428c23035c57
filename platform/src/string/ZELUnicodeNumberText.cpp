// Number texts of the framework string: printf- and scanf-style conversions that give what the
// "C" locale gives whatever locale the host process runs in, so that a file written on a
// comma-decimal host still reads "2.5" everywhere.
//
// The formats the library itself uses take a fast path through <charconv>, whose conversions
// are defined to match printf in the "C" locale; every other printf format goes to the
// library's own printf. Neither asks the C library, whose printf and strtod differ from one
// platform to the next, so a number has the same text everywhere.
#include <ZELPlatform/ZELUnicodeString.h>

#include "ZELGeneralFormat.h"
#include "ZELPrintfFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// White space as isspace gives it in the "C" locale.
bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsOneOf(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Reads the decimal number of a width or precision; false when it does not fit an int.
bool ReadFieldNumber(const char*& p, int& number) {
    long long value = 0;
    for (; IsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        if (value > 0x7FFFFFFF) {
            return false;
        }
    }
    number = static_cast<int>(value);
    return true;
}

// The precision and conversion of a plain "%g", "%.Ng", "%e", "%.Nf" ... (also with l); false
// for every other format.
bool ParseFastFloatFormat(const char* format, int& precision, std::chars_format& style) {
    const char* p = format;
    if (*p++ != '%') {
        return false;
    }
    precision = 6;
    if (*p == '.') {
        ++p;
        precision = 0;
        for (; IsDigit(*p); ++p) {
            precision = precision * 10 + (*p - '0');
            if (precision > 200) {
                return false;
            }
        }
    }
    if (*p == 'l') {
        ++p;
    }
    switch (*p) {
    case 'g':
        style = std::chars_format::general;
        break;
    case 'e':
        style = std::chars_format::scientific;
        break;
    case 'f':
        style = std::chars_format::fixed;
        break;
    default:
        return false;
    }
    return p[1] == '\0';
}

// Reads the width of a scanf conversion "%[width]" up to its conversion character; 0 = none.
// False when the format does not start with a conversion.
bool ReadScanWidth(const char*& p, std::size_t& width) {
    while (IsSpace(*p)) {
        ++p;
    }
    if (*p++ != '%') {
        return false;
    }
    int number = 0;
    if (!ReadFieldNumber(p, number)) {
        return false;
    }
    width = static_cast<std::size_t>(number);
    return true;
}

// True when only white space follows.
bool IsFormatEnd(const char* p) {
    while (IsSpace(*p)) {
        ++p;
    }
    return *p == '\0';
}

// The field of a scanf conversion: white space skipped, then at most width characters.
void ScanField(const char*& p, const char*& end, std::size_t width) {
    while (p < end && IsSpace(*p)) {
        ++p;
    }
    if (width > 0 && static_cast<std::size_t>(end - p) > width) {
        end = p + width;
    }
}

// True when "inf" at p is followed by a part of "inity" that stops short: scanf takes the
// longest start of "infinity" and fails on it.
bool IsCutInfinity(const char* p, const char* end) {
    static const char kRest[] = "inity";
    std::size_t matched = 0;
    while (matched < 5 && p + matched < end && LowerAscii(p[matched]) == kRest[matched]) {
        ++matched;
    }
    return matched > 0 && matched < 5;
}

// Whether a number text that from_chars found beyond the range of double lies above it (it
// then reads as an infinity) rather than below (zero): the sign of its order of magnitude,
// which is at least 309 decimal places away from 0 either way. [p, end) holds the digits, point
// and exponent that from_chars read; hex texts count in binary places.
bool IsAboveRange(const char* p, const char* end, bool hex) {
    const long long placesPerDigit = hex ? 4 : 1;
    const char exponentMark = hex ? 'p' : 'e';
    constexpr long long kSaturated = 1LL << 40;
    long long magnitude = 0;
    bool significant = false;
    bool fraction = false;
    for (; p < end && LowerAscii(*p) != exponentMark; ++p) {
        if (*p == '.') {
            fraction = true;
        } else if (*p != '0' || significant) {
            significant = true;
            if (!fraction) {
                magnitude = std::min(magnitude + placesPerDigit, kSaturated);
            }
        } else if (fraction) {
            magnitude = std::max(magnitude - placesPerDigit, -kSaturated);
        }
    }
    long long exponent = 0;
    if (p < end) {
        ++p;
        const bool negative = *p == '-';
        p += (*p == '-' || *p == '+') ? 1 : 0;
        for (; p < end && IsDigit(*p); ++p) {
            exponent = std::min(exponent * 10 + (*p - '0'), kSaturated);
        }
        exponent = negative ? -exponent : exponent;
    }
    return magnitude + exponent > 0;
}

// Reads a double as scanf's %le does in the "C" locale from [p, end) (the field); false when
// there is no number.
bool ReadDouble(const char* p, const char* end, double& number) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-') {
        return false;
    }
    const char* const body = p;
    double value = 0;
    std::from_chars_result read{};
    const bool hex = end - p >= 2 && p[0] == '0' && LowerAscii(p[1]) == 'x';
    const char* const digits = hex ? p + 2 : p;
    if (hex) {
        // from_chars takes hexadecimal digits without their prefix; a prefix without digits
        // is no number.
        const bool hasDigit =
            digits < end &&
            (IsHexDigit(*digits) || (*digits == '.' && digits + 1 < end && IsHexDigit(digits[1])));
        if (!hasDigit) {
            return false;
        }
        read = std::from_chars(digits, end, value, std::chars_format::hex);
    } else {
        read = std::from_chars(p, end, value, std::chars_format::general);
    }
    if (read.ec == std::errc::invalid_argument) {
        return false;
    }
    if (read.ec == std::errc::result_out_of_range) {
        value = IsAboveRange(digits, read.ptr, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    if (std::isinf(value) && read.ptr == body + 3 && IsCutInfinity(read.ptr, end)) {
        return false;
    }
    number = negative ? -value : value;
    return true;
}

// Reads an int as scanf's %d does from [p, end) (the field); false when there is no number or
// it does not fit an int (scanf leaves that undefined).
bool ReadInt(const char* p, const char* end, int& number) {
    const char* const start = p;
    if (p < end && (*p == '+' || *p == '-')) {
        ++p;
    }
    if (p == end || !IsDigit(*p)) {
        return false;
    }
    // from_chars takes a minus sign but no plus sign.
    int value = 0;
    const std::from_chars_result read = std::from_chars(*start == '+' ? p : start, end, value);
    if (read.ec != std::errc()) {
        return false;
    }
    number = value;
    return true;
}

} // namespace

int ZELUnicodeString::StoreFormatted(ZELPrintfFormat::Outcome outcome,
                                     ZELPrintfFormat::Output& output) {
    if (outcome == ZELPrintfFormat::Outcome::NoMemory) {
        return 0;
    }
    if (outcome != ZELPrintfFormat::Outcome::Written) {
        Release();
        return 0;
    }
    const std::size_t byteCount = output.Size();
    if (byteCount < ZELPrintfFormat::Output::kLocalSize) {
        return AssignBytes(output.Data(), byteCount);
    }
    // The block becomes the string's own (AdoptBlock looks at its source only for null).
    char* const block = output.TakeBlock();
    return AdoptBlock(block, block, byteCount);
}

int ZELUnicodeString::BuildFromNum(int value, const char* format) {
    if (format != nullptr && format[0] == '%' && (format[1] == 'd' || format[1] == 'i') &&
        format[2] == '\0') {
        char digits[16];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
        return AssignBytes(digits, static_cast<std::size_t>(written.ptr - digits));
    }
    ZELPrintfFormat::Output output(kMaxByteCount);
    return StoreFormatted(ZELPrintfFormat::FormatInteger(format, value, output), output);
}

int ZELUnicodeString::BuildFromNum(unsigned int value, const char* format) {
    if (format != nullptr && format[0] == '%' && format[1] == 'u' && format[2] == '\0') {
        char digits[16];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
        return AssignBytes(digits, static_cast<std::size_t>(written.ptr - digits));
    }
    ZELPrintfFormat::Output output(kMaxByteCount);
    return StoreFormatted(ZELPrintfFormat::FormatInteger(format, value, output), output);
}

int ZELUnicodeString::BuildFromNum(double value, const char* format) {
    int precision = 0;
    std::chars_format style = std::chars_format::general;
    if (format != nullptr && ParseFastFloatFormat(format, precision, style)) {
        if (style == std::chars_format::general && precision <= ZELGeneralFormat::kMaxPrecision) {
            // printf takes a precision of 0 for 1.
            char text[ZELGeneralFormat::kOutputSize];
            const char* const end =
                ZELGeneralFormat::FormatGeneral(value, precision == 0 ? 1 : precision, text);
            if (end != nullptr) {
                return AssignBytes(text, static_cast<std::size_t>(end - text));
            }
        }
        // Room for the widest fixed form: 309 integer digits, a point, 200 decimals and a sign.
        char text[520];
        const std::to_chars_result written =
            std::to_chars(text, text + sizeof text, value, style, precision);
        if (written.ec == std::errc()) {
            return AssignBytes(text, static_cast<std::size_t>(written.ptr - text));
        }
    }
    ZELPrintfFormat::Output output(kMaxByteCount);
    return StoreFormatted(ZELPrintfFormat::FormatFloating(format, value, output), output);
}

int ZELUnicodeString::ConvertToNum(int* target, const char* format) const {
    std::size_t width = 0;
    const char* f = format;
    if (target == nullptr || format == nullptr || !ReadScanWidth(f, width) || *f != 'd' ||
        !IsFormatEnd(f + 1)) {
        return 0;
    }
    const char* p = data_;
    const char* end = data_ + size_;
    ScanField(p, end, width);
    return ReadInt(p, end, *target) ? 1 : 0;
}

int ZELUnicodeString::ConvertToNum(double* target, const char* format) const {
    if (target == nullptr || format == nullptr) {
        return 0;
    }
    std::size_t width = 0;
    const bool isPlainLe =
        format[0] == '%' && format[1] == 'l' && format[2] == 'e' && format[3] == '\0';
    const char* f = format;
    if (!isPlainLe && (!ReadScanWidth(f, width) || *f != 'l' || !IsOneOf(f[1], "eEfFgGaA") ||
                       !IsFormatEnd(f + 2))) {
        return 0;
    }
    const char* p = data_;
    const char* end = data_ + size_;
    ScanField(p, end, width);
    return ReadDouble(p, end, *target) ? 1 : 0;
}

int ZELUnicodeString::ConvertBytesToNum(const char* begin, const char* end, int* target) noexcept {
    if (begin == nullptr || end < begin || target == nullptr) {
        return 0;
    }
    ScanField(begin, end, 0);
    return ReadInt(begin, end, *target) ? 1 : 0;
}

int ZELUnicodeString::ConvertBytesToNumInFull(const char* begin, const char* end,
                                              double* target) noexcept {
    if (begin == nullptr || end < begin || target == nullptr) {
        return 0;
    }
    ScanField(begin, end, 0);
    return ReadDouble(begin, end, *target) ? 1 : 0;
}

int ZELUnicodeString::ConvertBytesToNums(const char* begin, const char* end, double* targets,
                                         int count) noexcept {
    int wholeCount = 0;
    bool more = false;
    return ConvertBytesToNums(begin, end, targets, count, wholeCount, more);
}

int ZELUnicodeString::ConvertBytesToNums(const char* begin, const char* end, double* targets,
                                         int count, int& wholeCount, bool& more) noexcept {
    wholeCount = 0;
    more = false;
    if (begin == nullptr || end < begin || targets == nullptr) {
        return 0;
    }
    const char* p = begin;
    int whole = 0;
    int index = 0;
    for (; index < count; ++index) {
        while (p < end && *p == ' ') {
            ++p;
        }
        if (p == end) {
            break;
        }
        // A short decimal number that ends at a space (a bare "1." among them) is what the whole
        // rule reads from its text alone; so is a longer one that from_chars reads up to a space
        // and that ends in a digit. Anything else is read by that rule: a hexadecimal one
        // (from_chars stops at its 'x'), one that ends in a letter (inf, nan) or a longer one
        // that ends in a point.
        const char* const stop = ReadExactDecimal(p, end, targets[index]);
        if (stop != nullptr && (stop == end || *stop == ' ')) {
            p = stop;
            ++whole;
            continue;
        }
        const std::from_chars_result read =
            std::from_chars(p, end, targets[index], std::chars_format::general);
        if (read.ec == std::errc() && IsDigit(read.ptr[-1]) &&
            (read.ptr == end || *read.ptr == ' ')) {
            p = read.ptr;
            ++whole;
            continue;
        }
        const void* space = std::memchr(p, ' ', static_cast<std::size_t>(end - p));
        const char* const after = space != nullptr ? static_cast<const char*>(space) : end;
        targets[index] = 0.0;
        ConvertBytesToNum(p, after, &targets[index]);
        p = after;
    }
    while (p < end && *p == ' ') {
        ++p;
    }
    wholeCount = whole;
    more = p != end;
    return index;
}
