#include "ZELFailingAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <initializer_list>
#include <utility>

#include <windows.h>

#include <tlhelp32.h>
#include <wchar.h>
#else
#include <dlfcn.h>
#endif

// Under a sanitizer, malloc is called while the sanitizer starts, before its shadow memory is
// there: the allocator's own code must not be instrumented. (No sanitizer runs on Windows.)
#ifdef _WIN32
#define ZEL_UNINSTRUMENTED
#else
#define ZEL_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread")))
#endif

// ---- The window and the blocks it gave out, whatever serves the allocations ----------------

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using FreeFunction = void (*)(void*);

// The allocator behind this one: the C library's, or the sanitizer's under a sanitized build, so
// that its checks and leak report still see every block.
struct NextAllocator {
    MallocFunction malloc = nullptr;
    CallocFunction calloc = nullptr;
    ReallocFunction realloc = nullptr;
    FreeFunction free = nullptr;
};
NextAllocator next;

// Finds the next allocator and puts this one in front of it, once (each platform's half).
void Resolve();

// The window: allocations are numbered while it is open.
bool windowOpen = false;
long allocationCount = 0;
long refusedIndex = -1;
bool refusedOne = false;

// The blocks given out in the window and not freed since: an open-addressing set of pointers,
// guarded by a spin lock (an allocator cannot take a mutex that may allocate).
constexpr std::size_t kSlotCount = std::size_t{1} << 16;
void* const kRemovedSlot = reinterpret_cast<void*>(std::uintptr_t{1});
void* heldBlocks[kSlotCount];
long heldCount = 0;
bool heldOverflow = false;
bool heldLock = false;

struct HeldGuard {
    ZEL_UNINSTRUMENTED HeldGuard() {
        while (__atomic_test_and_set(&heldLock, __ATOMIC_ACQUIRE)) {
        }
    }
    ZEL_UNINSTRUMENTED ~HeldGuard() { __atomic_clear(&heldLock, __ATOMIC_RELEASE); }
};

ZEL_UNINSTRUMENTED std::size_t SlotOf(const void* block) {
    std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(block);
    bits ^= bits >> 17;
    bits *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(bits >> 7) & (kSlotCount - 1);
}

ZEL_UNINSTRUMENTED void Record(void* block) {
    if (block == nullptr || !__atomic_load_n(&windowOpen, __ATOMIC_SEQ_CST)) {
        return;
    }
    HeldGuard guard;
    if (heldCount >= static_cast<long>(kSlotCount / 2)) {
        heldOverflow = true;
        return;
    }
    for (std::size_t slot = SlotOf(block);; slot = (slot + 1) & (kSlotCount - 1)) {
        if (heldBlocks[slot] == nullptr || heldBlocks[slot] == kRemovedSlot) {
            heldBlocks[slot] = block;
            ++heldCount;
            return;
        }
    }
}

ZEL_UNINSTRUMENTED void Forget(void* block) {
    if (block == nullptr) {
        return;
    }
    HeldGuard guard;
    if (heldCount == 0) {
        return;
    }
    std::size_t slot = SlotOf(block);
    for (std::size_t probes = 0; probes < kSlotCount && heldBlocks[slot] != nullptr;
         ++probes, slot = (slot + 1) & (kSlotCount - 1)) {
        if (heldBlocks[slot] == block) {
            heldBlocks[slot] = kRemovedSlot;
            --heldCount;
            return;
        }
    }
}

// Numbers an allocation of the window; false for the one to refuse.
ZEL_UNINSTRUMENTED bool Admit() {
    if (!__atomic_load_n(&windowOpen, __ATOMIC_SEQ_CST)) {
        return true;
    }
    if (__atomic_fetch_add(&allocationCount, 1, __ATOMIC_SEQ_CST) ==
        __atomic_load_n(&refusedIndex, __ATOMIC_SEQ_CST)) {
        __atomic_store_n(&refusedOne, true, __ATOMIC_SEQ_CST);
        return false;
    }
    return true;
}

// The four entry points of the allocator.

ZEL_UNINSTRUMENTED void* Allocate(std::size_t size) {
    Resolve();
    if (!Admit()) {
        return nullptr;
    }
    void* block = next.malloc(size);
    Record(block);
    return block;
}

ZEL_UNINSTRUMENTED void* AllocateZeroed(std::size_t count, std::size_t size) {
    Resolve();
    if (!Admit()) {
        return nullptr;
    }
    void* block = next.calloc(count, size);
    Record(block);
    return block;
}

ZEL_UNINSTRUMENTED void* Reallocate(void* block, std::size_t size) {
    if (block == nullptr) {
        return Allocate(size);
    }
    Resolve();
    if (size == 0) {
        Forget(block);
        return next.realloc(block, 0);
    }
    if (!Admit()) {
        return nullptr;
    }
    void* grown = next.realloc(block, size);
    if (grown != nullptr) {
        Forget(block);
        Record(grown);
    }
    return grown;
}

ZEL_UNINSTRUMENTED void Free(void* block) {
    if (block == nullptr) {
        return;
    }
    Resolve();
    Forget(block);
    next.free(block);
}

// Why the allocator cannot serve the tests; null when it can.
const char* failure = nullptr;

} // namespace

namespace ZELFailingAllocator {

ZEL_UNINSTRUMENTED const char* Reason() {
    Resolve();
    return failure;
}

ZEL_UNINSTRUMENTED void Open(long refuse) {
    Resolve();
    {
        HeldGuard guard;
        for (void*& slot : heldBlocks) {
            slot = nullptr;
        }
        heldCount = 0;
        heldOverflow = false;
    }
    __atomic_store_n(&allocationCount, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&refusedOne, false, __ATOMIC_SEQ_CST);
    __atomic_store_n(&refusedIndex, refuse, __ATOMIC_SEQ_CST);
    __atomic_store_n(&windowOpen, true, __ATOMIC_SEQ_CST);
}

ZEL_UNINSTRUMENTED void Close() {
    __atomic_store_n(&windowOpen, false, __ATOMIC_SEQ_CST);
    __atomic_store_n(&refusedIndex, -1, __ATOMIC_SEQ_CST);
}

ZEL_UNINSTRUMENTED bool Refused() {
    return __atomic_load_n(&refusedOne, __ATOMIC_SEQ_CST);
}

ZEL_UNINSTRUMENTED long Held() {
    HeldGuard guard;
    return heldOverflow ? -1 : heldCount;
}

} // namespace ZELFailingAllocator

#ifdef _WIN32

// ---- Windows: the import tables of the modules redirected -----------------------------------
//
// Each DLL calls the C runtime's malloc, calloc, realloc and free through its import table, and
// operator new is the C++ runtime's, which calls malloc through its own. The allocator takes the
// place of the C runtime's functions in the import tables of this program and of every module
// loaded with it, except:
// - the system's own (in the Windows folder): their allocations are not the libraries';
// - the GCC runtime's thread support (libgcc_s, libwinpthread): its thread-local storage and
//   lazily made mutexes abort the process when refused a block, where glibc's need none.
// The tables stay redirected for the life of the process; outside a window the allocator only
// passes each call on.

namespace {

ZEL_UNINSTRUMENTED void* HookMalloc(std::size_t size) {
    return Allocate(size);
}
ZEL_UNINSTRUMENTED void* HookCalloc(std::size_t count, std::size_t size) {
    return AllocateZeroed(count, size);
}
ZEL_UNINSTRUMENTED void* HookRealloc(void* block, std::size_t size) {
    return Reallocate(block, size);
}
ZEL_UNINSTRUMENTED void HookFree(void* block) {
    Free(block);
}

// True for a module whose import table the allocator takes over (see above).
bool Redirected(const MODULEENTRY32W& module, const wchar_t* windowsFolder) {
    const std::size_t folderLength = wcslen(windowsFolder);
    if (_wcsnicmp(module.szExePath, windowsFolder, folderLength) == 0) {
        return false;
    }
    for (const wchar_t* prefix : {L"libgcc_s", L"libwinpthread"}) {
        if (_wcsnicmp(module.szModule, prefix, wcslen(prefix)) == 0) {
            return false;
        }
    }
    return true;
}

// Replaces, in the import table of module, each entry that holds one of the C runtime's four
// functions with the allocator's.
void RedirectImports(HMODULE module) {
    const auto base = reinterpret_cast<unsigned char*>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) {
        return;
    }
    const std::pair<void*, void*> replacements[] = {
        {reinterpret_cast<void*>(next.malloc), reinterpret_cast<void*>(HookMalloc)},
        {reinterpret_cast<void*>(next.calloc), reinterpret_cast<void*>(HookCalloc)},
        {reinterpret_cast<void*>(next.realloc), reinterpret_cast<void*>(HookRealloc)},
        {reinterpret_cast<void*>(next.free), reinterpret_cast<void*>(HookFree)},
    };
    for (auto descriptor =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         descriptor->Name != 0; ++descriptor) {
        for (auto entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + descriptor->FirstThunk);
             entry->u1.Function != 0; ++entry) {
            for (const auto& [original, replacement] : replacements) {
                if (reinterpret_cast<void*>(entry->u1.Function) != original) {
                    continue;
                }
                DWORD protection = 0;
                VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, PAGE_READWRITE,
                               &protection);
                entry->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
                VirtualProtect(&entry->u1.Function, sizeof entry->u1.Function, protection,
                               &protection);
            }
        }
    }
}

void Resolve() {
    static bool resolved = false;
    if (resolved) {
        return;
    }
    resolved = true;
    const HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
    if (runtime != nullptr) {
        next.malloc = reinterpret_cast<MallocFunction>(
            reinterpret_cast<void*>(GetProcAddress(runtime, "malloc")));
        next.calloc = reinterpret_cast<CallocFunction>(
            reinterpret_cast<void*>(GetProcAddress(runtime, "calloc")));
        next.realloc = reinterpret_cast<ReallocFunction>(
            reinterpret_cast<void*>(GetProcAddress(runtime, "realloc")));
        next.free = reinterpret_cast<FreeFunction>(
            reinterpret_cast<void*>(GetProcAddress(runtime, "free")));
    }
    if (next.malloc == nullptr || next.calloc == nullptr || next.realloc == nullptr ||
        next.free == nullptr) {
        failure = "the C runtime (msvcrt.dll) and its allocation functions are not found";
        return;
    }
    wchar_t windowsFolder[MAX_PATH];
    const UINT folderLength = GetWindowsDirectoryW(windowsFolder, MAX_PATH);
    const HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    if (folderLength == 0 || folderLength >= MAX_PATH || modules == INVALID_HANDLE_VALUE) {
        failure = "the modules of the process cannot be listed";
        return;
    }
    MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(modules, &module); more;
         more = Module32NextW(modules, &module)) {
        if (Redirected(module, windowsFolder)) {
            RedirectImports(module.hModule);
        }
    }
    CloseHandle(modules);
}

} // namespace

#else

// ---- POSIX: the C library's functions and operator new replaced in this program -------------
//
// The dynamic linker binds every module's malloc, calloc, realloc, free and operator new to the
// program's own definitions below, which pass each call on to the next definition.

namespace {

bool resolving = false;

// dlsym may allocate while it looks the functions up; those few blocks come from here and are
// never freed.
alignas(std::max_align_t) char bootstrap[8192];
std::size_t bootstrapUsed = 0;

ZEL_UNINSTRUMENTED void* BootstrapAllocate(std::size_t size) {
    const std::size_t rounded =
        (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const std::size_t offset = __atomic_fetch_add(&bootstrapUsed, rounded, __ATOMIC_RELAXED);
    return offset + rounded <= sizeof bootstrap ? bootstrap + offset : nullptr;
}

ZEL_UNINSTRUMENTED bool IsBootstrap(const void* block) {
    return block >= static_cast<const void*>(bootstrap) &&
           block < static_cast<const void*>(bootstrap + sizeof bootstrap);
}

ZEL_UNINSTRUMENTED void Resolve() {
    if (next.free != nullptr) {
        return;
    }
    __atomic_store_n(&resolving, true, __ATOMIC_SEQ_CST);
    next.malloc = reinterpret_cast<MallocFunction>(dlsym(RTLD_NEXT, "malloc"));
    next.calloc = reinterpret_cast<CallocFunction>(dlsym(RTLD_NEXT, "calloc"));
    next.realloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
    next.free = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    __atomic_store_n(&resolving, false, __ATOMIC_SEQ_CST);
    if (next.malloc == nullptr || next.calloc == nullptr || next.realloc == nullptr ||
        next.free == nullptr) {
        std::abort();
    }
}

} // namespace

extern "C" ZEL_UNINSTRUMENTED void* malloc(std::size_t size) noexcept {
    if (__atomic_load_n(&resolving, __ATOMIC_SEQ_CST)) {
        return BootstrapAllocate(size);
    }
    return Allocate(size);
}

extern "C" ZEL_UNINSTRUMENTED void* calloc(std::size_t count, std::size_t size) noexcept {
    if (__atomic_load_n(&resolving, __ATOMIC_SEQ_CST)) {
        return BootstrapAllocate(count * size); // the bootstrap area is zero and never reused
    }
    return AllocateZeroed(count, size);
}

extern "C" ZEL_UNINSTRUMENTED void* realloc(void* block, std::size_t size) noexcept {
    return Reallocate(block, size);
}

extern "C" ZEL_UNINSTRUMENTED void free(void* block) noexcept {
    if (!IsBootstrap(block)) {
        Free(block);
    }
}

ZEL_UNINSTRUMENTED void* operator new(std::size_t size) {
    void* block = Allocate(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

ZEL_UNINSTRUMENTED void* operator new[](std::size_t size) {
    void* block = Allocate(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

ZEL_UNINSTRUMENTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size);
}

ZEL_UNINSTRUMENTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size);
}

ZEL_UNINSTRUMENTED void operator delete(void* block) noexcept {
    Free(block);
}
ZEL_UNINSTRUMENTED void operator delete[](void* block) noexcept {
    Free(block);
}
ZEL_UNINSTRUMENTED void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
ZEL_UNINSTRUMENTED void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
ZEL_UNINSTRUMENTED void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
ZEL_UNINSTRUMENTED void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}

#endif
