// The POSIX half of the user-name service: the user database, then the session's login name.

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUserName.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <new>

#include <pwd.h>
#include <unistd.h>

namespace {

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

} // namespace

long ZELGetUserName(ZELUnicodeString& name) {
    // A user missing from the database (a container's arbitrary uid, say) may still have a
    // session login name; a user whose entry holds an unusable name has none to offer.
    const long fromDatabase = UserNameFromDatabase(name);
    return fromDatabase == S_FALSE ? UserNameFromLogin(name) : fromDatabase;
}
