#ifndef ZELGetEnv_h
#define ZELGetEnv_h

#include <ZELPlatform/ZELPlatformExport.h>

// The text of the environment variable name, or null when it is not set. The text stays valid
// until the environment next changes.
//
// Threads: may be called on any thread while no thread changes the environment.
ZEL_PLATFORM_EXPORT const char* ZELGetEnv(const char* name);

#endif
