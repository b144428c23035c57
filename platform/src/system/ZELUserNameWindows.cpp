// The Windows half of the user-name service: GetUserNameW.

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUserName.h>

#include "system/ZELUserNameText.h"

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

long ZELGetUserName(ZELUnicodeString& name) {
    wchar_t buffer[ZELUserNameMaxLength + 1];
    // GetUserNameW takes the size in characters, the terminating zero included, and fails when the
    // name does not fit; the caller then gets E_FAIL and name is left untouched.
    DWORD size = ZELUserNameMaxLength + 1;
    if (GetUserNameW(buffer, &size) == 0) {
        return E_FAIL;
    }
    return ZELDeliverUserName(buffer, name);
}
