#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUserName.h>

#include "string/ZELUtf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#ifdef _MSC_VER
#pragma comment(lib, "advapi32.lib")
#endif
#else
#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The buffer of the Windows service: the longest name and its terminating zero.
constexpr int UserNameBufferLength = ZELUserNameMaxLength + 1;

// Converts a zero-terminated UTF-8 text into a zero-terminated UTF-16 buffer of
// UserNameBufferLength characters. False when the text is invalid or does not fit.
bool Utf8ToUserNameBuffer(const char* text, char16_t (&buffer)[UserNameBufferLength]) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::size_t size = std::strlen(text);
    int used = 0;
    for (std::size_t at = 0; at < size;) {
        std::uint32_t codePoint = 0;
        if (!ZELUtf8::Decode(bytes, size, &at, &codePoint)) {
            return false;
        }
        const int units = codePoint >= 0x10000 ? 2 : 1;
        if (used + units > ZELUserNameMaxLength) {
            return false;
        }
        if (units == 2) {
            const std::uint32_t offset = codePoint - 0x10000;
            buffer[used++] = static_cast<char16_t>(0xD800 + (offset >> 10));
            buffer[used++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            buffer[used++] = static_cast<char16_t>(codePoint);
        }
    }
    buffer[used] = 0;
    return true;
}

// Sets name from a zero-terminated UTF-16 (or Windows wide) text; name is unchanged on failure.
template <typename Char> long DeliverName(const Char* text, ZELUnicodeString& name) {
    ZELUnicodeString built;
    if (text[0] == 0 || built.BuildFromWChar(text) == 0) {
        return E_FAIL;
    }
    name = std::move(built);
    return S_OK;
}

#ifndef _WIN32

// The login name of the effective user from the user database, with a buffer grown until the
// entry fits. S_FALSE when the database has no entry for the user (or cannot be read); E_FAIL
// when the entry's name is unusable.
long UserNameFromDatabase(ZELUnicodeString& name) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) {
        size = 1024;
    }
    constexpr long LargestBuffer = 1L << 20;
    while (size <= LargestBuffer) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size)]);
        if (!buffer) {
            return E_FAIL;
        }
        passwd entry{};
        passwd* found = nullptr;
        const int error =
            getpwuid_r(geteuid(), &entry, buffer.get(), static_cast<std::size_t>(size), &found);
        if (error == ERANGE) {
            size *= 2;
            continue;
        }
        if (error != 0 || found == nullptr) {
            return S_FALSE;
        }
        return ZELBuildUserNameFromUtf8(found->pw_name, name);
    }
    return E_FAIL;
}

// The login name of the session (the user logged in on the controlling terminal).
long UserNameFromLogin(ZELUnicodeString& name) {
    long size = sysconf(_SC_LOGIN_NAME_MAX);
    if (size <= 0) {
        size = 256;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size) + 1]);
    if (!buffer || getlogin_r(buffer.get(), static_cast<std::size_t>(size) + 1) != 0) {
        return E_FAIL;
    }
    return ZELBuildUserNameFromUtf8(buffer.get(), name);
}

#endif

} // namespace

long ZELBuildUserNameFromUtf8(const char* text, ZELUnicodeString& name) {
    char16_t buffer[UserNameBufferLength];
    if (text == nullptr || !Utf8ToUserNameBuffer(text, buffer)) {
        return E_FAIL;
    }
    return DeliverName(buffer, name);
}

long ZELGetUserName(ZELUnicodeString& name) {
#ifdef _WIN32
    wchar_t buffer[UserNameBufferLength];
    DWORD size = UserNameBufferLength;
    if (GetUserNameW(buffer, &size) == 0) {
        return E_FAIL;
    }
    return DeliverName(buffer, name);
#else
    // A user missing from the database (a container's arbitrary uid, say) may still have a
    // session login name; a user whose entry holds an unusable name has none to offer.
    const long fromDatabase = UserNameFromDatabase(name);
    return fromDatabase == S_FALSE ? UserNameFromLogin(name) : fromDatabase;
#endif
}
