// The library's own copies of the string operations that moved into the public header, so that
// programs built before they were inline still find them. The copy is made here by taking its
// address; the build keeps inline members out of the DLL's export table, so the linker is told
// to export this one by its mangled name.
#include <ZELPlatform/ZELUnicodeString.h>

namespace {
[[gnu::used]] int (*const keepExportedNumberReader)(const char*, const char*, double*) noexcept =
    &ZELUnicodeString::ConvertBytesToNum;
} // namespace

#if defined(ZELPlatform_EXPORTS)
__asm__(".section .drectve\n\t"
        ".ascii \" -export:\\\"_ZN16ZELUnicodeString17ConvertBytesToNumEPKcS1_Pd\\\"\"\n\t"
        ".text");
#endif
