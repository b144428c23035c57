// A printf of the library's own: <charconv> writes the digits (its conversions are defined to
// give printf's digits in the "C" locale) and this unit lays out sign, prefix, padding and the
// literal text around them as C99 describes, so that no platform's printf, with its own
// exponent widths, NaN signs, length modifiers and locale, is ever asked.
#include "ZELPrintfFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ZELPrintfFormat {

Output::~Output() {
    std::free(block_);
}

char* Output::TakeBlock() noexcept {
    char* const block = block_;
    block_ = nullptr;
    size_ = 0;
    return block;
}

char* Output::Prepare(std::size_t byteCount, Outcome& outcome) noexcept {
    if (byteCount > limit_) {
        outcome = Outcome::TooLong;
        return nullptr;
    }
    std::free(block_);
    block_ = nullptr;
    if (byteCount >= kLocalSize) {
        block_ = static_cast<char*>(std::malloc(byteCount + 1));
        if (block_ == nullptr) {
            outcome = Outcome::NoMemory;
            return nullptr;
        }
    }
    size_ = byteCount;
    return block_ != nullptr ? block_ : local_;
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsOneOf(char c, const char* set) {
    return c != '\0' && std::strchr(set, c) != nullptr;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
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

// The one conversion of a format and where it lies in it.
struct Conversion {
    const char* begin = nullptr; // its '%'
    const char* end = nullptr;   // just after its conversion character
    bool left = false;           // '-'
    bool plus = false;           // '+'
    bool space = false;          // ' '
    bool alternate = false;      // '#'
    bool zero = false;           // '0'
    int width = 0;
    int precision = -1; // -1: none given
    int bits = 32;      // integers: the width of the type the length modifier names
    char type = 0;
};

enum class Kind { Integer, Floating };

// Finds the one conversion of the kind in format (%% apart); false when there is none, more
// than one, a '*' or positional argument, or a conversion or length modifier that does not fit.
bool FindConversion(const char* format, Kind kind, Conversion& conversion) {
    bool found = false;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            continue;
        }
        const char* const begin = p++;
        if (*p == '%') {
            continue;
        }
        if (found) {
            return false;
        }
        Conversion c;
        c.begin = begin;
        // The flags of ISO C; the grouping flag ' is no part of them.
        for (; IsOneOf(*p, "-+ #0"); ++p) {
            c.left |= *p == '-';
            c.plus |= *p == '+';
            c.space |= *p == ' ';
            c.alternate |= *p == '#';
            c.zero |= *p == '0';
        }
        if (!ReadFieldNumber(p, c.width)) {
            return false;
        }
        if (*p == '.') {
            ++p;
            if (!ReadFieldNumber(p, c.precision)) {
                return false;
            }
        }
        if (kind == Kind::Integer) {
            if (*p == 'h') {
                const bool twice = p[1] == 'h';
                c.bits = twice ? 8 : 16;
                p += twice ? 2 : 1;
            } else if (*p == 'l') {
                c.bits = 64;
                p += p[1] == 'l' ? 2 : 1;
            }
            if (!IsOneOf(*p, "diouxX")) {
                return false;
            }
        } else {
            if (*p == 'l') {
                ++p; // l has no effect on a floating conversion
            }
            if (!IsOneOf(*p, "fFeEgGaA")) {
                return false;
            }
        }
        c.type = *p;
        c.end = p + 1;
        conversion = c;
        found = true;
    }
    return found;
}

// The parts of a converted field, laid out as sign, prefix, zeros, digits within the width.
struct Field {
    char sign = 0; // '-', '+', ' ' or none
    const char* prefix = "";
    std::size_t zeros = 0; // leading zeros that an integer's precision asks for
    const char* digits = "";
    std::size_t digitCount = 0;
    bool zeroPadded = false; // the width is filled with zeros after sign and prefix
};

// The bytes of literal text in [begin, end), where "%%" stands for one '%'.
std::size_t LiteralLength(const char* begin, const char* end) {
    std::size_t length = 0;
    for (const char* p = begin; p < end; ++p, ++length) {
        p += *p == '%' ? 1 : 0;
    }
    return length;
}

char* CopyLiteral(const char* begin, const char* end, char* out) {
    for (const char* p = begin; p < end; ++p) {
        p += *p == '%' ? 1 : 0;
        *out++ = *p;
    }
    return out;
}

char* Fill(char* out, char c, std::size_t count) {
    std::memset(out, c, count);
    return out + count;
}

Outcome Emit(const char* format, const Conversion& c, const Field& field, Output& output) {
    const char* const formatEnd = c.end + std::strlen(c.end);
    const std::size_t prefixLength = std::strlen(field.prefix);
    const std::size_t content =
        (field.sign != 0 ? 1 : 0) + prefixLength + field.zeros + field.digitCount;
    const std::size_t width = static_cast<std::size_t>(c.width);
    const std::size_t padding = width > content ? width - content : 0;
    const std::size_t total =
        LiteralLength(format, c.begin) + content + padding + LiteralLength(c.end, formatEnd);
    Outcome outcome = Outcome::Written;
    char* out = output.Prepare(total, outcome);
    if (out == nullptr) {
        return outcome;
    }
    out = CopyLiteral(format, c.begin, out);
    const bool spacesFirst = !c.left && !field.zeroPadded;
    if (spacesFirst) {
        out = Fill(out, ' ', padding);
    }
    if (field.sign != 0) {
        *out++ = field.sign;
    }
    std::memcpy(out, field.prefix, prefixLength);
    out += prefixLength;
    if (!c.left && field.zeroPadded) {
        out = Fill(out, '0', padding);
    }
    out = Fill(out, '0', field.zeros);
    std::memcpy(out, field.digits, field.digitCount);
    out += field.digitCount;
    if (c.left) {
        out = Fill(out, ' ', padding);
    }
    out = CopyLiteral(c.end, formatEnd, out);
    *out = '\0';
    return Outcome::Written;
}

// The sign of a signed conversion: '-' for a negative value, else what the flags ask for.
char SignOf(bool negative, const Conversion& c) {
    return negative ? '-' : c.plus ? '+' : c.space ? ' ' : 0;
}

// Inserts c before at, moving [at, end) one place on; end grows by one.
void InsertBefore(char* at, char*& end, char c) {
    std::memmove(at + 1, at, static_cast<std::size_t>(end - at));
    *at = c;
    ++end;
}

// %g: the value rounded to precision significant digits, in exponent form when its exponent
// is below -4 or not below the precision, else in fixed form; without '#' the trailing zeros
// of the fraction (and a bare point) go.
char* WriteGeneral(char* begin, char* limit, double magnitude, int precision, bool alternate) {
    std::to_chars_result written =
        std::to_chars(begin, limit, magnitude, std::chars_format::scientific, precision - 1);
    char* end = written.ptr;
    const char* const mark = std::find(begin, end, 'e');
    int exponent = 0;
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), end, exponent);
    if (exponent >= -4 && exponent < precision) {
        written = std::to_chars(begin, limit, magnitude, std::chars_format::fixed,
                                precision - 1 - exponent);
        end = written.ptr;
    }
    char* const mantissaEnd = std::find(begin, end, 'e');
    const bool hasPoint = std::find(begin, mantissaEnd, '.') != mantissaEnd;
    if (alternate) {
        if (!hasPoint) {
            InsertBefore(mantissaEnd, end, '.');
        }
        return end;
    }
    if (!hasPoint) {
        return end;
    }
    char* kept = mantissaEnd;
    while (kept[-1] == '0') {
        --kept;
    }
    if (kept[-1] == '.') {
        --kept;
    }
    const auto exponentLength = static_cast<std::size_t>(end - mantissaEnd);
    std::memmove(kept, mantissaEnd, exponentLength);
    return kept + exponentLength;
}

// A buffer for the digits of a floating conversion: on the stack when small.
class DigitBuffer {
public:
    explicit DigitBuffer(std::size_t size) noexcept
        : block_(size > sizeof local_ ? static_cast<char*>(std::malloc(size)) : nullptr),
          size_(size) {}
    ~DigitBuffer() { std::free(block_); }
    DigitBuffer(const DigitBuffer&) = delete;
    DigitBuffer& operator=(const DigitBuffer&) = delete;

    // The buffer, or null when memory could not be had.
    char* Begin() noexcept { return size_ > sizeof local_ ? block_ : local_; }
    char* End() noexcept { return Begin() + size_; }

private:
    char local_[512];
    char* block_;
    std::size_t size_;
};

// With a precision beyond every double's exact decimal digits (767 significant digits at
// most), a %g without '#' writes the same text as with this precision.
constexpr int kWidestGeneralPrecision = 800;

// Room for a floating conversion's digits: 309 integer digits, point, precision digits and an
// exponent, plus two places that a '#' may insert.
std::size_t DigitRoom(int precision) {
    return static_cast<std::size_t>(precision) + 340;
}

} // namespace

Outcome FormatInteger(const char* format, std::int64_t argument, Output& output) noexcept {
    Conversion c;
    if (format == nullptr || !FindConversion(format, Kind::Integer, c)) {
        return Outcome::NotAFormat;
    }
    const auto bits = static_cast<std::uint64_t>(argument);
    Field field;
    std::uint64_t magnitude = 0;
    if (c.type == 'd' || c.type == 'i') {
        std::int64_t value = 0;
        switch (c.bits) {
        case 8:
            value = static_cast<std::int8_t>(static_cast<std::uint8_t>(bits));
            break;
        case 16:
            value = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits));
            break;
        case 32:
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
            break;
        default:
            value = static_cast<std::int64_t>(bits);
            break;
        }
        field.sign = SignOf(value < 0, c);
        magnitude =
            value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    } else {
        magnitude = c.bits == 64 ? bits : bits & ((std::uint64_t{1} << c.bits) - 1);
    }
    const int base = c.type == 'o' ? 8 : (c.type == 'x' || c.type == 'X') ? 16 : 10;
    char digits[24];
    char* digitsEnd = digits;
    // A precision of 0 writes no digit for the value 0.
    if (magnitude != 0 || c.precision != 0) {
        digitsEnd = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
    }
    if (c.type == 'X') {
        std::transform(digits, digitsEnd, digits, UpperAscii);
    }
    field.digits = digits;
    field.digitCount = static_cast<std::size_t>(digitsEnd - digits);
    const auto precision = static_cast<std::size_t>(c.precision < 0 ? 1 : c.precision);
    field.zeros = precision > field.digitCount ? precision - field.digitCount : 0;
    // '#' makes the first digit of an octal number a zero, and prefixes a nonzero hex number.
    if (c.alternate && c.type == 'o' && field.zeros == 0 &&
        (field.digitCount == 0 || digits[0] != '0')) {
        field.zeros = 1;
    }
    if (c.alternate && magnitude != 0 && (c.type == 'x' || c.type == 'X')) {
        field.prefix = c.type == 'x' ? "0x" : "0X";
    }
    field.zeroPadded = c.zero && !c.left && c.precision < 0;
    return Emit(format, c, field, output);
}

Outcome FormatFloating(const char* format, double value, Output& output) noexcept {
    Conversion c;
    if (format == nullptr || !FindConversion(format, Kind::Floating, c)) {
        return Outcome::NotAFormat;
    }
    const bool upper = c.type >= 'A' && c.type <= 'Z';
    const char type = static_cast<char>(upper ? c.type - 'A' + 'a' : c.type);
    Field field;
    field.sign = SignOf(std::signbit(value), c);
    if (!std::isfinite(value)) {
        // Infinities and NaNs are padded with spaces, never zeros.
        field.digits = std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        field.digitCount = 3;
        return Emit(format, c, field, output);
    }
    // Every conversion but %g without '#' writes at least precision digits: a precision beyond
    // the limit is refused before any room is sought for it.
    const bool trimmedGeneral = type == 'g' && !c.alternate;
    if (!trimmedGeneral && c.precision > 0 &&
        static_cast<std::size_t>(c.precision) > output.Limit()) {
        return Outcome::TooLong;
    }
    int precision = c.precision < 0 ? 6 : c.precision;
    if (type == 'g') {
        precision = std::max(precision, 1);
        if (trimmedGeneral) {
            precision = std::min(precision, kWidestGeneralPrecision);
        }
    }
    DigitBuffer buffer(DigitRoom(precision));
    char* const begin = buffer.Begin();
    if (begin == nullptr) {
        return Outcome::NoMemory;
    }
    // Two places stay free for a point that '#' inserts.
    char* const limit = buffer.End() - 2;
    const double magnitude = std::fabs(value);
    char* end = begin;
    switch (type) {
    case 'f':
        end = std::to_chars(begin, limit, magnitude, std::chars_format::fixed, precision).ptr;
        if (c.alternate && precision == 0) {
            *end++ = '.';
        }
        break;
    case 'e':
        end = std::to_chars(begin, limit, magnitude, std::chars_format::scientific, precision).ptr;
        if (c.alternate && precision == 0) {
            InsertBefore(begin + 1, end, '.');
        }
        break;
    case 'g':
        end = WriteGeneral(begin, limit, magnitude, precision, c.alternate);
        break;
    default: // 'a': hexadecimal digits after "0x", as few as show the value exactly by default
        end = c.precision < 0
                  ? std::to_chars(begin, limit, magnitude, std::chars_format::hex).ptr
                  : std::to_chars(begin, limit, magnitude, std::chars_format::hex, precision).ptr;
        if (c.alternate && std::find(begin, end, '.') == end) {
            InsertBefore(std::find(begin, end, 'p'), end, '.');
        }
        field.prefix = upper ? "0X" : "0x";
        break;
    }
    if (upper) {
        std::transform(begin, end, begin, UpperAscii);
    }
    field.digits = begin;
    field.digitCount = static_cast<std::size_t>(end - begin);
    field.zeroPadded = c.zero && !c.left;
    return Emit(format, c, field, output);
}

} // namespace ZELPrintfFormat
