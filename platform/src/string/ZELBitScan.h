#ifndef ZELBitScan_h
#define ZELBitScan_h

// Internal: the positions of the lowest and highest set bits of a word and their count, through
// the compiler's own instructions for them. Lowest and Highest take no zero word.

#include <cstdint>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif

namespace ZELBitScan {

inline unsigned Lowest(std::uint32_t word) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward(&index, word);
    return static_cast<unsigned>(index);
#else
    return static_cast<unsigned>(__builtin_ctz(word));
#endif
}

inline unsigned Lowest(std::uint64_t word) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanForward64(&index, word);
    return static_cast<unsigned>(index);
#else
    return static_cast<unsigned>(__builtin_ctzll(word));
#endif
}

inline unsigned Highest(std::uint64_t word) noexcept {
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index;
    _BitScanReverse64(&index, word);
    return static_cast<unsigned>(index);
#else
    return 63u - static_cast<unsigned>(__builtin_clzll(word));
#endif
}

// The number of set bits of a word (which may be zero).
inline unsigned Count(std::uint64_t word) noexcept {
#if defined(__POPCNT__)
    return static_cast<unsigned>(__builtin_popcountll(word));
#else
    // Without the instruction (the x86-64 baseline), in a few steps rather than a library call.
    word = word - ((word >> 1) & 0x5555555555555555ull);
    word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<unsigned>((word * 0x0101010101010101ull) >> 56);
#endif
}

} // namespace ZELBitScan

#endif
