#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELPlatform/ZELGetEnv.h>

#include <climits>

int ZELKelvoCompressionLevelOfText(const char* text) noexcept {
    if (text == nullptr) {
        return ZEL_KELVO_DEFAULT_COMPRESSION_LEVEL;
    }
    // atoi's reading without its undefined behaviour for a number that does not fit an int:
    // such a number saturates.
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

namespace {
// Read when the library is loaded, so that the level is one for the whole process.
const int levelAtLoad = ZELKelvoCompressionLevelOfText(ZELGetEnv("COMPRESSION_LEVEL"));
} // namespace

int ZELKelvoCompressionLevel() noexcept {
    return levelAtLoad;
}
