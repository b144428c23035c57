#ifndef ZKCommon_h
#define ZKCommon_h

// What every unit of the C interface shares: the calling thread's message, the guard that keeps
// exceptions inside the library, the checks of arguments and memory handed to the caller.

#include <zelkelvo.h>

#include <ZELPlatform/ZELUnicodeString.h>

#include <cstddef>
#include <initializer_list>
#include <new>
#include <string>
#include <string_view>

namespace zk {

// Records "function: piece piece ..." as the calling thread's message (cut at a character
// boundary when it is long) and returns code.
int Fail(const char* function, int code, std::initializer_list<std::string_view> pieces) noexcept;

// The same for a pointer result: records the message, returns null.
template <class T>
T* FailNull(const char* function, std::initializer_list<std::string_view> pieces) noexcept {
    Fail(function, ZK_E_INVALIDARG, pieces);
    return nullptr;
}

// Runs body, which returns a result code; an exception that leaves it becomes
// ZK_E_OUTOFMEMORY (std::bad_alloc) or ZK_E_FAIL with the thread's message set.
template <class Body> int Guarded(const char* function, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    } catch (...) {
        return Fail(function, ZK_E_FAIL, {"unexpected internal failure"});
    }
}

// True when text is well-formed UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) noexcept;

// Checks a text argument: ZK_S_OK, or ZK_E_INVALIDARG with the message "what is NULL" or "what
// is not valid UTF-8".
int CheckText(const char* function, const char* text, const char* what) noexcept;

// A ZELUnicodeString copy of text in out. Returns ZK_S_OK or ZK_E_OUTOFMEMORY (message set).
int MakeText(const char* function, const char* text, ZELUnicodeString& out) noexcept;

// The failure of a host-side operation that gave up with error: ZK_E_OUTOFMEMORY when error
// says memory ran out ("out of memory", "PATH: out of memory"), else ZK_E_FAIL; message set.
int HostFailure(const char* function, const std::string& error) noexcept;

// New memory from malloc holding size bytes of data and a zero byte, for the caller to give back
// with zk_free; null when it cannot be had.
char* CopyOut(const void* data, std::size_t size) noexcept;

// The decimal text of value, in buffer; returns a view of it.
std::string_view Number(unsigned long long value, char (&buffer)[24]) noexcept;

} // namespace zk

#endif
