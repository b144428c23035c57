// Number texts of the framework string: printf- and scanf-style conversions that give what the
// "C" locale gives whatever locale the host process runs in, so that a file written on a
// comma-decimal host still reads "2.5" everywhere.
//
// The formats the library itself uses take a fast path through <charconv>, whose conversions
// are defined to match printf in the "C" locale; any other printf format is checked to hold one
// conversion of the value's type and then handed to snprintf under a "C" locale of its own.
#include <ZELPlatform/ZELUnicodeString.h>

#include "ZELGeneralFormat.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

namespace {

#if defined(_WIN32)
using CLocaleHandle = _locale_t;
#else
using CLocaleHandle = locale_t;
#endif

// A "C" locale object made once (thread-safe static initialisation) and kept for the process.
CLocaleHandle CLocale() {
#if defined(_WIN32)
    static const CLocaleHandle locale = _create_locale(LC_ALL, "C");
#else
    static const CLocaleHandle locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
#endif
    return locale;
}

// snprintf in the "C" locale: the length of the full text, or a negative value on failure.
// The format has been checked to hold one conversion of the argument's type.
template <typename T>
int PrintInCLocale(char* buffer, std::size_t size, const char* format, T value) {
    const CLocaleHandle locale = CLocale();
    if (!locale) {
        return -1;
    }
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
#if defined(_WIN32)
    const int length = _scprintf_l(format, locale, value);
    if (length >= 0 && static_cast<std::size_t>(length) < size) {
        _snprintf_s_l(buffer, size, _TRUNCATE, format, locale, value);
    }
#else
    // uselocale changes the calling thread's locale only, so other threads are not disturbed.
    const locale_t previous = uselocale(locale);
    const int length = std::snprintf(buffer, size, format, value);
    uselocale(previous);
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return length;
}

// strtod in the "C" locale over [begin, end), for the rare texts that from_chars refuses as out
// of range; it gives the value scanf gives there (an infinity, a denormal or zero).
bool StrtodInCLocale(const char* begin, const char* end, double& value) {
    const CLocaleHandle locale = CLocale();
    if (!locale) {
        return false;
    }
    const auto length = static_cast<std::size_t>(end - begin);
    char local[128];
    char* text = length < sizeof local ? local : static_cast<char*>(std::malloc(length + 1));
    if (text == nullptr) {
        return false;
    }
    std::memcpy(text, begin, length);
    text[length] = '\0';
#if defined(_WIN32)
    value = _strtod_l(text, nullptr, locale);
#else
    value = strtod_l(text, nullptr, locale);
#endif
    if (text != local) {
        std::free(text);
    }
    return true;
}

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

enum class ValueKind { Integer, Floating };

// The conversion character of a printf format that holds exactly one conversion of the kind
// (%% apart) with flags, width and precision given as digits; 0 when the format holds none,
// several, a '*' or positional argument, or a conversion or length modifier that does not fit.
char FindPrintfConversion(const char* format, ValueKind kind) {
    char found = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        if (found != 0) {
            return 0;
        }
        // The flags of ISO C; the grouping flag ' groups nothing in the "C" locale anyway.
        while (IsOneOf(*p, "-+ #0")) {
            ++p;
        }
        int number = 0;
        if (!ReadFieldNumber(p, number)) {
            return 0;
        }
        if (*p == '.') {
            ++p;
            if (!ReadFieldNumber(p, number)) {
                return 0;
            }
        }
        if (kind == ValueKind::Integer) {
            // h and hh narrow the promoted int as printf does; wider modifiers do not fit.
            for (int narrowing = 0; narrowing < 2 && *p == 'h'; ++narrowing) {
                ++p;
            }
            if (!IsOneOf(*p, "diouxX")) {
                return 0;
            }
        } else {
            if (*p == 'l') {
                ++p;
            }
            if (!IsOneOf(*p, "fFeEgGaA")) {
                return 0;
            }
        }
        found = *p;
    }
    return found;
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
    if (end - p >= 2 && p[0] == '0' && LowerAscii(p[1]) == 'x') {
        // from_chars takes hexadecimal digits without their prefix; a prefix without digits
        // is no number.
        const char* const digits = p + 2;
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
    if (read.ec == std::errc::result_out_of_range && !StrtodInCLocale(body, read.ptr, value)) {
        return false;
    }
    if (std::isinf(value) && read.ptr == body + 3 && IsCutInfinity(read.ptr, end)) {
        return false;
    }
    number = negative ? -value : value;
    return true;
}

} // namespace

int ZELUnicodeString::BuildFromNum(int value, const char* format) {
    if (format == nullptr) {
        Release();
        return 0;
    }
    if (format[0] == '%' && (format[1] == 'd' || format[1] == 'i') && format[2] == '\0') {
        char digits[16];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
        return AssignBytes(digits, static_cast<std::size_t>(written.ptr - digits));
    }
    const char conversion = FindPrintfConversion(format, ValueKind::Integer);
    if (conversion == 0) {
        Release();
        return 0;
    }
    if (conversion == 'd' || conversion == 'i') {
        return BuildFromPrintf(format, value);
    }
    return BuildFromPrintf(format, static_cast<unsigned int>(value));
}

int ZELUnicodeString::BuildFromNum(unsigned int value, const char* format) {
    if (format == nullptr) {
        Release();
        return 0;
    }
    if (format[0] == '%' && format[1] == 'u' && format[2] == '\0') {
        char digits[16];
        const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
        return AssignBytes(digits, static_cast<std::size_t>(written.ptr - digits));
    }
    const char conversion = FindPrintfConversion(format, ValueKind::Integer);
    if (conversion == 0) {
        Release();
        return 0;
    }
    if (conversion == 'd' || conversion == 'i') {
        // As printf reads the bits of an unsigned argument given for %d.
        return BuildFromPrintf(format, static_cast<int>(value));
    }
    return BuildFromPrintf(format, value);
}

int ZELUnicodeString::BuildFromNum(double value, const char* format) {
    if (format == nullptr) {
        Release();
        return 0;
    }
    int precision = 0;
    std::chars_format style = std::chars_format::general;
    if (ParseFastFloatFormat(format, precision, style)) {
        if (style == std::chars_format::general && precision <= ZELGeneralFormat::kMaxPrecision) {
            // printf takes a precision of 0 for 1.
            char text[32];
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
    if (FindPrintfConversion(format, ValueKind::Floating) == 0) {
        Release();
        return 0;
    }
    return BuildFromPrintf(format, value);
}

template <typename T> int ZELUnicodeString::BuildFromPrintf(const char* format, T value) {
    char local[256];
    const int length = PrintInCLocale(local, sizeof local, format, value);
    if (length < 0 || static_cast<std::size_t>(length) > kMaxByteCount) {
        Release();
        return 0;
    }
    const auto byteCount = static_cast<std::size_t>(length);
    if (byteCount < sizeof local) {
        return AssignBytes(local, byteCount);
    }
    auto* block = static_cast<char*>(std::malloc(byteCount + 1));
    if (block == nullptr) {
        return 0;
    }
    PrintInCLocale(block, byteCount + 1, format, value);
    return AdoptBlock(format, block, byteCount);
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
    const char* const start = p;
    if (p < end && (*p == '+' || *p == '-')) {
        ++p;
    }
    if (p == end || !IsDigit(*p)) {
        return 0;
    }
    // from_chars takes a minus sign but no plus sign.
    int value = 0;
    const std::from_chars_result read = std::from_chars(*start == '+' ? p : start, end, value);
    if (read.ec != std::errc()) {
        return 0; // out of range of int: not read
    }
    *target = value;
    return 1;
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
    double value = 0;
    if (!ReadDouble(p, end, value)) {
        return 0;
    }
    *target = value;
    return 1;
}
