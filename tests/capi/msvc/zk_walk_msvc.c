/* The walk in a program of MSVC's ABI without a C runtime: built by clang for
 * x86_64-pc-windows-msvc, linked by lld-link against an import library made from the MinGW DLL,
 * its exit status the verdict. It calls nothing but the C interface and three kernel32
 * functions. */
#include "../zk_walk.h"

/* The MSVC toolchain's marker that a program uses floating point, normally in its C runtime. */
int _fltused = 0;

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

static void say(const char* line) {
    void* out = GetStdHandle((unsigned long)-11); /* standard output */
    unsigned long size = 0, written = 0;
    while (line[size] != '\0') {
        ++size;
    }
    WriteFile(out, line, size, &written, 0);
    WriteFile(out, "\r\n", 2, &written, 0);
}

void mainCRTStartup(void) {
    const int failed = zk_walk("sample.kelvo", "copy-msvc-\xC3\xA9.kelvo", "sample-msvc.glb", say);
    if (failed == 0) {
        say("MSVC ABI: every step passed");
    }
    ExitProcess(failed == 0 ? 0u : 1u);
}
