// The library's own copies of the string operations that moved into the public header, so that
// programs built before they were inline still find them. The copy is made here by taking its
// address; the header gives it the library's visibility, so the shared library exports it.
#include <ZELPlatform/ZELUnicodeString.h>

namespace {
[[gnu::used]] int (*const keepExportedNumberReader)(const char*, const char*, double*) noexcept =
    &ZELUnicodeString::ConvertBytesToNum;
} // namespace
