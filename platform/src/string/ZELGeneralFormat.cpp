// "%.Ng" without printf's cost. The value is scaled by a power of ten into an N-digit integer
// part in double-double arithmetic (about 96 correct bits), far more than the 53 bits of the
// value, so the rounding to N digits is decided exactly unless the scaled value lies within a
// hair of a half: those rare cases (and exact ties, which printf breaks to even) go back to the
// exact conversion of <charconv>.
#include "ZELGeneralFormat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ZELGeneralFormat {
namespace {

struct DoubleDouble {
    double hi;
    double lo;
};

DoubleDouble QuickTwoSum(double a, double b) {
    const double sum = a + b;
    return {sum, b - (sum - a)};
}

// a * b as an exact sum of two doubles.
DoubleDouble TwoProduct(double a, double b) {
    const double product = a * b;
#if defined(FP_FAST_FMA)
    return {product, std::fma(a, b, -product)};
#else
    // Dekker's product: split each factor into halves of 26 bits whose products are exact.
    constexpr double kSplitter = 134217729.0; // 2^27 + 1
    const double ta = kSplitter * a;
    const double aHigh = ta - (ta - a);
    const double aLow = a - aHigh;
    const double tb = kSplitter * b;
    const double bHigh = tb - (tb - b);
    const double bLow = b - bHigh;
    return {product, ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow};
#endif
}

// 10^k as (hi + lo) * 2^exponent with hi in [1, 2).
struct PowerOfTen {
    double hi;
    double lo;
    int exponent;
};

// The powers that scale a normal double to up to kMaxPrecision + 1 integer digits.
constexpr int kMinPower = -310;
constexpr int kMaxPower = 325;
constexpr int kPowerCount = kMaxPower - kMinPower + 1;

struct PowerTable {
    PowerOfTen powers[kPowerCount];

    // Built by repeated exact-ish steps of ten: each step loses about 2^-105, so even the
    // farthest entry keeps more than 95 correct bits.
    PowerTable() {
        PowerOfTen up{1.0, 0.0, 0};
        PowerOfTen down = up;
        powers[-kMinPower] = up;
        for (int k = 1; k <= kMaxPower; ++k) {
            const DoubleDouble product = TwoProduct(up.hi, 10.0);
            const DoubleDouble sum = QuickTwoSum(product.hi, product.lo + up.lo * 10.0);
            up.hi = sum.hi;
            up.lo = sum.lo;
            while (up.hi >= 2.0) {
                up.hi *= 0.5;
                up.lo *= 0.5;
                ++up.exponent;
            }
            powers[k - kMinPower] = up;
        }
        for (int k = -1; k >= kMinPower; --k) {
            const double quotient = down.hi / 10.0;
            const DoubleDouble back = TwoProduct(quotient, 10.0);
            const double remainder = ((down.hi - back.hi) - back.lo) + down.lo;
            const DoubleDouble sum = QuickTwoSum(quotient, remainder / 10.0);
            down.hi = sum.hi;
            down.lo = sum.lo;
            while (down.hi < 1.0) {
                down.hi *= 2.0;
                down.lo *= 2.0;
                --down.exponent;
            }
            powers[k - kMinPower] = down;
        }
    }
};

const PowerOfTen& Power(int k) {
    static const PowerTable table;
    return table.powers[k - kMinPower];
}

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

// floor(e * log10(2)) for the binary exponents of doubles.
int FloorLog10OfPowerOfTwo(int e) {
    const long long scaled = static_cast<long long>(e) * 78913; // log10(2) * 2^18
    return static_cast<int>(scaled >= 0 ? scaled >> 18 : -((-scaled + 262143) >> 18));
}

// 2^e for -1022 <= e <= 1023.
double PowerOfTwo(int e) {
    const std::uint64_t bits = static_cast<std::uint64_t>(e + 1023) << 52;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

char* FormatGeneral(double value, int precision, char* out) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0 || biased == 0x7FF || precision < 1 || precision > kMaxPrecision) {
        return nullptr;
    }
    // |value| = mantissa * 2^(binary - 52), with 2^binary <= |value| < 2^(binary + 1).
    const double mantissa =
        static_cast<double>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52));
    const int binary = biased - 1023;
    const auto limit = static_cast<double>(kPowersOfTen[precision]);
    // The decimal exponent is this or one more.
    int decimal = FloorLog10OfPowerOfTwo(binary);
    DoubleDouble scaled{};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const PowerOfTen& power = Power(precision - 1 - decimal);
        const DoubleDouble product = TwoProduct(mantissa, power.hi);
        scaled = QuickTwoSum(product.hi, product.lo + mantissa * power.lo);
        const double scale = PowerOfTwo(binary - 52 + power.exponent);
        scaled.hi *= scale;
        scaled.lo *= scale;
        if (scaled.hi < limit) {
            break;
        }
        ++decimal;
    }
    // The integer and fractional parts of the scaled value (below 10^16).
    auto digits = static_cast<std::uint64_t>(scaled.hi);
    double fraction = (scaled.hi - static_cast<double>(digits)) + scaled.lo;
    if (fraction < 0) {
        --digits;
        fraction += 1.0;
    } else if (fraction >= 1.0) {
        ++digits;
        fraction -= 1.0;
    }
    if (std::fabs(fraction - 0.5) < 1e-6) {
        return nullptr;
    }
    if (fraction > 0.5) {
        ++digits;
    }
    if (digits >= kPowersOfTen[precision]) {
        digits /= 10;
        ++decimal;
    }

    char text[24];
    const char* const textEnd = std::to_chars(text, text + sizeof text, digits).ptr;
    auto used = static_cast<int>(textEnd - text);
    if (used != precision) {
        return nullptr; // cannot happen: the scaled value has precision integer digits
    }
    while (used > 1 && text[used - 1] == '0') {
        --used;
    }
    char* p = out;
    if (bits >> 63) {
        *p++ = '-';
    }
    if (decimal < -4 || decimal >= precision) {
        *p++ = text[0];
        if (used > 1) {
            *p++ = '.';
            std::memcpy(p, text + 1, static_cast<std::size_t>(used - 1));
            p += used - 1;
        }
        *p++ = 'e';
        *p++ = decimal < 0 ? '-' : '+';
        const int magnitude = decimal < 0 ? -decimal : decimal;
        if (magnitude < 10) {
            *p++ = '0';
        }
        return std::to_chars(p, p + 4, magnitude).ptr;
    }
    if (decimal >= 0) {
        const int whole = decimal + 1;
        std::memcpy(p, text, static_cast<std::size_t>(whole));
        p += whole;
        if (used > whole) {
            *p++ = '.';
            std::memcpy(p, text + whole, static_cast<std::size_t>(used - whole));
            p += used - whole;
        }
        return p;
    }
    *p++ = '0';
    *p++ = '.';
    for (int zeros = -decimal - 1; zeros > 0; --zeros) {
        *p++ = '0';
    }
    std::memcpy(p, text, static_cast<std::size_t>(used));
    return p + used;
}

} // namespace ZELGeneralFormat
