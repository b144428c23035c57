#ifndef ZELResult_h
#define ZELResult_h

/// @file
/// Result codes of the framework, in the manner of COM results: a long where every failure is
/// negative. The failures are defined from their 32-bit values so that they stay negative where
/// long has 64 bits (0x80004005 as a plain long literal would be positive there).

#include <ZELPlatform/ZELPlatformExport.h>

#include <cstdint>

/// Every result code once: its 32-bit value, its name and what it means. ZELResultName and
/// ZELResultMeaning are made from it, and each constant below is checked against it.
#define ZEL_RESULT_CODES(X)                                                                        \
    X(0x00000000u, S_OK, "success")                                                                \
    X(0x00000001u, S_FALSE, "success, but nothing was found or written")                           \
    X(0x00000002u, ZEL_S_ATTRIBUTE_MISSING,                                                        \
      "success, but the attribute is missing or empty: the value is unchanged")                    \
    X(0x80004005u, E_FAIL, "unspecified failure")                                                  \
    X(0x80070057u, E_INVALIDARG, "an argument is not valid")                                       \
    X(0x80004001u, E_NOTIMPL, "not implemented")                                                   \
    X(0x8007000Eu, E_OUTOFMEMORY, "memory cannot be had")

// The COM names are macros, as in the Windows headers, which may have given them already.
#ifndef S_OK
/// Success.
#define S_OK (static_cast<long>(0))
#endif
#ifndef S_FALSE
/// Success, but nothing was found or written.
#define S_FALSE (static_cast<long>(1))
#endif
#ifndef E_FAIL
/// Unspecified failure.
#define E_FAIL (static_cast<long>(static_cast<std::int32_t>(0x80004005u)))
#endif
#ifndef E_INVALIDARG
/// An argument is not valid.
#define E_INVALIDARG (static_cast<long>(static_cast<std::int32_t>(0x80070057u)))
#endif
#ifndef E_NOTIMPL
/// Not implemented.
#define E_NOTIMPL (static_cast<long>(static_cast<std::int32_t>(0x80004001u)))
#endif
#ifndef E_OUTOFMEMORY
/// Memory cannot be had.
#define E_OUTOFMEMORY (static_cast<long>(static_cast<std::int32_t>(0x8007000Eu)))
#endif
/// Returned by the attribute readers for a missing or empty attribute; a success, as callers
/// that test only the sign take it.
#define ZEL_S_ATTRIBUTE_MISSING (static_cast<long>(2))

/// @cond
#define ZEL_RESULT_CHECK(value, name, meaning)                                                     \
    static_assert((name) == static_cast<long>(static_cast<std::int32_t>(value)),                   \
                  #name " is not the value of its table entry");
ZEL_RESULT_CODES(ZEL_RESULT_CHECK)
#undef ZEL_RESULT_CHECK
/// @endcond

/// True for every success code (S_OK, S_FALSE and other non-negative results).
#define ZEL_SUCCEEDED(result) ((result) >= 0)
/// True for every failure code.
#define ZEL_FAILED(result) ((result) < 0)

/// The name of a result code ("S_OK", "E_FAIL" ...). Like ZELResultMeaning, it reads a constant
/// table: any thread.
/// @returns the name; null for a value that is no code of the framework.
ZEL_PLATFORM_EXPORT const char* ZELResultName(long result) noexcept;
/// The one-line meaning of a result code ("unspecified failure" ...).
/// @returns the meaning; null for a value that is no code of the framework.
ZEL_PLATFORM_EXPORT const char* ZELResultMeaning(long result) noexcept;

#endif
