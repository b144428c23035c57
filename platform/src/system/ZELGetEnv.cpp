/*
 * Wraps std::getenv so that a null name simply yields null.
 */
#include <ZELPlatform/ZELGetEnv.h>

#include <cstdlib>

const char* ZELGetEnv(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return std::getenv(name);
}
