#include "streams/ZELKelvoCompressionLevel.h"

#include <ZELPlatform/ZELGetEnv.h>

#include <climits>

int ZELKelvoReadCompressionLevel() {
    const char* text = ZELGetEnv("COMPRESSION_LEVEL");
    if (text == nullptr) {
        return 5;
    }
    // atoi's reading (blanks, an optional sign, decimal digits), without its undefined
    // behaviour for a number that does not fit an int: such a number saturates.
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) {
        ++text;
    }
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') {
        ++text;
    }
    long long magnitude = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1) {
            magnitude = static_cast<long long>(INT_MAX) + 1;
        }
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}
