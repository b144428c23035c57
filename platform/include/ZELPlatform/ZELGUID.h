#ifndef ZELGUID_h
#define ZELGUID_h

/// @file

#include <cstdint>

/// A 128-bit identifier of a class or an interface, laid out as a COM GUID.
///
/// Threads: a value with no shared state; different objects may be used on different threads at
/// once, and one object may be read on several threads while none changes it.
struct ZELGUID {
    std::uint32_t Data1;   ///< the first 32 bits
    std::uint16_t Data2;   ///< the next 16 bits
    std::uint16_t Data3;   ///< the next 16 bits
    std::uint8_t Data4[8]; ///< the last 64 bits, as 8 bytes in order
};

/// An interface identifier: the GUID under which an interface is queried.
using ZELIID = ZELGUID;

/// True when both identifiers have the same 128 bits.
inline bool operator==(const ZELGUID& left, const ZELGUID& right) noexcept {
    if (left.Data1 != right.Data1 || left.Data2 != right.Data2 || left.Data3 != right.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (left.Data4[i] != right.Data4[i]) {
            return false;
        }
    }
    return true;
}

/// True when the identifiers differ in any bit.
inline bool operator!=(const ZELGUID& left, const ZELGUID& right) noexcept {
    return !(left == right);
}

#endif
