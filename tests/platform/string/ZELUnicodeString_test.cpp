/*
 * Checks a UTF-8 string class: number formatting and scanning, search and substrings by character,
 * storage, and conversion from UTF-16 and wide text. With glibc, number text is compared with
 * snprintf and sscanf over fixed and random values. With another C library those comparisons skip,
 * and a table of stored texts read from disk, along with tests that spell out their expected
 * texts, covers the same calls. The random generators have fixed seeds, so a failing value comes
 * up again on the next run. Tests share no state but the process locale, which one of them changes
 * and puts back.
 */
#include <ZELPlatform/ZELUnicodeString.h>

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Many strings per node of a large tree: the string stays a pointer and two counters.
static_assert(sizeof(ZELUnicodeString) == sizeof(void*) + 2 * sizeof(std::uint32_t),
              "ZELUnicodeString grew");

namespace {

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
// What the C library prints; the test program runs in the "C" locale.
template <typename T> std::string Printf(const char* format, T value) {
    // snprintf cuts its text at 1023 characters here and returns the length it wanted, so a longer
    // text would come back shortened and fail the comparison although the string was right. The
    // callers stay well below that: random widths end at 319 and random precisions at 399.
    char buffer[1024];
    const int length = std::snprintf(buffer, sizeof buffer, format, value);
    return length < 0 ? std::string("<error>") : std::string(buffer);
}

// What the C library scans: the count of conversions and the value.
template <typename T> int Scanf(const char* text, const char* format, T* value) {
    return std::sscanf(text, format, value);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// glibc's printf and scanf in the "C" locale are the oracle for number text. Other C libraries
// differ (msvcrt's "1e+000" and "%hhd", MinGW's rounding in sscanf): there the fixture of texts
// that glibc made, checked against glibc wherever it runs, decides alone.
#if defined(__GLIBC__)
constexpr bool kCLibraryIsOracle = true;
#else
constexpr bool kCLibraryIsOracle = false;
#endif
constexpr const char* kNoOracle = "this C library's printf and scanf are no oracle for number "
                                  "text (glibc's are); NumberTextFixture covers this platform";

// memcpy copies the representation without breaking the aliasing rules; 1.0 gives
// 0x3FF0000000000000. Failure messages print this number because a decimal text of the double may
// not tell it from its neighbours, and FromBits turns it back into the failing value.
std::uint64_t Bits(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Any 64-bit pattern is a double, so random patterns spread evenly over the exponents instead of
// crowding near one size. About 1 in 2048 has all exponent bits set and is an infinity or a NaN,
// so those texts are tested as well.
double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Same double, NaNs compared by sign only (their payload is not part of the text).
bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    // Comparing with == would take 0.0 and -0.0 for the same value, and a lost minus sign would
    // pass.
    return Bits(a) == Bits(b);
}

// Takes the content by its byte length and not up to the first zero byte, so a wrong length or a
// zero inside the text shows in a comparison.
std::string Text(const ZELUnicodeString& s) {
    return std::string(s.ConvertToChar(), static_cast<std::size_t>(s.GetLengthInByte()));
}

// ---------------------------------------------------------------------------------------------
// BuildFromNum

template <typename T> struct FormatCase {
    // T decides both which BuildFromNum call is made and what type printf receives. An int and an
    // unsigned int with the same bits may give different texts, so they have tables of their own.
    T value;
    const char* format;
};

TEST(ZELUnicodeStringBuildFromNum, IntFormatsMatchPrintf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    // Zero with "%.0d" prints no digits at all, and the call must still return 1: the result tells
    // that the format was accepted, not that there is text. The last case combines flags, width
    // and precision: 17 becomes "+017", is padded with four spaces to width 8, and the bracket
    // follows.
    const FormatCase<int> cases[] = {
        {0, "%d"},       {-1, "%d"},    {INT_MIN, "%d"}, {INT_MAX, "%i"}, {42, "%5d"},
        {42, "%-5d|"},   {42, "%+d"},   {42, "% d"},     {-42, "%05d"},   {42, "%.4d"},
        {0, "%.0d"},     {255, "%x"},   {255, "%#X"},    {8, "%#o"},      {-1, "%u"},
        {-1, "%x"},      {300, "%hhd"}, {70000, "%hd"},  {7, "x=%d%%"},   {INT_MIN, "%u"},
        {17, "%-+8.3d]"}};
    for (const auto& c : cases) {
        // Starting from "old" shows that the new text replaces the content and is not appended to
        // it.
        ZELUnicodeString s("old");
        EXPECT_EQ(1, s.BuildFromNum(c.value, c.format)) << c.format;
        EXPECT_EQ(Printf(c.format, c.value), Text(s)) << c.value << " " << c.format;
    }
}

TEST(ZELUnicodeStringBuildFromNum, UnsignedFormatsMatchPrintf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    const FormatCase<unsigned int> cases[] = {{0u, "%u"},       {UINT_MAX, "%u"}, {255u, "%08x"},
                                              {255u, "%#x"},    {7u, "%o"},       {5u, "%3u|"},
                                              {123456u, "%.8u"}};
    for (const auto& c : cases) {
        ZELUnicodeString s;
        EXPECT_EQ(1, s.BuildFromNum(c.value, c.format)) << c.format;
        EXPECT_EQ(Printf(c.format, c.value), Text(s)) << c.value << " " << c.format;
    }
    // %d reads the bits of the unsigned as printf does.
    ZELUnicodeString s;
    EXPECT_EQ(1, s.BuildFromNum(UINT_MAX, "%d"));
    EXPECT_EQ("-1", Text(s));
}

TEST(ZELUnicodeStringBuildFromNum, DoubleFormatsMatchPrintf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double denormal = std::numeric_limits<double>::denorm_min();
    // %g chooses its form by the exponent after rounding. 100000.0 has exponent 5, below the
    // precision of 6, and stays "100000"; 999999.5 rounds up to seven digits and becomes "1e+06".
    // In the other direction 9.9999e-5 with four digits rounds to 1e-4, which is just large enough
    // for the fixed form "0.0001". Exact halves go to the even digit, so "%.0f" turns 0.5 into "0"
    // and 2.5 into "2".
    const FormatCase<double> cases[] = {
        {2.5, "%g"},           {1e-5, "%g"},          {123456789.0, "%g"}, {100000.0, "%g"},
        {1e6, "%g"},           {0.1, "%.10g"},        {1e100, "%.15g"},    {-0.0, "%g"},
        {nan, "%g"},           {-nan, "%g"},          {inf, "%g"},         {-inf, "%.10g"},
        {nan, "%.4g"},         {-nan, "%e"},          {inf, "%f"},         {1.5, "%e"},
        {1.0, "%e"},           {1e-300, "%e"},        {1e300, "%.3e"},     {3.14159, "%10.3f"},
        {3.14159, "%-10.2e|"}, {1.0, "%a"},           {0.1, "%A"},         {denormal, "%a"},
        {2.5, "%#g"},          {1e308, "%f"},         {2.5, "%.0f"},       {0.5, "%.0f"},
        {1.0, "%lf"},          {denormal, "%.17g"},   {1.0, "%.0g"},       {1.0, "%.g"},
        {123.456, "%.300f"},   {2.5e-7, "%G"},        {nan, "%F"},         {-2.5, "%+012.4f"},
        {2.5, "% g"},          {0.000123456, "%.3g"}, {9.9999e-5, "%.4g"}, {999999.5, "%g"},
        {2.5, "value %g m"},   {1e-310, "%.15g"},     {5.0, "%.0e"}};
    for (const auto& c : cases) {
        ZELUnicodeString s("old");
        EXPECT_EQ(1, s.BuildFromNum(c.value, c.format)) << c.format;
        EXPECT_EQ(Printf(c.format, c.value), Text(s)) << c.value << " " << c.format;
    }
}

TEST(ZELUnicodeStringBuildFromNum, RandomValuesMatchPrintfByteForByte) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    std::mt19937_64 random(20240611u);
    const char* const doubleFormats[] = {"%.10g", "%.15g", "%.4g", "%g", "%.17g", "%e"};
    // One string takes all the texts in turn, so the rest of a longer text before it, or a missing
    // terminator, would show in the next comparison.
    ZELUnicodeString s;
    for (int i = 0; i < 100000; ++i) {
        const double value = FromBits(random());
        for (const char* format : doubleFormats) {
            s.BuildFromNum(value, format);
            ASSERT_EQ(Printf(format, value), s.ConvertToChar()) << format << " " << Bits(value);
        }
        const auto bits = static_cast<std::uint32_t>(random());
        const int signedValue = static_cast<int>(bits);
        // Without a format, an int must give the text of %d and an unsigned int that of %u. Both
        // calls get the same 32 bits, so values with the top bit set must come out negative here
        // and above 2147483647 below.
        s.BuildFromNum(signedValue);
        ASSERT_EQ(Printf("%d", signedValue), s.ConvertToChar());
        s.BuildFromNum(static_cast<unsigned int>(bits));
        ASSERT_EQ(Printf("%u", bits), s.ConvertToChar());
    }
    // Ordinary magnitudes, where most of a document's numbers lie.
    std::uniform_real_distribution<double> ordinary(-1000.0, 1000.0);
    for (int i = 0; i < 20000; ++i) {
        const double value = ordinary(random);
        for (const char* format : {"%.10g", "%.4g", "%.3f"}) {
            s.BuildFromNum(value, format);
            ASSERT_EQ(Printf(format, value), s.ConvertToChar()) << format << " " << Bits(value);
        }
    }
}

TEST(ZELUnicodeStringBuildFromNum, DecadeBoundariesAndTiesMatchPrintf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    // Powers of ten, their neighbours and exact halves are where a rounding to N digits or the
    // choice between fixed and exponent form goes wrong first.
    const char* const formats[] = {"%g", "%.1g", "%.2g", "%.4g", "%.10g", "%.15g", "%.16g"};
    ZELUnicodeString s;
    for (int k = -307; k <= 308; ++k) {
        // Reading the text gives the double nearest to the power of ten, which a call of pow need
        // not return.
        const double power = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        // The ends of the range reach further than the powers themselves: at k = 308 the multiples
        // by 2.5, 9.5 and 9.99999999995 overflow to infinity, and at k = -307 the multiple by
        // -0.125 is denormal. The last factor makes a rounding carry through all the digits: at k
        // = 0 "%g" gives "10", while "%.15g" still prints 9.99999999995.
        const double values[] = {power,
                                 std::nextafter(power, 0.0),
                                 std::nextafter(power, HUGE_VAL),
                                 2.5 * power,
                                 9.5 * power,
                                 -0.125 * power,
                                 9.99999999995 * power};
        for (double value : values) {
            for (const char* format : formats) {
                s.BuildFromNum(value, format);
                ASSERT_EQ(Printf(format, value), s.ConvertToChar()) << format << " " << Bits(value);
            }
        }
    }
    // 1e15 has exponent 15, so "%.15g" must use the form "1e+15" and "%.16g" the sixteen digits
    // "1000000000000000". The other values lie at the ends of the normal range, at both zeros and
    // at exact halves.
    const double extremes[] = {std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               -std::numeric_limits<double>::min(),
                               std::nextafter(std::numeric_limits<double>::min(), 0.0),
                               0.0,
                               -0.0,
                               1e15,
                               9.999999999999999e14,
                               0.5,
                               1.5,
                               1e16};
    for (double value : extremes) {
        for (const char* format : formats) {
            s.BuildFromNum(value, format);
            EXPECT_EQ(Printf(format, value), s.ConvertToChar()) << format << " " << Bits(value);
        }
    }
}

// A whole number of exactly digitCount digits.
double RandomDigits(std::mt19937_64& random, int digitCount) {
    // digitCount 3 draws from 100 to 999. Callers ask for at most 15 digits, which a double holds
    // exactly because 10^15 is below 2^53.
    const auto low = static_cast<long long>(std::pow(10.0, digitCount - 1));
    return static_cast<double>(std::uniform_int_distribution<long long>(low, 10 * low - 1)(random));
}

TEST(ZELUnicodeStringBuildFromNum, EveryGeneralPrecisionMatchesPrintf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    // Every "%.Ng" up to all the digits of a double, on values of every kind, and on exact ties
    // at N digits, which printf breaks to even: D + 0.5 and (10 D + 5) * 10^q for a D of N digits
    // (the tie after the point or within the integer part), and an odd number over a power of
    // two, which ends in a 5 at some precision.
    using Make = double (*)(std::mt19937_64&, int precision);
    const struct {
        const char* kind;
        int count;
        bool madeForEachPrecision; // else one value goes through every precision
        Make make;
    } sources[] = {
        {"bit pattern", 150000, false, [](std::mt19937_64& r, int) { return FromBits(r()); }},
        {"ordinary", 30000, false,
         [](std::mt19937_64& r, int) { return std::uniform_real_distribution<>(-1e3, 1e3)(r); }},
        {"float", 30000, false,
         [](std::mt19937_64& r, int) {
             return double(std::uniform_real_distribution<float>(-1e3f, 1e3f)(r));
         }},
        {"odd over a power of two", 20000, false,
         [](std::mt19937_64& r, int) {
             // A shift by 11 to 58 leaves at most 53 bits, which fit a double exactly, and the | 1
             // makes the number odd. ldexp then divides by a power of two without rounding. For
             // example 3 / 4 = 0.75 is a tie at one digit, and "%.1g" must give "0.8", since 7 is
             // odd.
             const std::uint64_t odd = (r() >> (11 + r() % 48)) | 1;
             return std::ldexp(static_cast<double>(odd), -static_cast<int>(r() % 64));
         }},
        {"tie after the point", 20000, true,
         [](std::mt19937_64& r, int precision) { return RandomDigits(r, precision) + 0.5; }},
        {"tie in the integer", 20000, true,
         [](std::mt19937_64& r, int precision) {
             // Exact while (10 D + 5) * 10^q stays below 2^53.
             const int zeros = static_cast<int>(r() % static_cast<unsigned>(16 - precision));
             // With precision 3 and two zeros, D = 124 gives 124500, halfway between 124000 and
             // 125000, and the even neighbour wins: "1.24e+05". D = 125 gives 125500 and goes up
             // to "1.26e+05".
             return (10 * RandomDigits(r, precision) + 5) * std::pow(10.0, zeros);
         }},
    };
    // The maker of integer ties also takes a remainder by 16 - precision, which would be a
    // division by zero at precision 16, so this bound cannot be raised alone.
    constexpr int kMaxTiePrecision = 15; // D + 0.5 and 10 D + 5 exact
    // Slot 0 stays empty so that the index is the precision itself. The strings outlive the loops
    // below, which keep pointers into them from c_str().
    std::string formats[18];
    for (int precision = 1; precision <= 17; ++precision) {
        formats[precision] = "%." + std::to_string(precision) + "g";
    }
    std::mt19937_64 random(20250107u);
    ZELUnicodeString s;
    for (const auto& source : sources) {
        // Seventeen significant digits are enough to tell any two doubles apart, so higher
        // precisions add no information about the value.
        const int maxPrecision = source.madeForEachPrecision ? kMaxTiePrecision : 17;
        for (int i = 0; i < source.count; ++i) {
            const double shared = source.make(random, 1);
            for (int precision = 1; precision <= maxPrecision; ++precision) {
                const double value =
                    source.madeForEachPrecision ? source.make(random, precision) : shared;
                const char* const format = formats[precision].c_str();
                s.BuildFromNum(value, format);
                ASSERT_EQ(Printf(format, value), s.ConvertToChar())
                    << source.kind << " " << format << " " << Bits(value);
            }
        }
    }
}

TEST(ZELUnicodeStringBuildFromNum, FormatThatDoesNotFitGivesZeroAndEmpty) {
    // A refused format must empty the string as well as return 0, so that "old" is not taken for
    // the new text. The list holds conversions for other types, no conversion or two of them,
    // stars that would need one more argument, unfinished percent signs, a width beyond int, and
    // length modifiers other than hh, h, l and ll.
    const char* const intFormats[] = {
        "%f", "%s", "%n", "%d %d",         "%*d", "%.*d",  "%lld%", "%llld", "",    "text", "%1$d",
        "%c", "%",  "%p", "%99999999999d", "%'d", "%hhhd", "%hld",  "%Ld",   "%jd", "%zd"};
    for (const char* format : intFormats) {
        ZELUnicodeString s("old");
        EXPECT_EQ(0, s.BuildFromNum(7, format)) << format;
        EXPECT_TRUE(s.IsEmpty()) << format;
        EXPECT_EQ(0, s.BuildFromNum(7u, format)) << format;
    }
    // For a double, l is the one length modifier taken, as "%lf" in the table of accepted formats
    // shows. "%Lf" would read a long double, and "%d" and "%x" would read an integer.
    const char* const doubleFormats[] = {"%d",  "%Lf", "%s", "%e%e", "%x",
                                         "%*g", "%n",  "",   "%llf", "%hf"};
    for (const char* format : doubleFormats) {
        ZELUnicodeString s("old");
        EXPECT_EQ(0, s.BuildFromNum(2.5, format)) << format;
        EXPECT_TRUE(s.IsEmpty()) << format;
    }
    ZELUnicodeString s("old");
    EXPECT_EQ(0, s.BuildFromNum(2.5, nullptr));
    EXPECT_EQ(0, s.BuildFromNum(1, nullptr));
    EXPECT_TRUE(s.IsEmpty());
    // A doubled percent sign is literal text and does not count as a conversion, so this format
    // has exactly one and is accepted.
    EXPECT_EQ(1, s.BuildFromNum(1, "%%%d%%"));
    EXPECT_EQ("%1%", Text(s));
}

TEST(ZELUnicodeStringBuildFromNum, LengthModifiersConvertTheArgumentAsC) {
    // hh and h narrow as C converts an int to char or short; l and ll widen to 64 bits on every
    // platform (glibc's long), the sign kept for an int and not for an unsigned int.
    struct Case {
        const char* format;
        int signedValue;
        const char* fromInt;
        const char* fromUnsigned;
    };
    // 300 is 256 + 44 and 70000 is 65536 + 4464, so char and short keep 44 and 4464 whichever type
    // came in. With l the types part ways: -1 as an int is widened with its sign and prints under
    // %lu as 18446744073709551615, while the unsigned argument with the same bits is 4294967295
    // before and after the widening.
    const Case cases[] = {
        {"%hhd", 300, "44", "44"},
        {"%hhu", -1, "255", "255"},
        {"%hd", 70000, "4464", "4464"},
        {"%hx", -1, "ffff", "ffff"},
        {"%ld", -1, "-1", "4294967295"},
        {"%lu", -1, "18446744073709551615", "4294967295"},
        {"%llx", INT_MIN, "ffffffff80000000", "80000000"},
        {"%#llo", -8, "01777777777777777777770", "037777777770"},
    };
    for (const Case& c : cases) {
        ZELUnicodeString s;
        EXPECT_EQ(1, s.BuildFromNum(c.signedValue, c.format));
        EXPECT_EQ(c.fromInt, Text(s)) << c.format;
        EXPECT_EQ(1, s.BuildFromNum(static_cast<unsigned int>(c.signedValue), c.format));
        EXPECT_EQ(c.fromUnsigned, Text(s)) << c.format;
    }
}

TEST(ZELUnicodeStringBuildFromNum, RandomFormatsMatchPrintf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    // Every flag, width (some past the local buffer), precision and conversion together, over
    // values of every kind, with literal text and %% around.
    std::mt19937_64 random(99u);
    const char flags[] = "-+ #0";
    const char* const intModifiers[] = {"", "hh", "h", "l", "ll"};
    const char intConversions[] = "diouxX";
    const char floatConversions[] = "fFeEgGaA";
    const double specials[] = {0.0,
                               -0.0,
                               1.0,
                               0.5,
                               9.5,
                               1e-7,
                               123456.789,
                               HUGE_VAL,
                               -HUGE_VAL,
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min()};
    ZELUnicodeString s;
    for (int i = 0; i < 30000; ++i) {
        std::string format = i % 3 == 0 ? "x%%" : "";
        format += '%';
        // The loop runs over the whole array, its terminating zero included, hence the test for
        // '\0': a zero byte in the format would end it early when passed on through c_str().
        for (const char flag : flags) {
            if (flag != '\0' && random() % 4 == 0) {
                format += flag;
            }
        }
        // Half of the formats get a width. A drawn width of 0 adds a single '0', which C reads as
        // the zero flag and not as a width. Below, a point may stay without digits, which means
        // precision 0.
        if (random() % 2 == 0) {
            format += std::to_string(random() % (random() % 8 == 0 ? 320 : 25));
        }
        if (random() % 2 == 0) {
            format += '.';
            if (random() % 4 != 0) {
                format += std::to_string(random() % (random() % 8 == 0 ? 400 : 20));
            }
        }
        const bool integer = i % 2 == 0;
        if (integer) {
            const char* const modifier = intModifiers[random() % 5];
            format += modifier;
            // The 6 here and the 8 for the floating conversions are the lengths without the
            // terminating zero. They must follow if a letter is added or taken away.
            format += intConversions[random() % 6];
            format += i % 5 == 0 ? "|%%" : "";
            const auto bits = static_cast<std::uint32_t>(random() >> (random() % 32));
            // The string widens an argument under l and ll to 64 bits, so printf has to be handed
            // a long long of the same value: passing it a plain int for "%ld" would be undefined.
            // For h and hh the int goes in as it is and printf narrows it itself. The empty
            // modifier is fine to index, since its first character is the terminating zero.
            const bool wide = modifier[0] == 'l';
            const int signedValue = static_cast<int>(bits);
            s.BuildFromNum(signedValue, format.c_str());
            ASSERT_EQ(wide ? Printf(format.c_str(), static_cast<long long>(signedValue))
                           : Printf(format.c_str(), signedValue),
                      Text(s))
                << format << " " << signedValue;
            s.BuildFromNum(bits, format.c_str());
            ASSERT_EQ(wide ? Printf(format.c_str(), static_cast<long long>(bits))
                           : Printf(format.c_str(), bits),
                      Text(s))
                << format << " " << bits << "u";
        } else {
            if (random() % 4 == 0) {
                format += 'l';
            }
            const char conversion = floatConversions[random() % 8];
            format += conversion;
            format += i % 5 == 1 ? "|%%" : "";
            double value =
                random() % 3 == 0 ? specials[random() % std::size(specials)] : FromBits(random());
            // 2^900 is about 8.5e270, so 1e300 comes down to about 1.2e29 and the largest double
            // to about 2e37. Infinity stays infinity under ldexp, and a NaN fails the comparison
            // and passes through unchanged.
            if ((conversion == 'f' || conversion == 'F') && std::fabs(value) > 1e30) {
                value = std::ldexp(value, -900); // fixed texts of 300 digits prove little more
            }
            s.BuildFromNum(value, format.c_str());
            ASSERT_EQ(Printf(format.c_str(), value), Text(s)) << format << " " << Bits(value);
        }
    }
}

TEST(ZELUnicodeStringBuildFromNum, AlternateGeneralKeepsItsZerosWhenRoundingCarries) {
    // With '#', %g keeps precision digits also when rounding carries into a new decade and so
    // into the exponent form, as C says; glibc drops them there ("1.e+06"), its one departure
    // from C in these formats, which is not followed.
    const struct {
        double value;
        const char* format;
        const char* text;
    } cases[] = {{999999.5, "%#g", "1.00000e+06"},
                 {999.5, "%#.3G", "1.00E+03"},
                 {-9.96, "%#.2g", "-10."},
                 {9.5, "%#.1g", "1.e+01"},
                 {0.00099999, "%#.3g", "0.00100"}};
    // The form follows the exponent after rounding. -9.96 rounds to 10, whose exponent 1 is below
    // the precision 2, so it stays fixed as "-10."; 9.5 with precision 1 also rounds to 10, but
    // there the exponent is no longer below the precision, which gives "1.e+01". The point remains
    // in both because of '#'.
    for (const auto& c : cases) {
        ZELUnicodeString s;
        EXPECT_EQ(1, s.BuildFromNum(c.value, c.format));
        EXPECT_EQ(c.text, Text(s)) << c.value << " " << c.format;
    }
}

TEST(ZELUnicodeStringBuildFromNum, LongTextsAreKeptWhole) {
    // Texts longer than any local buffer of the formatter.
    ZELUnicodeString s;
    // Width 300 takes in the digit, so 299 zeros stand before the 7. In the third case below,
    // "-5.0e-01" has 8 characters and 292 spaces follow up to width 300.
    EXPECT_EQ(1, s.BuildFromNum(7, "[%0300d]"));
    EXPECT_EQ("[" + std::string(299, '0') + "7]", Text(s));
    EXPECT_EQ(1, s.BuildFromNum(1.0, "%.400f"));
    EXPECT_EQ("1." + std::string(400, '0'), Text(s));
    EXPECT_EQ(1, s.BuildFromNum(-0.5, "%-300.1e|"));
    EXPECT_EQ("-5.0e-01" + std::string(292, ' ') + "|", Text(s));
    // No double equals 1e300. The nearest one is a whole number of 301 digits, and %f must print
    // all of its digits rather than a 1 followed by zeros.
    EXPECT_EQ(1, s.BuildFromNum(1e300, "%.1f"));
    EXPECT_EQ("100000000000000005250476025520442024870446858110815915491585411551180245798890819578"
              "637137508044786404370444383288387817694252323536043057564479218478670698284838720092"
              "657580373783023379478809005936895323497079994508111903896764088007465274278014249457"
              "9258788820056842838115669472196386865459400540160.0",
              Text(s));
}

// The literal 'a' before a width of 2147483646 makes that format ask for 2147483647 bytes too, the
// same as the plain widths and precisions beside it. As with formats of the wrong type, a refusal
// returns 0 and leaves the string empty.
TEST(ZELUnicodeStringBuildFromNum, TextBeyondTheLimitIsRefused) {
    // Refused from the format alone, before room is sought for two gigabytes.
    for (const char* format : {"%2147483647d", "%.2147483647d", "a%2147483646u"}) {
        ZELUnicodeString s("old");
        EXPECT_EQ(0, s.BuildFromNum(1, format)) << format;
        EXPECT_TRUE(s.IsEmpty()) << format;
    }
    for (const char* format :
         {"%.2147483647f", "%.2147483647e", "%#.2147483647g", "%2147483647g"}) {
        ZELUnicodeString s("old");
        EXPECT_EQ(0, s.BuildFromNum(1.0, format)) << format;
        EXPECT_TRUE(s.IsEmpty()) << format;
    }
    // A %g without '#' drops the zeros that its precision asks for.
    ZELUnicodeString s;
    // The same precision that is refused with '#' is accepted here, because what counts is the
    // text that results. The double nearest to 0.1 has 55 decimals, after which there are no
    // digits left to print.
    EXPECT_EQ(1, s.BuildFromNum(0.1, "%.2147483647g"));
    EXPECT_EQ("0.1000000000000000055511151231257827021181583404541015625", Text(s));
}

// ---------------------------------------------------------------------------------------------
// ConvertToNum

TEST(ZELUnicodeStringConvertToNum, MatchesSscanf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    // Scanning takes the leading part that forms a number and leaves the rest: "1.5e3xyz" reads as
    // 1500 and "2,5" as 2. White space is skipped before the sign but not after it, so "- 5" holds
    // no number. The list also covers hexadecimal texts, names of infinity and NaN, and values
    // around both ends of the range of double.
    const char* const texts[] = {"0",
                                 "42",
                                 "-17",
                                 "+17",
                                 "  \t\n 3.5",
                                 "2.5",
                                 "2,5",
                                 "1e",
                                 "1e+",
                                 "1e+x",
                                 "+.5",
                                 "-.5e-3",
                                 "1.",
                                 "1..2",
                                 "0e",
                                 "00x1",
                                 "1.5e3xyz",
                                 "0x1p",
                                 "0x1p+",
                                 "0x1.8p1",
                                 "-0X1P-3",
                                 "0xABCp-4x",
                                 "0x1p-1080",
                                 "nan",
                                 "-nan",
                                 "nan(",
                                 "nan(12)",
                                 "NaN",
                                 "inf",
                                 "+inf",
                                 "-INF",
                                 "infx",
                                 "infinity",
                                 "-Infinity!",
                                 "1e400",
                                 "-1e400",
                                 "1e-400",
                                 "1e-320",
                                 "4.9e-324",
                                 "2.2250738585072011e-308",
                                 "1e308",
                                 "1.7976931348623157e308",
                                 "1.7976931348623159e308",
                                 "123456789012345678901234567890",
                                 "0.000000000000000000000000000001",
                                 "2147483647",
                                 "2147483648",
                                 "-2147483648",
                                 "-2147483649",
                                 "99999999999999999999",
                                 "  +0",
                                 "-0",
                                 "12abc",
                                 "1 2",
                                 "",
                                 " ",
                                 ".",
                                 "-",
                                 "+-5",
                                 "- 5",
                                 ".e1",
                                 "0x",
                                 "0xg",
                                 "infin",
                                 "abc",
                                 "\v\f\r7"};
    std::vector<std::string> all(std::begin(texts), std::end(texts));
    // Beyond the range of double and longer than any local buffer.
    all.push_back(std::string(400, '9'));
    // This is -1e-401, smaller than the smallest denormal, so it reads as zero and the minus sign
    // must survive. The hexadecimal text below is 2^1201: its own exponent is small, yet the 300
    // zeros before it carry it beyond the range.
    all.push_back("-0." + std::string(400, '0') + "1");
    all.push_back("0x1" + std::string(300, '0') + "p1");
    for (const std::string& line : all) {
        const char* const text = line.c_str();
        const ZELUnicodeString s(text);
        for (const char* format : {"%le", "%lf", "%lg"}) {
            double expected = -777.0;
            double actual = -777.0;
            // sscanf returns EOF, a negative number, when the input ends before a conversion, and
            // 0 when a character does not match. ConvertToNum gives 0 for both, so anything but 1
            // is folded to 0. Both targets start at -777, and comparing them therefore also proves
            // that a failed read wrote nothing.
            const int expectedRead = Scanf(text, format, &expected);
            EXPECT_EQ(expectedRead == 1 ? 1 : 0, s.ConvertToNum(&actual, format))
                << '"' << text << "\" " << format;
            EXPECT_TRUE(SameDouble(expected, actual))
                << '"' << text << "\" " << format << ": " << expected << " vs " << actual;
        }
    }
    for (const std::string& line : all) {
        const char* const text = line.c_str();
        int expected = -777;
        const int expectedRead = Scanf(text, "%d", &expected);
        // strtoll stops at the limits of long long when the text goes beyond them, so even
        // "99999999999999999999" lands above INT_MAX and is filtered out by the next test.
        const long long wide = std::strtoll(text, nullptr, 10);
        if (expectedRead == 1 && (wide > INT_MAX || wide < INT_MIN)) {
            continue; // out of range of int: scanf is undefined, see NumberBeyondIntIsNotRead
        }
        int actual = -777;
        EXPECT_EQ(expectedRead == 1 ? 1 : 0, ZELUnicodeString(text).ConvertToNum(&actual, "%d"))
            << '"' << text << '"';
        EXPECT_EQ(expected, actual) << '"' << text << '"';
    }
}

TEST(ZELUnicodeStringConvertToNum, WidthLimitsTheFieldAsInSscanf) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    // Leading spaces do not count towards the width: "%2d" reads 12, and "%7le" takes the seven
    // characters "12345.6".
    const ZELUnicodeString s("  12345.6789");
    int expectedInt = 0;
    int actualInt = 0;
    Scanf(s.ConvertToChar(), "%2d", &expectedInt);
    EXPECT_EQ(1, s.ConvertToNum(&actualInt, "%2d"));
    EXPECT_EQ(expectedInt, actualInt);
    double expected = 0;
    double actual = 0;
    Scanf(s.ConvertToChar(), "%7le", &expected);
    EXPECT_EQ(1, s.ConvertToNum(&actual, "%7le"));
    EXPECT_EQ(expected, actual);
}

TEST(ZELUnicodeStringConvertToNum, NumberBeyondIntIsNotRead) {
    // "+4294967296" is 2^32, whose low 32 bits are all zero: a reader that wrapped would report
    // success and store 0. The target must keep its 5 instead.
    for (const char* text : {"2147483648", "-2147483649", "99999999999999999999", "+4294967296"}) {
        int target = 5;
        EXPECT_EQ(0, ZELUnicodeString(text).ConvertToNum(&target)) << text;
        EXPECT_EQ(5, target) << text;
    }
    int target = 0;
    EXPECT_EQ(1, ZELUnicodeString("-2147483648").ConvertToNum(&target));
    EXPECT_EQ(INT_MIN, target);
}

TEST(ZELUnicodeStringConvertToNum, RefusedFormatsAndTargetsLeaveTargetUnchanged) {
    const ZELUnicodeString s("2.5");
    int i = 9;
    // "%i" would choose the base from the prefix, and "%u" and "%ld" name other target types; an
    // int target takes "%d", which may carry a width. Literal text in front of the conversion is
    // refused here, although BuildFromNum accepts it.
    for (const char* format : {"%f", "%ld", "%i", "%u", "%s", "", "%d%d", "x%d"}) {
        EXPECT_EQ(0, s.ConvertToNum(&i, format)) << format;
    }
    EXPECT_EQ(0, s.ConvertToNum(&i, nullptr));
    // One check after all the calls is enough: the text is "2.5", so a call that wrote would have
    // left 2, and none of them could bring the 9 back.
    EXPECT_EQ(9, i);
    double d = 9;
    // A plain %e scans a float: it does not fit a double target.
    for (const char* format : {"%e", "%f", "%g", "%d", "%Le", "%lx", "", "%le%le"}) {
        EXPECT_EQ(0, s.ConvertToNum(&d, format)) << format;
    }
    EXPECT_EQ(0, s.ConvertToNum(&d, nullptr));
    EXPECT_EQ(9, d);
    EXPECT_EQ(0, s.ConvertToNum(static_cast<int*>(nullptr)));
    EXPECT_EQ(0, s.ConvertToNum(static_cast<double*>(nullptr)));
    // "0x." is no number: digits must follow the prefix.
    EXPECT_EQ(0, ZELUnicodeString("0x.").ConvertToNum(&d));
    EXPECT_EQ(9, d);
}

TEST(ZELUnicodeStringConvertToNum, RandomValuesReadAsSscanfReadsThem) {
    if (!kCLibraryIsOracle) {
        GTEST_SKIP() << kNoOracle;
    }
    std::mt19937_64 random(7u);
    ZELUnicodeString text;
    for (int i = 0; i < 100000; ++i) {
        const double value = FromBits(random());
        // "%.17g" and "%a" carry the full value, while "%.6e" drops digits and gives a text that
        // names a different double. Random patterns also produce "nan", "-nan" and infinities, and
        // these must read back with their sign.
        for (const char* format : {"%.17g", "%a", "%.6e"}) {
            text.BuildFromNum(value, format);
            double expected = 0;
            double actual = 0;
            Scanf(text.ConvertToChar(), "%le", &expected);
            ASSERT_EQ(1, text.ConvertToNum(&actual));
            ASSERT_TRUE(SameDouble(expected, actual)) << text.ConvertToChar();
        }
    }
}

// Bytes read in place, one number or a whole list at once, give what ConvertToNum gives of the
// same text: the quick paths for the usual decimal number change nothing.
TEST(ZELUnicodeStringConvertBytesToNum, ReadsInPlaceAsConvertToNumReads) {
    // The numbers near the limits follow from what a double holds exactly. 9007199254740992 is
    // 2^53, and the next whole number already needs rounding; 10^22 is the last power of ten that
    // is exact, so "1e22" and "1e23" fall on different sides. Tokens must hold no space, because
    // the list built from them later is split at spaces.
    std::vector<std::string> tokens = {
        "0", "42", "-17", "+17", "2.5", "2,5", "1e", "1e+x", "+.5", "-.5e-3", "1.", "1..2", "00x1",
        "0x1A", "-0x1p-3", "1.5e3xyz", "inf", "-infin", "nan", "-0", "1e400", "-1e-400", "\t7", "x",
        "-", "123456789012345678901234567890", "0X1", "-0x", "12x", "-nan", "-inf", "Infinity",
        "nan(1)", "-1.", ".", "-.", "0.000125", "-0e5",
        // around the limits of the short decimal path
        "9007199254740992", "9007199254740993", "-900719925474099.3", "1234567890123456789",
        "12345678901234567890", "0.0000000000000000001", "1e22", "1e23", "1e-22", "15e-23",
        "123e+20", "0.5e23", "1E5", "1e0001", "1e99999", "1e-99999", "1.e5", ".e5", "-e5", "1.2.3",
        "0.1", "-0.3", "5e-324", "1.7976931348623157e308", "2.5x", "-0.75#", "0.1234567x",
        "1.12345678x"};
    std::mt19937_64 random(11u);
    ZELUnicodeString text;
    for (int i = 0; i < 20000; ++i) {
        text.BuildFromNum(FromBits(random()), i % 2 == 0 ? "%.17g" : "%.9g");
        tokens.emplace_back(text.ConvertToChar());
    }
    // Decimal texts of ordinary size: 1 to 20 digits with a point anywhere or none, exponents
    // on both sides of 10^22, most of them on the short path and some just past its limits.
    for (int i = 0; i < 20000; ++i) {
        std::string token = random() % 2 == 0 ? "-" : "";
        const int digits = 1 + static_cast<int>(random() % 20);
        // The point is drawn from 0 to digits + 1. At 0 the text starts with it, as in ".57", and
        // the two highest values are never reached by d, so the text has no point. The exponents
        // added below run from -30 to 30.
        const int point = static_cast<int>(random() % (digits + 2));
        for (int d = 0; d < digits; ++d) {
            token += d == point ? "." : "";
            token += static_cast<char>('0' + random() % 10);
        }
        if (random() % 2 == 0) {
            token += (random() % 2 == 0 ? "e" : "E") +
                     std::to_string(static_cast<int>(random() % 61) - 30);
        }
        tokens.push_back(token);
    }
    std::string list;
    std::vector<double> expected;
    for (const std::string& token : tokens) {
        // A text without a number leaves the target as it was, in place as well.
        double value = 7.25;
        const int read = ZELUnicodeString(token.c_str()).ConvertToNum(&value);
        double inPlace = 7.25;
        ASSERT_EQ(read, ZELUnicodeString::ConvertBytesToNum(token.data(),
                                                            token.data() + token.size(), &inPlace))
            << token;
        ASSERT_TRUE(SameDouble(value, inPlace)) << token;
        // In a list, a text without a number still takes its place and counts, with the value 0.
        // This differs from the single reads above, which leave the target at 7.25 and return 0.
        expected.push_back(read == 1 ? value : 0.0);
        // Every third text is followed by three spaces, so a run of spaces must not count as empty
        // texts between them. A tab does not separate: "\t7" stays one text, and its tab is
        // skipped like the white space before a single number.
        list += token + (expected.size() % 3 == 0 ? "   " : " ");
    }
    // There is room for one number more than the list holds, and the call asks for that many. It
    // has to stop at the end of the bytes and return the true count.
    std::vector<double> read(tokens.size() + 1, -1.0);
    const int count = static_cast<int>(tokens.size());
    ASSERT_EQ(count, ZELUnicodeString::ConvertBytesToNums(list.data(), list.data() + list.size(),
                                                          read.data(), count + 1));
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(SameDouble(expected[i], read[i])) << tokens[i];
    }
    // A list shorter than asked for, and ranges that hold none.
    double few[3] = {};
    EXPECT_EQ(2, ZELUnicodeString::ConvertBytesToNums(" 1 2 ", " 1 2 " + 5, few, 3));
    EXPECT_EQ(2.0, few[1]);
    EXPECT_EQ(0, ZELUnicodeString::ConvertBytesToNums("", "", few, 3));
    EXPECT_EQ(0, ZELUnicodeString::ConvertBytesToNums(nullptr, nullptr, few, 3));
    EXPECT_EQ(0, ZELUnicodeString::ConvertBytesToNums("1", "1" + 1, nullptr, 1));
}

// What a list holds beside the numbers read: a text counts as whole only when it is a decimal
// number up to its space, and anything but spaces after the last number read is more.
TEST(ZELUnicodeStringConvertBytesToNums, TellsWhichTextsWereWholeAndWhetherMoreFollows) {
    // The two endings with a tab show where a text stops. In "1 2 3 \t" the space ends the third
    // number, so the tab is something more after it. In "1 2 3\t" the tab belongs to the third
    // text, which then is not whole, and nothing follows. A leading plus, a hexadecimal number and
    // "inf" are read but do not count as whole either.
    const struct {
        const char* text;
        int count;
        int read;
        int whole;
        bool more;
    } cases[] = {
        {"1 2 3", 3, 3, 3, false},
        {"  -1.5e3   2. .5  ", 3, 3, 3, false},
        {"1.2345678901234567890 2 3", 3, 3, 3, false}, // past the short path, from_chars
        {"1 2 3 4", 3, 3, 3, true},
        {"1 2 3 \t", 3, 3, 3, true},
        {"1 2", 3, 2, 2, false},
        {"+1 2 3", 3, 3, 2, false},
        {"1 0x1p3 inf", 3, 3, 1, false},
        {"1 two 3", 3, 3, 2, false},
        {"1 2 3e", 3, 3, 2, false},
        {"1 2 3\t", 3, 3, 2, false},
        {"1 2 123456789012345678901234.", 3, 3, 2, false},
        {"1.2.3 - .", 3, 3, 0, false},
        {"", 3, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        double numbers[3];
        int whole = -1;
        // Starting from the opposite of the expected flag, and from -1 for the count, makes a call
        // fail the test if it leaves either output unset.
        bool more = !c.more;
        const char* end = c.text + std::strlen(c.text);
        EXPECT_EQ(c.read,
                  ZELUnicodeString::ConvertBytesToNums(c.text, end, numbers, c.count, whole, more));
        EXPECT_EQ(c.whole, whole);
        EXPECT_EQ(c.more, more);
    }
    int whole = -1;
    bool more = true;
    // Both outputs must be set even when there are no bytes to read and nowhere to put numbers.
    EXPECT_EQ(0, ZELUnicodeString::ConvertBytesToNums(nullptr, nullptr, nullptr, 3, whole, more));
    EXPECT_EQ(0, whole);
    EXPECT_FALSE(more);
}

// ---------------------------------------------------------------------------------------------
// The same bytes on every platform

// The texts glibc makes of doubles, ints and unsigned ints with many formats, and the doubles
// it reads from many texts, in tests/data/core/number_text.tsv: one case a line, kind, value
// bits (hexadecimal; "none" where nothing is read), format ("-" for reading) and text, by tabs.
struct FixtureCase {
    char kind; // d: double, i: int, u: unsigned int, r: a double read with "%le"
    // Stays text because no number could stand for "none": all 64-bit patterns are doubles, so
    // none is free to mean that nothing was read.
    std::string bits;
    std::string format;
    std::string text;
};

std::string Unescaped(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char code = text[++i];
        // The two strings run in parallel: the position of a letter in the first is the index of
        // its character in the second. A new escape must be added to both at the same place. A
        // backslash at the very end of the text has no letter after it and was kept as it is
        // above.
        const char* const codes = "tnvfr\\";
        const char* const meant = "\t\n\v\f\r\\";
        plain += meant[std::strchr(codes, code) - codes];
    }
    return plain;
}

std::vector<FixtureCase> ReadFixture() {
    // Binary mode keeps Windows from translating line ends or stopping at a control character. If
    // the file cannot be opened, the loop reads no line and the empty result fails the size check
    // of the test that calls this.
    std::ifstream file(std::string(ZEL_TEST_DATA_DIR) + "/core/number_text.tsv", std::ios::binary);
    std::vector<FixtureCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        const std::size_t third = line.find('\t', second + 1);
        if (first != 1 || third == std::string::npos) {
            ADD_FAILURE() << "malformed fixture line: " << line;
            continue;
        }
        // For a line with kind d, bits 4004000000000000, format %g and text 2.5, the tabs lie at
        // 1, 18 and 21. The bits are then the 16 characters from position 2, the format the 2
        // characters from 19, and the text all that follows position 21.
        cases.push_back({line[0], line.substr(2, second - 2),
                         line.substr(second + 1, third - second - 1),
                         Unescaped(line.substr(third + 1))});
    }
    return cases;
}

TEST(ZELUnicodeStringNumberTextFixture, SameBytesAsGlibcOnEveryPlatform) {
    const std::vector<FixtureCase> cases = ReadFixture();
    ASSERT_GT(cases.size(), 1000u) << "tests/data/core/number_text.tsv is missing";
    ZELUnicodeString s;
    for (const FixtureCase& c : cases) {
        const std::uint64_t bits =
            c.bits == "none" ? 0 : std::strtoull(c.bits.c_str(), nullptr, 16);
        const char* const format = c.format.c_str();
        const bool wide = c.format.find('l') != std::string::npos;
        // For the integer kinds the value is in the low 32 bits, which are read as signed or
        // unsigned depending on the kind.
        const auto narrow = static_cast<std::uint32_t>(bits);
        switch (c.kind) {
        case 'd':
            EXPECT_EQ(1, s.BuildFromNum(FromBits(bits), format));
            EXPECT_EQ(c.text, Text(s)) << format << " " << c.bits;
            // With glibc the stored text is itself checked. A failure marked "fixture" means the
            // table and the C library disagree; one without that mark points at the string class.
            if (kCLibraryIsOracle) {
                EXPECT_EQ(c.text, Printf(format, FromBits(bits))) << "fixture: " << format;
            }
            break;
        case 'i':
        case 'u': {
            const int signedValue = static_cast<int>(narrow);
            EXPECT_EQ(1, c.kind == 'i' ? s.BuildFromNum(signedValue, format)
                                       : s.BuildFromNum(narrow, format));
            EXPECT_EQ(c.text, Text(s)) << c.kind << " " << format << " " << c.bits;
            // The bits ffffffff become -1 for kind i and 4294967295 for kind u, the same widening
            // that BuildFromNum does for its two argument types. This long long goes to printf
            // when the format has an l, since the argument must have the size the format names.
            const long long argument = c.kind == 'i' ? signedValue : static_cast<long long>(narrow);
            if (kCLibraryIsOracle) {
                EXPECT_EQ(c.text, wide            ? Printf(format, argument)
                                  : c.kind == 'i' ? Printf(format, signedValue)
                                                  : Printf(format, narrow))
                    << "fixture: " << format;
            }
            break;
        }
        default: {
            double actual = -777.0;
            const int read = ZELUnicodeString(c.text.c_str()).ConvertToNum(&actual);
            // Where nothing is to be read, the expected value is the starting value of the target,
            // so the comparison below also proves that the target was left alone.
            const double expected = c.bits == "none" ? -777.0 : FromBits(bits);
            EXPECT_EQ(c.bits == "none" ? 0 : 1, read) << '"' << c.text << '"';
            EXPECT_TRUE(SameDouble(expected, actual)) << '"' << c.text << "\" " << actual;
            if (kCLibraryIsOracle) {
                double oracle = -777.0;
                Scanf(c.text.c_str(), "%le", &oracle);
                EXPECT_TRUE(SameDouble(expected, oracle)) << "fixture: \"" << c.text << '"';
            }
            break;
        }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers under a comma-decimal locale

// Restores the "C" locale however the test ends.
struct CLocaleRestorer {
    // The locale belongs to the whole process, and other tests compare with printf on the
    // assumption of a decimal point. FAIL, GTEST_SKIP and a failed ASSERT return from the test in
    // the middle, and the destructor runs on those ways out as well.
    ~CLocaleRestorer() { std::setlocale(LC_ALL, "C"); }
};

TEST(ZELUnicodeStringLocale, NumbersIgnoreACommaDecimalLocale) {
    CLocaleRestorer restorer;
    // The POSIX names, then the Windows one.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr &&
        std::setlocale(LC_ALL, "de_DE.utf8") == nullptr &&
        std::setlocale(LC_ALL, "German_Germany.1252") == nullptr) {
        // With CI set in the environment a missing locale is a failure, so that such a run cannot
        // pass by quietly leaving this test out. On other machines the test is skipped.
        if (std::getenv("CI") != nullptr) {
            FAIL() << "the de_DE.UTF-8 locale is missing (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
        }
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    }
    // If printf still wrote a point here, the checks below would also pass for a formatter that
    // simply follows the locale, and would prove nothing.
    ASSERT_EQ("2,5", Printf("%g", 2.5)) << "the comma-decimal locale is not in force";

    ZELUnicodeString s;
    const FormatCase<double> doubles[] = {{2.5, "%g"},     {2.5, "%.10g"}, {2.5, "%.3f"},
                                          {2.5, "%10.2e"}, {2.5, "%#G"},   {-1234.5, "%.1f"}};
    // Entry i belongs to entry i of the table above. "2.50e+00" has 8 characters and gets two
    // spaces to reach width 10, and '#' keeps the zeros that %G would drop.
    const char* const expected[] = {"2.5", "2.5", "2.500", "  2.50e+00", "2.50000", "-1234.5"};
    for (std::size_t i = 0; i < std::size(doubles); ++i) {
        EXPECT_EQ(1, s.BuildFromNum(doubles[i].value, doubles[i].format));
        EXPECT_EQ(expected[i], Text(s)) << doubles[i].format;
    }

    double d = 0;
    EXPECT_EQ(1, ZELUnicodeString("2.5").ConvertToNum(&d));
    EXPECT_EQ(2.5, d);
    // The comma ends the number even where the locale makes it the decimal sign, so this is a
    // successful read of 2. The hexadecimal text below is -1.5 * 2 = -3.
    EXPECT_EQ(1, ZELUnicodeString("2,5").ConvertToNum(&d));
    EXPECT_EQ(2.0, d);
    EXPECT_EQ(1, ZELUnicodeString("-0x1.8p1").ConvertToNum(&d, "%lg"));
    EXPECT_EQ(-3.0, d);
}

// ---------------------------------------------------------------------------------------------
// Characters, search and parts

// "größe ∑ 😀" then ASCII: two-, three- and four-byte characters before a long ASCII run, so
// both the per-character and the eight-bytes-at-a-time steps are crossed.
const char kMixed[] = "gr\xC3\xB6\xC3\x9F"
                      "e \xE2\x88\x91 \xF0\x9F\x98\x80 abcdefghijklmnop:\xE2\x88\x91:";

TEST(ZELUnicodeStringCharacters, PositionsCountCodePoints) {
    const ZELUnicodeString s(kMixed);
    // Ten characters from "g" to the space after the emoji, sixteen letters, a colon, the sum sign
    // and a colon make 29. In bytes it is 38, since the five characters beyond ASCII take nine
    // bytes more than one each.
    EXPECT_EQ(29, s.GetLengthInChar());
    EXPECT_EQ(static_cast<int>(std::strlen(kMixed)), s.GetLengthInByte());
    EXPECT_EQ(6, s.SearchSubString("\xE2\x88\x91"));
    EXPECT_EQ(27, s.SearchSubString("\xE2\x88\x91", 7));
    EXPECT_EQ(27, s.SearchSubString("\xE2\x88\x91", 0, ZELUnicodeString::SearchLast));
    // The start is the lowest position allowed in both modes; SearchLast does not search backwards
    // from it. The last sum sign is at 27, before the start of 28, so there is no match.
    EXPECT_EQ(-1, s.SearchSubString("\xE2\x88\x91", 28, ZELUnicodeString::SearchLast));
    EXPECT_EQ(8, s.SearchSubString("\xF0\x9F\x98\x80"));
    EXPECT_EQ(10, s.SearchSubString("abc"));
    EXPECT_EQ(26, s.SearchSubString(":"));
    EXPECT_EQ(28, s.SearchSubString(":", 27));
    // The literal is split because a hexadecimal escape takes in all the hexadecimal digits that
    // follow, and "\x9Fe" would be read as one escape. Other literals in these tests are split for
    // the same reason.
    EXPECT_EQ("\xC3\xB6\xC3\x9F"
              "e",
              Text(s.SubString(2, 3)));
    EXPECT_EQ("\xF0\x9F\x98\x80 ab", Text(s.SubString(8, 4)));
    EXPECT_EQ(":\xE2\x88\x91:", Text(s.SubString(26, 10)));
    EXPECT_EQ(0, ZELUnicodeString().GetLengthInChar());
}

TEST(ZELUnicodeStringCharacters, InvalidUtf8StepsConsistently) {
    // A cut three-byte sequence and a stray continuation byte are one character each.
    const ZELUnicodeString s("\xE2\x82"
                             "A\x80"
                             "B");
    // The characters are the cut sequence at 0, "A" at 1, the stray byte at 2 and "B" at 3.
    // Length, search and SubString must all count this way, or a position found by one would be
    // wrong for another.
    EXPECT_EQ(4, s.GetLengthInChar());
    EXPECT_EQ(1, s.SearchSubString("A"));
    EXPECT_EQ(3, s.SearchSubString("B"));
    EXPECT_EQ("A\x80", Text(s.SubString(1, 2)));
    // A byte match inside a character is no character match.
    EXPECT_EQ(-1, ZELUnicodeString("\xE2\x82\xAC").SearchSubString("\x82"));
    // This match begins at a character but ends inside it. Both ends have to lie between
    // characters, as the whole three-byte match below does.
    EXPECT_EQ(-1, ZELUnicodeString("\xE2\x82\xAC").SearchSubString("\xE2\x82"));
    EXPECT_EQ(0, ZELUnicodeString("\xE2\x82\xAC").SearchSubString("\xE2\x82\xAC"));
}

TEST(ZELUnicodeStringSearch, BothModes) {
    struct Case {
        const char* text;
        const char* find;
        int start;
        ZELUnicodeString::ZELSearchMode mode;
        int expected;
    };
    const auto first = ZELUnicodeString::SearchFirst;
    const auto last = ZELUnicodeString::SearchLast;
    // Matches may overlap: in "aaaa" the last "aaa" begins at 1. A negative start counts as 0. An
    // empty search text is found at the start position itself, up to and including the end of the
    // string, so in "abc" it is found at 3 but not at 4.
    const Case cases[] = {{"urn:KELVO:Representation:loc:Part.3DRep", ":", 0, last, 28},
                          {"urn:KELVO:Representation:loc:Part.3DRep", ":", 0, first, 3},
                          {"urn:KELVO:Representation:loc:Part.3DRep", ":", 4, first, 9},
                          {"urn:KELVO:Representation:loc:Part.3DRep", ":", 29, last, -1},
                          {"a.kelvo#b.kelvo#c", ".kelvo#", 0, last, 9},
                          {"a.kelvo#b.kelvo#c", ".kelvo#", 0, first, 1},
                          {"a:b:c", ":", 4, last, -1},
                          {"a:b:c", ":", 3, last, 3},
                          {"a:b:c", ":", -5, first, 1},
                          {"aaaa", "aaa", 0, last, 1},
                          {"aaaa", "aaa", 0, first, 0},
                          {"abc", "abcd", 0, first, -1},
                          {"abc", "x", 0, last, -1},
                          {"abc", "", 1, first, 1},
                          {"abc", "", 3, last, 3},
                          {"abc", "", 4, first, -1},
                          {"abc", "c", 9, first, -1},
                          {"", "", 0, first, 0},
                          {"", "a", 0, last, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, ZELUnicodeString(c.text).SearchSubString(c.find, c.start, c.mode))
            << '"' << c.text << "\" \"" << c.find << "\" " << c.start << " " << c.mode;
    }
}

TEST(ZELUnicodeStringParts, SubStringClampsToTheString) {
    struct Case {
        int start;
        int length;
        const char* expected;
    };
    // The range is cut to the string, not moved: start -2 with length 4 covers the positions -2 to
    // 1, and "he" is what lies inside. The cases with INT_MIN and INT_MAX need care in the
    // arithmetic, since INT_MAX + INT_MAX does not fit an int, while -3 with INT_MAX still reaches
    // past the end and gives the whole text.
    const Case cases[] = {{1, 3, "ell"},
                          {0, 5, "hello"},
                          {-2, 4, "he"},
                          {3, 100, "lo"},
                          {5, 1, ""},
                          {10, 1, ""},
                          {1, -1, ""},
                          {0, 0, ""},
                          {INT_MIN, INT_MAX, ""},
                          {INT_MAX, INT_MAX, ""},
                          {-3, INT_MAX, "hello"}};
    const ZELUnicodeString s("hello");
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, Text(s.SubString(c.start, c.length))) << c.start << " " << c.length;
    }
}

// ---------------------------------------------------------------------------------------------
// Storage: borrow, copy, move, append, insert, compare

TEST(ZELUnicodeStringStorage, BorrowViewsAndCopiesOwn) {
    char buffer[] = "borrowed text";
    ZELUnicodeString view;
    // The view keeps the pointer to the buffer, so the buffer has to live as long as any string
    // that still borrows it.
    view.Borrow(buffer, std::strlen(buffer));
    EXPECT_EQ(buffer, view.ConvertToChar()); // the very bytes, no copy
    EXPECT_EQ(13, view.GetLengthInChar());

    const ZELUnicodeString copy(view);
    ZELUnicodeString assigned;
    assigned = view;
    EXPECT_NE(buffer, copy.ConvertToChar());
    EXPECT_NE(buffer, assigned.ConvertToChar());
    // Writing to the buffer after copying tells view and copies apart: the view shows the capital
    // letter, the two copies keep the old one.
    buffer[0] = 'B';
    EXPECT_EQ("Borrowed text", Text(view));
    EXPECT_EQ("borrowed text", Text(copy));
    EXPECT_EQ("borrowed text", Text(assigned));

    // Changing a view first takes a copy; the borrowed bytes stay as they are.
    ZELUnicodeString grown(std::move(view));
    EXPECT_TRUE(view.IsEmpty());
    // A move hands over the borrowed pointer itself, so the new string is a view as well and takes
    // its own copy at the Append that follows.
    EXPECT_EQ(buffer, grown.ConvertToChar());
    EXPECT_EQ(1, grown.Append("!"));
    EXPECT_EQ("Borrowed text!", Text(grown));
    EXPECT_STREQ("Borrowed text", buffer);
    ZELUnicodeString inserted;
    // The view covers the first 8 of 13 bytes, and a space stands after them where an owned text
    // has its terminating zero. The length given is what limits it, and Insert must not take in
    // the rest of the buffer.
    inserted.Borrow(buffer, 8);
    EXPECT_EQ(1, inserted.Insert(0, "<"));
    EXPECT_EQ("<Borrowed", Text(inserted));
    EXPECT_STREQ("Borrowed text", buffer);

    ZELUnicodeString none("x");
    // A null pointer gives an empty string whatever length comes with it, and the string still
    // returns a readable "" and not null.
    none.Borrow(nullptr, 5);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_STREQ("", none.ConvertToChar());
}

TEST(ZELUnicodeStringStorage, CopiesMovesAndZeroTermination) {
    ZELUnicodeString empty;
    EXPECT_STREQ("", empty.ConvertToChar());
    EXPECT_STREQ("", ZELUnicodeString(static_cast<const char*>(nullptr)).ConvertToChar());
    // With a length given, the zero in the middle is ordinary content. The string adds a zero of
    // its own behind the fifth byte.
    const ZELUnicodeString withZero("ab\0cd", 5);
    EXPECT_EQ(5, withZero.GetLengthInByte());
    EXPECT_EQ('\0', withZero.ConvertToChar()[5]);
    // A plain C string ends at its first zero, so this compares five bytes with two. Comparing
    // just up to the zero would call them equal.
    EXPECT_EQ(0, withZero == "ab");
    EXPECT_EQ(1, withZero == ZELUnicodeString("ab\0cd", 5));

    ZELUnicodeString a("first");
    ZELUnicodeString b("second");
    a = std::move(b);
    EXPECT_EQ("second", Text(a));
    EXPECT_TRUE(b.IsEmpty());
    const ZELUnicodeString& same = a;
    a = same; // self-assignment keeps the content
    EXPECT_EQ("second", Text(a));
    a = static_cast<const char*>(nullptr);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(ZELUnicodeStringStorage, AppendAndInsertOfItsOwnText) {
    // Long enough that each step reallocates the block the source text lies in.
    ZELUnicodeString s("0123456789");
    std::string expected = "0123456789";
    for (int i = 0; i < 6; ++i) {
        // The source is the string's own block. Growing must not free the old block before its
        // bytes are copied, or the appended half would be read from freed memory. Six doublings
        // turn 10 bytes into 640.
        EXPECT_EQ(1, s.Append(s));
        expected += expected;
    }
    EXPECT_EQ(expected, Text(s));
    // Here the source is a bare pointer into the middle of the block, so a test for the same
    // string object is not enough; the address itself must be recognised or the old block kept
    // until the copy is done.
    EXPECT_EQ(1, s.Append(s.ConvertToChar() + 5));
    expected += expected.substr(5);
    // The insertion splits its own source: the bytes from position 3 on have to move, yet the
    // inserted text must be the content as it was before the move.
    EXPECT_EQ(1, s.Insert(3, s));
    expected.insert(3, expected);
    EXPECT_EQ(expected, Text(s));
    // Source and target overlap, with the source 7 bytes further on in the same block. The
    // assignment must neither free the block first nor copy over bytes that it has still to read.
    s = s.ConvertToChar() + 7;
    expected = expected.substr(7);
    EXPECT_EQ(expected, Text(s));
    s += s;
    expected += expected;
    EXPECT_EQ(expected, Text(s));
}

TEST(ZELUnicodeStringStorage, InsertAtCharacterPositions) {
    struct Case {
        int position;
        const char* expected;
    };
    // Each accented letter takes two bytes, so position 1 is byte 2 and position 3 is the end at
    // byte 5. Positions outside the string are moved to its nearer end and are not refused.
    const Case cases[] = {{0, "[]\xC3\xA9t\xC3\xA9"},
                          {1, "\xC3\xA9[]t\xC3\xA9"},
                          {3, "\xC3\xA9t\xC3\xA9[]"},
                          {-5, "[]\xC3\xA9t\xC3\xA9"},
                          {100, "\xC3\xA9t\xC3\xA9[]"}};
    for (const auto& c : cases) {
        ZELUnicodeString s("\xC3\xA9t\xC3\xA9");
        EXPECT_EQ(1, s.Insert(c.position, "[]"));
        EXPECT_EQ(c.expected, Text(s)) << c.position;
    }
    ZELUnicodeString s("abc");
    EXPECT_EQ(1, s.Insert(1, ""));
    EXPECT_EQ("abc", Text(s));
}

TEST(ZELUnicodeStringStorage, ConcatenationAndComparison) {
    const ZELUnicodeString left("left");
    EXPECT_EQ("left+right", Text(left + ZELUnicodeString("+right")));
    EXPECT_EQ("left+", Text(left + "+"));
    EXPECT_EQ("<left", Text("<" + left));
    EXPECT_EQ("left", Text(left + static_cast<const char*>(nullptr)));
    EXPECT_EQ("left", Text(static_cast<const char*>(nullptr) + left));
    ZELUnicodeString s;
    s += "a";
    s += ZELUnicodeString("b");
    // The length limits what is taken to "cd". Appending null on the next line adds nothing and
    // still returns 1.
    EXPECT_EQ(1, s.Append("cdef", 2));
    EXPECT_EQ(1, s.Append(static_cast<const char*>(nullptr)));
    EXPECT_EQ("abcd", Text(s));

    EXPECT_TRUE(s == "abcd");
    EXPECT_FALSE(s == "abc");
    EXPECT_FALSE(s == "abcde");
    EXPECT_FALSE(s != ZELUnicodeString("abcd"));
    EXPECT_TRUE(s != ZELUnicodeString("abce"));
    // Null compares as an empty text: equal to an empty string and, as the last check shows,
    // unequal to one with content.
    EXPECT_TRUE(ZELUnicodeString() == static_cast<const char*>(nullptr));
    EXPECT_TRUE(ZELUnicodeString() == "");
    EXPECT_FALSE(s == static_cast<const char*>(nullptr));
}

TEST(ZELUnicodeStringStorage, ReserveKeepsContentAndBorrowedText) {
    const char text[] = "view";
    ZELUnicodeString s;
    s.Borrow(text, 4);
    EXPECT_EQ(1, s.Reserve(1000));
    EXPECT_NE(text, s.ConvertToChar());
    EXPECT_EQ("view", Text(s));
    const char* const block = s.ConvertToChar();
    // The 4 bytes of "view" and 99 times 10 more make 994, just within the 1000 reserved, so the
    // block must stay at the same address throughout.
    for (int i = 0; i < 99; ++i) {
        s.Append("0123456789");
    }
    EXPECT_EQ(block, s.ConvertToChar()); // no reallocation within the reserve
    // 2^40 bytes are more than a 32-bit counter can express. The request is refused with 0, and
    // the text that was there remains.
    EXPECT_EQ(0, s.Reserve(std::size_t{1} << 40));
    EXPECT_EQ(994, s.GetLengthInByte());
}

// ---------------------------------------------------------------------------------------------
// BuildFromWChar

TEST(ZELUnicodeStringWide, Utf16AndWideTextsBecomeUtf8) {
    struct Case {
        const char16_t* text;
        const char* expected;
    };
    // A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the text goes on
    // behind it; two in the wrong order give two of them. The line with U+20AC, U+07FF, U+0080 and
    // U+007F tests where the length of a character changes: three bytes, the last and the first of
    // two bytes, and the last of one byte.
    const Case cases[] = {{u"Gr\u00FC\u00DFe \U0001F600", "Gr\xC3\xBC\xC3\x9F"
                                                          "e \xF0\x9F\x98\x80"},
                          {u"a\xD800"
                           "b",
                           "a\xEF\xBF\xBD"
                           "b"},                         // lone high surrogate
                          {u"a\xDC00", "a\xEF\xBF\xBD"}, // lone low surrogate
                          {u"\xD83D", "\xEF\xBF\xBD"},   // high surrogate at the end
                          {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // pair in the wrong order
                          {u"\u20AC\u07FF\u0080\u007F", "\xE2\x82\xAC\xDF\xBF\xC2\x80\x7F"},
                          {u"", ""}};
    for (const auto& c : cases) {
        ZELUnicodeString s("old");
        EXPECT_EQ(1, s.BuildFromWChar(c.text));
        EXPECT_EQ(c.expected, Text(s));
    }
    ZELUnicodeString s("old");
    EXPECT_EQ(0, s.BuildFromWChar(static_cast<const char16_t*>(nullptr)));
    EXPECT_TRUE(s.IsEmpty());

    // wchar_t has 16 bits on Windows, where the emoji is a surrogate pair, and 32 bits on Linux,
    // where it is a single unit. The bytes and the count of 7 characters must be the same for
    // both.
    EXPECT_EQ(1, s.BuildFromWChar(L"Gr\u00FC\u00DFe \U0001F600"));
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F"
              "e \xF0\x9F\x98\x80",
              Text(s));
    EXPECT_EQ(7, s.GetLengthInChar());
    if constexpr (sizeof(wchar_t) == 4) {
        // A 32-bit unit can hold values that are no characters. 0x110000 lies just past the last
        // code point and 0xD800 is a surrogate, so both become U+FFFD, while 0x10FFFF is the last
        // valid one and keeps its four bytes.
        const wchar_t invalid[] = {static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0xD800),
                                   static_cast<wchar_t>(0x10FFFF), 0};
        EXPECT_EQ(1, s.BuildFromWChar(invalid));
        EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD\xF4\x8F\xBF\xBF", Text(s));
    }
    EXPECT_EQ(0, s.BuildFromWChar(static_cast<const wchar_t*>(nullptr)));
    EXPECT_TRUE(s.IsEmpty());
}

} // namespace
