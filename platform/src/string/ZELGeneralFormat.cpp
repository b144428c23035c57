// "%.Ng" without printf's cost, in integer arithmetic only. The value m * 2^e is multiplied by a
// 128-bit truncation of 10^k that puts N digits before the point; the product keeps 64 bits of
// the fraction, wrong by less than two of their units, so rounding to N digits is decided
// exactly except within two units of a half. There an exact test tells a true tie (broken to
// even, as printf breaks it) from a value merely that close to one, which goes back to the exact
// conversion of <charconv>: about one value in 2^62.
#include "ZELGeneralFormat.h"

#include "string/ZELBitScan.h"

#include <cstdint>
#include <cstring>

namespace ZELGeneralFormat {
namespace {

// The digits are put together in words whose first byte is the lowest.
#if defined(__BYTE_ORDER__) && defined(__ORDER_BIG_ENDIAN__) &&                                    \
    __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#error "the digit words below are stored little-endian"
#endif

// The text's widest store: a sign, the kMaxPrecision - 1 digits before a point, the point and a
// block of sixteen digits.
static_assert(1 + (kMaxPrecision - 1) + 1 + 16 <= kOutputSize, "out is too small for the blocks");

// The digit words hold at most sixteen digits, and the scaled value stays below 2^50.
static_assert(kMaxPrecision <= 15, "the digits must fit two words");

struct Words {
    std::uint64_t high;
    std::uint64_t low;
};

constexpr Words Multiply(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    const Wide product = static_cast<Wide>(a) * b;
    return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
    const std::uint64_t aLow = a & 0xFFFFFFFFu;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFu;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t middle = (lowLow >> 32) + (aHigh * bLow & 0xFFFFFFFFu) + aLow * bHigh;
    return {aHigh * bHigh + (aHigh * bLow >> 32) + (middle >> 32),
            (middle << 32) | (lowLow & 0xFFFFFFFFu)};
#endif
}

// Right shifts of negative numbers are arithmetic (floor) on every compiler built for.
static_assert((-3 >> 1) == -2, "right shifts must round down");

constexpr int FloorLog10OfPowerOfTwo(int e) {
    return (e * 78913) >> 18; // log10(2) * 2^18, checked below for every normal binary exponent
}

constexpr int FloorLog2OfPowerOfTen(int k) {
    return (k * 1741647) >> 19; // log2(10) * 2^19, checked below for every power of the table
}

// The powers of ten that scale a normal double to up to kMaxPrecision integer digits: 10^k is
// about significands[k - kMinPower] * 2^(FloorLog2OfPowerOfTen(k) - 127), the significand in
// [2^127, 2^128) and never above the true one.
constexpr int kMinPower = -308;
constexpr int kMaxPower = 322;
constexpr int kPowerCount = kMaxPower - kMinPower + 1;

// Every step to the next power truncates once, a relative loss below 2^-127, so after at most
// 322 steps a significand is short of the truth by less than 2^-118.6 of it: under 1024 units.
constexpr std::uint64_t kSignificandShortfall = 1024;

// The smallest doubles not below 10^n, as bits: a positive double is at least 10^n exactly when
// its bits are at least these, for the n = floor(log10(2^e)) + 1 of every normal binary e.
constexpr int kMinCeiling = -307;
constexpr int kMaxCeiling = 308;
constexpr int kCeilingCount = kMaxCeiling - kMinCeiling + 1;

struct PowerTables {
    Words significands[kPowerCount];
    std::uint64_t ceilings[kCeilingCount];
    // Checked at compile time: FloorLog2OfPowerOfTen gives every significand's exponent;
    // FloorLog10OfPowerOfTwo gives the decade of every normal binary exponent; and no truncated
    // significand lies so close below a 53-bit boundary that its shortfall could cross it (which
    // would make the ceiling one too small).
    bool exponentsAgree;
    bool decadesAgree;
    bool ceilingsAreExact;
};

// significand * 10 / 2^shift, truncated, with the shift (3 or 4) that keeps it in [2^127, 2^128).
constexpr Words TimesTen(Words significand, int& shift) {
    const Words low = Multiply(significand.low, 10);
    const Words high = Multiply(significand.high, 10);
    const std::uint64_t middle = high.low + low.high;
    const std::uint64_t top = high.high + (middle < low.high ? 1 : 0);
    shift = top >= 8 ? 4 : 3;
    return {(top << (64 - shift)) | (middle >> shift),
            (middle << (64 - shift)) | (low.low >> shift)};
}

// significand * 2^shift / 10, truncated, with the shift (3 or 4) that keeps it in [2^127, 2^128).
constexpr Words TenthOf(Words significand, int& shift) {
    const std::uint64_t quotientHigh = significand.high / 10;
    std::uint64_t remainder = significand.high % 10;
    const std::uint64_t upper = (remainder << 32) | (significand.low >> 32);
    remainder = upper % 10;
    const std::uint64_t lower = (remainder << 32) | (significand.low & 0xFFFFFFFFu);
    remainder = lower % 10;
    const std::uint64_t quotientLow = ((upper / 10) << 32) | (lower / 10);
    shift = quotientHigh >= (std::uint64_t{1} << 60) ? 3 : 4;
    return {(quotientHigh << shift) | (quotientLow >> (64 - shift)),
            (quotientLow << shift) | ((remainder << shift) / 10)};
}

constexpr PowerTables BuildPowerTables() {
    PowerTables tables{};
    tables.exponentsAgree = true;
    tables.decadesAgree = true;
    tables.ceilingsAreExact = true;
    const Words one{std::uint64_t{1} << 63, 0};
    tables.significands[-kMinPower] = one;
    Words up = one;
    int upExponent = 0; // of 10^k over 2^127
    for (int k = 1; k <= kMaxPower; ++k) {
        int shift = 0;
        up = TimesTen(up, shift);
        upExponent += shift;
        tables.significands[k - kMinPower] = up;
        tables.exponentsAgree = tables.exponentsAgree && upExponent == FloorLog2OfPowerOfTen(k);
    }
    Words down = one;
    int downExponent = 0;
    for (int k = -1; k >= kMinPower; --k) {
        int shift = 0;
        down = TenthOf(down, shift);
        downExponent -= shift;
        tables.significands[k - kMinPower] = down;
        tables.exponentsAgree = tables.exponentsAgree && downExponent == FloorLog2OfPowerOfTen(k);
    }
    // 10^d <= 2^e < 10^(d + 1), where for d other than 0, 10^d <= 2^e means floor(d log2(10)) < e
    // (d log2(10) being irrational).
    for (int e = -1022; e <= 1023; ++e) {
        const int d = FloorLog10OfPowerOfTwo(e);
        const bool atLeastPower = d == 0 ? e >= 0 : FloorLog2OfPowerOfTen(d) < e;
        const bool belowNext = d + 1 == 0 ? e < 0 : e <= FloorLog2OfPowerOfTen(d + 1);
        tables.decadesAgree = tables.decadesAgree && atLeastPower && belowNext;
    }
    for (int n = kMinCeiling; n <= kMaxCeiling; ++n) {
        const Words significand = tables.significands[n - kMinPower];
        // 10^n = 2^n * 5^n is held exactly while 5^n has at most 128 bits.
        const bool exact = n >= 0 && n <= 55;
        const std::uint64_t droppedHigh = significand.high & 0x7FF;
        const bool dropsBits = droppedHigh != 0 || significand.low != 0;
        if (!exact && droppedHigh == 0x7FF &&
            significand.low > ~std::uint64_t{0} - kSignificandShortfall) {
            tables.ceilingsAreExact = false;
        }
        const std::uint64_t mantissa = (significand.high >> 11) + (!exact || dropsBits ? 1 : 0);
        // A mantissa carried to 2^53 moves into the next binade by itself.
        const auto biased = static_cast<std::uint64_t>(FloorLog2OfPowerOfTen(n) + 1023);
        tables.ceilings[n - kMinCeiling] = ((biased - 1) << 52) + mantissa;
    }
    return tables;
}

constexpr PowerTables kTables = BuildPowerTables();
static_assert(kTables.exponentsAgree, "FloorLog2OfPowerOfTen disagrees with the table");
static_assert(kTables.decadesAgree, "FloorLog10OfPowerOfTwo misses a decade");
static_assert(kTables.ceilingsAreExact, "a ceiling of 10^n could be one too small");

constexpr std::uint64_t kPowersOfTen[] = {1ull,
                                          10ull,
                                          100ull,
                                          1000ull,
                                          10000ull,
                                          100000ull,
                                          1000000ull,
                                          10000000ull,
                                          100000000ull,
                                          1000000000ull,
                                          10000000000ull,
                                          100000000000ull,
                                          1000000000000ull,
                                          10000000000000ull,
                                          100000000000000ull,
                                          1000000000000000ull,
                                          10000000000000000ull};

// Decimal digits as numbers 0..9, one per byte, the first in the lowest. Each step splits every
// lane at once into a quotient, kept in the low half of the lane, and a remainder, moved to its
// high half: by 100 with 10486 / 2^20, exact below 10^4, and by 10 with 103 / 2^10, exact below
// 100. (lanes << half) + quotient * (1 - (divisor << half)) is that split in one multiplication.
//
// The four digits of each 32-bit lane of lanes (each below 10^4).
std::uint64_t FourDigitLanes(std::uint64_t lanes) {
    const std::uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
    lanes = (lanes << 16) + hundreds * (1 - (std::uint64_t{100} << 16));
    const std::uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
    return (lanes << 8) + tens * (1 - (std::uint64_t{10} << 8));
}

// The eight digits of value < 10^8.
std::uint64_t EightDigits(std::uint64_t value) {
    return FourDigitLanes((value << 32) + (value / 10000) * (1 - (std::uint64_t{10000} << 32)));
}

// Up to sixteen digits as numbers 0..9, one per byte, the first in the lowest byte of first.
struct DigitString {
    std::uint64_t first;
    std::uint64_t second;
};

// The string without its first count (1 to 15) digits.
DigitString DropDigits(DigitString text, int count) {
    if (count >= 8) {
        return {text.second >> (8 * (count - 8)), 0};
    }
    return {(text.first >> (8 * count)) | (text.second << (64 - 8 * count)),
            text.second >> (8 * count)};
}

// Writes all sixteen bytes, zero bytes as '0': what follows the text's end is no part of it, and
// out has room for the blocks (see kOutputSize). Held in registers, not read back from memory,
// the words reach out without a wide load of narrower stores, which would wait for them.
void StoreDigits(char* at, DigitString text) {
    constexpr std::uint64_t kAsciiZeros = 0x3030303030303030ull;
    const std::uint64_t first = text.first + kAsciiZeros;
    const std::uint64_t second = text.second + kAsciiZeros;
    std::memcpy(at, &first, 8);
    std::memcpy(at + 8, &second, 8);
}

} // namespace

char* FormatGeneral(double value, int precision, char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::uint64_t magnitude = bits & ~(std::uint64_t{1} << 63);
    const int biased = static_cast<int>(magnitude >> 52);
    const auto negative = static_cast<int>(bits >> 63);
    if (precision < 1 || precision > kMaxPrecision || biased == 0x7FF) {
        return nullptr;
    }
    if (biased == 0) {
        if (magnitude != 0) {
            return nullptr; // subnormal
        }
        out[0] = '-';
        out[negative] = '0';
        return out + negative + 1;
    }
    // |value| = mantissa * 2^(binary - 52), with 2^binary <= |value| < 2^(binary + 1).
    const std::uint64_t mantissa =
        (magnitude & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int binary = biased - 1023;
    int decimal = FloorLog10OfPowerOfTwo(binary);
    decimal += magnitude >= kTables.ceilings[decimal + 1 - kMinCeiling] ? 1 : 0;

    // value * 10^power has precision integer digits: mantissa * significand / 2^shift, shift
    // in [130, 180] since the product has 180 or 181 bits and the scaled value 1 to 50 bits.
    const int power = precision - 1 - decimal;
    const Words significand = kTables.significands[power - kMinPower];
    const int shift = 52 - binary - (FloorLog2OfPowerOfTen(power) - 127);
    const Words upper = Multiply(mantissa, significand.high);
    const Words lower = Multiply(mantissa, significand.low);
    // The product over 2^64 (below 2^117), then its integer part and 64 bits of fraction.
    const std::uint64_t productLow = upper.low + lower.high;
    const std::uint64_t productHigh = upper.high + (productLow < lower.high ? 1 : 0);
    const int fractionShift = shift - 128;
    std::uint64_t digits = productHigh >> fractionShift;
    const std::uint64_t fraction =
        (productHigh << (64 - fractionShift)) | (productLow >> fractionShift);
    // The fraction falls short of the truth by under 1/16 of its unit from the significand
    // (2^-118.6 of a value below 2^50), under 1/4 from the product's dropped low word (2^-66, the
    // shift being at least 130) and under one from its own dropped bits: under two in all.
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    constexpr std::uint64_t kFractionShortfall = 2;
    if (fraction - (kHalf - kFractionShortfall) <= kFractionShortfall) {
        // Within 2^-62 of a half: a tie, or too close to tell. Twice the value,
        // mantissa * 2^(binary - 52 + power + 1) * 5^power, is an odd integer only when the twos
        // cancel (else it is even or no integer). With a negative power that leaves the odd part
        // of the mantissa over 5^-power, at least 2, so 5^-power < 2^52: unless the fives divide
        // the mantissa, it lies 5^-22 (2^-51) or more from any integer, far outside this window.
        if (static_cast<int>(ZELBitScan::Lowest(mantissa)) + (binary - 52) + power + 1 != 0) {
            return nullptr;
        }
        digits += digits & 1;
    } else {
        digits += fraction > kHalf ? 1 : 0;
    }
    if (digits == kPowersOfTen[precision]) {
        digits = kPowersOfTen[precision - 1];
        ++decimal;
    }

    // The digits from the first, as numbers in bytes; trailing zeros are zero bytes like those
    // after the digits.
    DigitString text;
    if (precision <= 4) {
        text.first = FourDigitLanes(digits) >> (8 * (4 - precision));
        text.second = 0;
    } else if (precision <= 8) {
        text.first = EightDigits(digits) >> (8 * (8 - precision));
        text.second = 0;
    } else {
        const std::uint64_t head = EightDigits(digits / 100000000);
        const std::uint64_t tail = EightDigits(digits % 100000000);
        const int leadingZeros = 8 * (16 - precision);
        text.first = (head >> leadingZeros) | (tail << (64 - leadingZeros));
        text.second = tail >> leadingZeros;
    }
    const int used = text.second != 0 ? 9 + static_cast<int>(ZELBitScan::Highest(text.second) / 8)
                                      : 1 + static_cast<int>(ZELBitScan::Highest(text.first) / 8);

    out[0] = '-';
    char* p = out + negative;
    if (decimal < -4 || decimal >= precision) {
        StoreDigits(p, text);
        p[1] = '.';
        StoreDigits(p + 2, DropDigits(text, 1));
        p += used > 1 ? used + 1 : 1;
        p[0] = 'e';
        p[1] = decimal < 0 ? '-' : '+';
        p += 2;
        int exponent = decimal < 0 ? -decimal : decimal;
        if (exponent >= 100) {
            *p++ = static_cast<char>('0' + exponent / 100);
            exponent %= 100;
        }
        p[0] = static_cast<char>('0' + exponent / 10);
        p[1] = static_cast<char>('0' + exponent % 10);
        return p + 2;
    }
    if (decimal >= 0) {
        const int whole = decimal + 1;
        StoreDigits(p, text);
        if (used <= whole) {
            return p + whole;
        }
        p[whole] = '.';
        StoreDigits(p + whole + 1, DropDigits(text, whole));
        return p + used + 1;
    }
    // "0.", then -decimal - 1 zeros (at most three) before the digits.
    std::memcpy(p, "0.000000", 8);
    StoreDigits(p + 1 - decimal, text);
    return p + 1 - decimal + used;
}

} // namespace ZELGeneralFormat
