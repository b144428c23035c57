#ifndef ZELUnicodeString_h
#define ZELUnicodeString_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

#include <cfloat>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

/// @cond
// The inline number reader below is also a symbol of the library, for programs linked against
// its exported copy: the library exports that copy, users of this header take the inline one.
#if defined(_WIN32) && !defined(ZELPlatform_EXPORTS)
#define ZEL_PLATFORM_INLINE_EXPORT
#else
#define ZEL_PLATFORM_INLINE_EXPORT ZEL_PLATFORM_EXPORT
#endif
// The short number path is inlined into its callers' loops also where the compiler would not
// choose to (at -O2 it keeps it a call).
#if defined(__GNUC__)
#define ZEL_PLATFORM_ALWAYS_INLINE __attribute__((always_inline))
#else
#define ZEL_PLATFORM_ALWAYS_INLINE
#endif

namespace ZELUnicodeStringInline {
// The powers of ten that a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// One multiplication or division rounds exactly once only where doubles are computed as doubles
// and the compiler keeps the operation it is given.
#if defined(__FAST_MATH__) || !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
inline constexpr bool kSingleRounding = false;
#else
inline constexpr bool kSingleRounding = true;
#endif
// Eight bytes loaded as one word hold the first of them in the lowest byte, and the compiler
// counts trailing zero bits in one instruction.
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && defined(__ORDER_LITTLE_ENDIAN__) &&            \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline constexpr bool kWordDigits = true;
inline unsigned LowestBit(std::uint64_t word) noexcept {
    return static_cast<unsigned>(__builtin_ctzll(word));
}
#else
inline constexpr bool kWordDigits = false;
inline unsigned LowestBit(std::uint64_t) noexcept {
    return 0; // never called: the digits are then read one at a time
}
#endif

inline constexpr std::uint64_t kPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};
constexpr std::uint64_t kOnes = 0x0101010101010101u;

// How many of the eight bytes of word, from its first on, are decimal digits.
inline unsigned LeadingDigitCount(std::uint64_t word) noexcept {
    // A byte below '0' borrows in the first term, one above '9' carries into the high bit in the
    // second: either sets the high bit of that byte. Only bytes after the first such byte can be
    // disturbed by its borrow or carry.
    const std::uint64_t outside =
        ((word - kOnes * '0') | (word + kOnes * (0x7F - '9'))) & (kOnes * 0x80);
    return outside == 0 ? 8 : LowestBit(outside) / 8;
}

// The value of eight decimal digits, the first one in the lowest byte.
inline std::uint64_t EightDigitsValue(std::uint64_t word) noexcept {
    word -= kOnes * '0';
    word = word * 10 + (word >> 8);
    constexpr std::uint64_t mask = 0x000000FF000000FFu;
    return ((word & mask) * 0x000F424000000064u + ((word >> 16) & mask) * 0x0000271000000001u) >>
           32;
}
} // namespace ZELUnicodeStringInline
/// @endcond

namespace ZELPrintfFormat {
class Output;
enum class Outcome;
} // namespace ZELPrintfFormat

/// The framework string: a text with value semantics, held as UTF-8. A character is a Unicode
/// code point; positions are 0-based character indices and lengths count characters. Text that is
/// only ASCII (nearly all of the Kelvo format) takes a fast path.
///
/// A string either owns its bytes or borrows them (Borrow): a borrowed text stays where it is and
/// must outlive the string. Every copy of a string owns its own bytes. The content is always
/// followed by a zero byte. Nothing throws: when memory cannot be had an operation leaves the
/// string as it was and reports 0, and a constructor gives an empty string. A text longer than
/// kMaxByteCount counts as memory that cannot be had.
///
/// Number texts never depend on the process locale: they are written and read as in "C".
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
class ZEL_PLATFORM_EXPORT ZELUnicodeString {
public:
    /// Search direction of SearchSubString.
    enum ZELSearchMode {
        SearchFirst = 1, ///< the first occurrence at or after the start position
        SearchLast = 2   ///< the last occurrence at or after the start position
    };

    /// The most bytes of content a string holds: lengths are ints, and the zero must fit too.
    static constexpr std::size_t kMaxByteCount = 0x7FFFFFFE;

    /// An empty string.
    ZELUnicodeString() noexcept;
    /// A copy of a zero-terminated UTF-8 text; null gives an empty string.
    ZELUnicodeString(const char* text);
    /// A copy of byteCount bytes of UTF-8 text (zero bytes included).
    ZELUnicodeString(const char* text, std::size_t byteCount);
    /// A copy that owns its bytes, also when the source borrows.
    ZELUnicodeString(const ZELUnicodeString& other);
    /// Takes over the other string's bytes; the other string becomes empty.
    ZELUnicodeString(ZELUnicodeString&& other) noexcept;
    ~ZELUnicodeString();

    /// Replaces the content with a copy of the other string's.
    ZELUnicodeString& operator=(const ZELUnicodeString& other);
    /// Takes over the other string's bytes; the other string becomes empty.
    ZELUnicodeString& operator=(ZELUnicodeString&& other) noexcept;
    /// Replaces the content with a copy of a zero-terminated UTF-8 text; null gives empty.
    ZELUnicodeString& operator=(const char* text);

    /// Makes the string a view of byteCount bytes at text, which must be followed by a zero byte
    /// and outlive the string (and stay unchanged). The string no longer owns anything. A null
    /// or too long text gives an empty string.
    void Borrow(const char* text, std::size_t byteCount) noexcept;

    /// Replaces the content with the value formatted as a C99 printf does in the "C" locale with
    /// the given format, the same bytes on every platform and in every locale: literal text and %%
    /// around one conversion of the value's type, for an int d i o u x X with flags, digits for
    /// width and precision, and hh, h, l or ll (the value converted as C converts it to char,
    /// short, or a 64-bit integer for l and ll on every platform); no *, no "%1$".
    /// @returns 1, or 0 when the format is null or not one for the value's type or the text would
    ///     be longer than kMaxByteCount (content then empty) or when memory cannot be had (string
    ///     unchanged).
    int BuildFromNum(int value, const char* format = "%d");
    /// The same for an unsigned int (%u %x %o ...; %d shows its bits as an int, as printf does).
    int BuildFromNum(unsigned int value, const char* format = "%u");
    /// The same for a double (f F e E g G a A, with or without l: "%.10g", "%-12.3e" ...).
    /// NaN and infinities as printf: "nan", "-nan", "inf", "-inf". With '#', %g keeps its
    /// zeros also where rounding carries into the exponent form ("1.00000e+06" for 999999.5).
    int BuildFromNum(double value, const char* format = "%g");

    /// Reads a leading number as scanf does in the "C" locale with "%d" (a width, "%5d", is kept):
    /// white space skipped, optional sign, decimal digits; "2.5" reads 2. A number that does not
    /// fit an int is not read (scanf leaves that undefined).
    /// @returns 1 when a number was read into the target, 0 otherwise (target unchanged; also for a
    ///     null target or a format other than "%d" or "%<width>d").
    int ConvertToNum(int* target, const char* format = "%d") const;
    /// Reads a leading number as scanf does in the "C" locale with "%le" (or "%lf", "%lg"): white
    /// space skipped, sign, decimal or exponent or hexadecimal form, inf, nan; a number beyond the
    /// range of double reads as an infinity (above it) or zero (below), the same on every platform.
    /// @returns 1 when a number was read into the target, 0 otherwise (target unchanged; also for a
    ///     null target or a format without the l that a double takes: "%e" is for float).
    int ConvertToNum(double* target, const char* format = "%le") const;
    /// Reads the bytes [begin, end) as ConvertToNum with "%d" reads a string of them, for readers
    /// that find many numbers in one text and want no string and no format per number.
    /// @returns 1 when a number was read into the target, 0 otherwise (target unchanged; also for
    ///     a null or reversed range or a null target).
    static int ConvertBytesToNum(const char* begin, const char* end, int* target) noexcept;
    /// As above, reading as ConvertToNum with "%le" reads.
    static int ConvertBytesToNum(const char* begin, const char* end,
                                 double* target) noexcept ZEL_PLATFORM_INLINE_EXPORT {
        // The usual number, a short decimal one, is read here, a longer one by from_chars; every
        // other text (white space, a plus, hexadecimal, inf, nan, a range error, bad arguments)
        // by the whole rule.
        if (begin != nullptr && begin < end && target != nullptr) {
            double value = 0;
            // Texts longer than the writers' coordinates ("%.10g") mostly hold more digits than
            // the short path takes: from_chars reads those without a first try.
            if (end - begin <= 17 && ReadExactDecimal(begin, end, value) == end) {
                *target = value;
                return 1;
            }
            // A longer decimal number that ends in a digit is what from_chars reads alone as the
            // whole rule would. A text that from_chars stops at an 'x' is a hexadecimal number,
            // whose "0x" it reads as 0.
            const std::from_chars_result read =
                std::from_chars(begin, end, value, std::chars_format::general);
            if (read.ec == std::errc() && static_cast<unsigned char>(read.ptr[-1] - '0') < 10 &&
                (read.ptr == end || (*read.ptr | 0x20) != 'x')) {
                *target = value;
                return 1;
            }
        }
        return ConvertBytesToNumInFull(begin, end, target);
    }
    /// Reads up to count numbers of the list [begin, end), numbers separated by spaces: each one
    /// from just after the spaces that follow the previous one up to the next space, read as
    /// ConvertBytesToNum reads that text (0 when it holds no number), in place and without a
    /// second pass over its bytes.
    /// @returns the count of numbers read into targets: less than count when the list holds
    ///     fewer (0 for a null or reversed range or null targets).
    static int ConvertBytesToNums(const char* begin, const char* end, double* targets,
                                  int count) noexcept;
    /// As above, and tells what the list holds beside the numbers read, so that a caller that
    /// must know whether every text is a number looks again only where one may not be:
    /// wholeCount receives how many of the numbers read were each a decimal number ("-1.5e3",
    /// "2.", ".5") from the first byte of its text to the space or the end after it (the others
    /// are of another form, "+1", "0x1p3", "inf", or no number at all), and more whether anything
    /// but spaces follows the last number read.
    /// @returns as above (wholeCount 0 and more false when it returns 0 for bad arguments).
    static int ConvertBytesToNums(const char* begin, const char* end, double* targets, int count,
                                  int& wholeCount, bool& more) noexcept;

    /// The number of characters (code points); 0 for an empty string.
    int GetLengthInChar() const noexcept;
    /// The number of bytes of the UTF-8 content, without the trailing zero.
    int GetLengthInByte() const noexcept { return static_cast<int>(size_); }
    /// True when the string holds no character.
    bool IsEmpty() const noexcept { return size_ == 0; }

    /// The character position of an occurrence of text at or after start (see ZELSearchMode), or
    /// -1 when there is none. A negative start counts from 0. An empty text is found at start
    /// when start is within the string (at most its length).
    int SearchSubString(const ZELUnicodeString& text, int start = 0,
                        ZELSearchMode mode = SearchFirst) const;
    /// A new string of the characters from start to start + length that lie in the string:
    /// SubString(-2, 5) gives the first 3, a length that is 0 or negative gives an empty string.
    ZELUnicodeString SubString(int start, int length) const;

    /// Appends a text in place.
    /// @returns 1, or 0 when memory cannot be had (string unchanged).
    int Append(const ZELUnicodeString& text);
    /// Appends a zero-terminated UTF-8 text in place.
    /// @returns 1, or 0 (string unchanged).
    int Append(const char* text);
    /// Appends byteCount bytes of UTF-8 text in place.
    /// @returns 1, or 0 (string unchanged).
    int Append(const char* text, std::size_t byteCount);
    /// Appends a text in place, as Append (the string is unchanged when memory cannot be had).
    /// @returns this string.
    ZELUnicodeString& operator+=(const ZELUnicodeString& text);
    /// Appends a zero-terminated UTF-8 text in place, as Append.
    /// @returns this string.
    ZELUnicodeString& operator+=(const char* text);
    /// Makes room for byteCount bytes of content, so that appends up to that size do not allocate;
    /// a borrowed text is copied into a block of its own.
    /// @returns 1, or 0 when memory cannot be had (string unchanged).
    int Reserve(std::size_t byteCount);
    /// Inserts a text before the character at position (clamped to 0 and the length).
    /// @returns 1, or 0 when memory cannot be had (string unchanged).
    int Insert(int position, const ZELUnicodeString& text);

    /// Nonzero when both hold the same character sequence.
    int operator==(const ZELUnicodeString& other) const noexcept;
    /// Nonzero when the string holds the zero-terminated UTF-8 text, byte for byte (a null text
    /// as an empty one).
    int operator==(const char* text) const noexcept;
    /// Nonzero when both hold different character sequences.
    int operator!=(const ZELUnicodeString& other) const noexcept { return !(*this == other); }
    /// Nonzero when the string does not hold the zero-terminated UTF-8 text.
    int operator!=(const char* text) const noexcept { return !(*this == text); }

    /// The content as a zero-terminated UTF-8 text, valid until the string next changes.
    /// Never null.
    const char* ConvertToChar() const noexcept { return data_; }
    /// Replaces the content with a zero-terminated UTF-16 text (surrogate pairs joined, a lone
    /// surrogate becomes U+FFFD).
    /// @returns 1, or 0 for null (content then empty) or when memory cannot be had (string
    ///     unchanged).
    int BuildFromWChar(const char16_t* text);
    /// The same for a wide text: UTF-16 where wchar_t has 16 bits, UTF-32 elsewhere.
    int BuildFromWChar(const wchar_t* text);

private:
    friend class ZELLightXmlParsedNodes;
    /// ConvertBytesToNum for a double by the whole scanf rule, for the texts its inline path
    /// leaves.
    static int ConvertBytesToNumInFull(const char* begin, const char* end, double* target) noexcept;
    /// Reads the decimal number that starts at begin (before end) when a double gives its value
    /// after a single rounding: an optional minus, at most 19 digits around an optional point
    /// that make at most 2^53, an optional exponent, the power of ten within 10^22 either way.
    /// That rounding is the correct one, so the value is the one from_chars reads, bit for bit.
    /// @returns where the number stops (value then set), or null when the text starts no such
    ///     number or the compiler cannot be trusted with the rounding (value unchanged).
    ZEL_PLATFORM_ALWAYS_INLINE static const char*
    ReadExactDecimal(const char* begin, const char* end, double& value) noexcept {
        if (!ZELUnicodeStringInline::kSingleRounding) {
            return nullptr;
        }
        const char* p = begin;
        const bool negative = *p == '-';
        p += negative ? 1 : 0;
        std::uint64_t digits = 0;
        const char* const first = p;
        unsigned digit = 0;
        while (p < end && (digit = static_cast<unsigned char>(*p - '0')) < 10) {
            digits = digits * 10 + digit;
            ++p;
        }
        std::ptrdiff_t count = p - first;
        std::ptrdiff_t scale = 0;
        if (p < end && *p == '.') {
            const char* const fraction = ++p;
            // The long fractions of coordinates eight digits a step, and the digits of the last
            // step without a test per digit.
            while (ZELUnicodeStringInline::kWordDigits && end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                const unsigned taken = ZELUnicodeStringInline::LeadingDigitCount(word);
                if (taken == 8) {
                    digits = digits * 100000000 + ZELUnicodeStringInline::EightDigitsValue(word);
                    p += 8;
                    continue;
                }
                if (taken > 0) {
                    // The digits moved to the end of the word, zeros before them.
                    const std::uint64_t zeros = ZELUnicodeStringInline::kOnes * '0';
                    word = (word << (8 * (8 - taken))) | (zeros >> (8 * taken));
                    digits = digits * ZELUnicodeStringInline::kPowersOfTen[taken] +
                             ZELUnicodeStringInline::EightDigitsValue(word);
                    p += taken;
                }
                break;
            }
            while (p < end && (digit = static_cast<unsigned char>(*p - '0')) < 10) {
                digits = digits * 10 + digit;
                ++p;
            }
            scale = p - fraction;
            count += scale;
        }
        if (count == 0 || count > 19) {
            return nullptr;
        }
        std::ptrdiff_t power = -scale;
        if (p < end && (*p | 0x20) == 'e') {
            ++p;
            const bool below = p < end && *p == '-';
            p += p < end && (*p == '-' || *p == '+') ? 1 : 0;
            const char* const exponentDigits = p;
            std::ptrdiff_t exponent = 0;
            // Past 1000 the power is far out of range: the digits after it are left unread.
            while (p < end && exponent < 1000 &&
                   (digit = static_cast<unsigned char>(*p - '0')) < 10) {
                exponent = exponent * 10 + digit;
                ++p;
            }
            if (p == exponentDigits) {
                return nullptr; // "1e" and "1e+": the whole rule reads the 1
            }
            power += below ? -exponent : exponent;
        }
        if (digits > (std::uint64_t(1) << 53) || power < -22 || power > 22) {
            return nullptr;
        }
        const auto magnitude = static_cast<double>(digits);
        const double exact = power < 0
                                 ? magnitude / ZELUnicodeStringInline::kExactPowersOfTen[-power]
                                 : magnitude * ZELUnicodeStringInline::kExactPowersOfTen[power];
        value = negative ? -exact : exact;
        return p;
    }
    struct BorrowedText {};
    /// A view of byteCount bytes at text (1 to kMaxByteCount, followed by a zero), as Borrow
    /// makes it, without a call: the XML reader makes one for every name and value it reads.
    ZELUnicodeString(BorrowedText, const char* text, std::uint32_t byteCount) noexcept
        : data_(text), size_(byteCount), capacity_(0) {}

    /// Replaces the content with a copy of byteCount bytes (which may lie in this string).
    /// @returns 1, or 0 when memory cannot be had (string unchanged).
    int AssignBytes(const char* text, std::size_t byteCount);
    /// Takes over a block from malloc holding byteCount bytes and a zero; a null source empties
    /// the string and gives 0, a null block (no memory) leaves it unchanged and gives 0.
    int AdoptBlock(const void* source, char* block, std::size_t byteCount) noexcept;
    /// Replaces the content with the text of a number formatting held in output.
    /// @returns 1, or 0 without a text (content emptied for a format that does not fit, else
    ///     unchanged).
    int StoreFormatted(ZELPrintfFormat::Outcome outcome, ZELPrintfFormat::Output& output);
    void Release() noexcept;
    /// The owned block, which the string allocated itself; only while capacity_ is nonzero.
    char* WritableData() noexcept { return const_cast<char*>(data_); }

    const char* data_;       ///< never null: owned block, borrowed text or the shared empty text
    std::uint32_t size_;     ///< bytes of content
    std::uint32_t capacity_; ///< bytes of the owned block without its zero; 0 when nothing is owned
};

/// A new string: the two texts one after the other.
ZEL_PLATFORM_EXPORT ZELUnicodeString operator+(const ZELUnicodeString& left,
                                               const ZELUnicodeString& right);
/// A new string: the string and the zero-terminated UTF-8 text one after the other.
ZEL_PLATFORM_EXPORT ZELUnicodeString operator+(const ZELUnicodeString& left, const char* right);
/// A new string: the zero-terminated UTF-8 text and the string one after the other.
ZEL_PLATFORM_EXPORT ZELUnicodeString operator+(const char* left, const ZELUnicodeString& right);

#endif
