// What the library does at load as a Windows DLL (the build adds this unit on Windows only; a
// shared object on other systems needs nothing of the kind).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The library has no per-thread state: thread notifications are turned off at attach, and every
// notification reports success.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
