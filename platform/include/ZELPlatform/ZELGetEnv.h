#ifndef ZELGetEnv_h
#define ZELGetEnv_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

/// The text of the environment variable name.
///
/// Threads: may be called on any thread while no thread changes the environment.
/// @returns the text, valid until the environment next changes; null when it is not set.
ZEL_PLATFORM_EXPORT const char* ZELGetEnv(const char* name);

#endif
