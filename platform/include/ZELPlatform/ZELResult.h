#ifndef ZELResult_h
#define ZELResult_h

// Result codes of the framework, in the manner of COM results: a long where every failure is
// negative. The failures are defined from their 32-bit values so that they stay negative where
// long has 64 bits (0x80004005 as a plain long literal would be positive there).

#include <cstdint>

#ifndef S_OK
#define S_OK (static_cast<long>(0)) // success
#endif
#ifndef S_FALSE
#define S_FALSE (static_cast<long>(1)) // success, but nothing was found or written
#endif
#ifndef E_FAIL
#define E_FAIL (static_cast<long>(static_cast<std::int32_t>(0x80004005u))) // unspecified failure
#endif
#ifndef E_INVALIDARG
#define E_INVALIDARG (static_cast<long>(static_cast<std::int32_t>(0x80070057u))) // bad argument
#endif
#ifndef E_NOTIMPL
#define E_NOTIMPL (static_cast<long>(static_cast<std::int32_t>(0x80004001u))) // not implemented
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY (static_cast<long>(static_cast<std::int32_t>(0x8007000Eu))) // no memory
#endif

// True for every success code (S_OK, S_FALSE and other non-negative results).
#define ZEL_SUCCEEDED(result) ((result) >= 0)
// True for every failure code.
#define ZEL_FAILED(result) ((result) < 0)

#endif
