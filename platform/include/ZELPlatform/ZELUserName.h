#ifndef ZELUserName_h
#define ZELUserName_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

/// The longest user name delivered, in UTF-16 characters (the Windows service fills a buffer of
/// 256 of them, the terminating zero included).
constexpr int ZELUserNameMaxLength = 255;

/// The name of the user under whom the process runs: GetUserNameW on Windows; on POSIX the login
/// name of the effective user from the user database, or getlogin_r when the database has no
/// entry.
///
/// Threads: may be called on any thread at once.
/// @returns S_OK with name set, or E_FAIL (name unchanged) when the system supplies no name, an
///     empty one, one longer than ZELUserNameMaxLength or one that is not valid text.
ZEL_PLATFORM_EXPORT long ZELGetUserName(ZELUnicodeString& name);

/// Makes a user name from the zero-terminated UTF-8 text that a POSIX system gives, the way the
/// Windows name is made: converted to UTF-16 (at most ZELUserNameMaxLength characters) and
/// delivered through BuildFromWChar.
///
/// Threads: may be called on any thread at once.
/// @returns S_OK with name set, or E_FAIL (name unchanged) for null, an empty text, invalid UTF-8
///     or a name that is too long.
ZEL_PLATFORM_EXPORT long ZELBuildUserNameFromUtf8(const char* text, ZELUnicodeString& name);

#endif
