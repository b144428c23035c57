#include "ZELFailingAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#ifdef _WIN32

// Each DLL is linked to its own operator new and C runtime: what this program replaces does not
// reach the libraries, so nothing is refused and the tests skip.
namespace ZELFailingAllocator {

const char* Reason() {
    return "a replaced operator new or malloc in a Windows test program does not reach the "
           "allocations of the libraries' DLLs";
}
void Open(long) {}
void Close() {}
bool Refused() {
    return false;
}
long Held() {
    return 0;
}

} // namespace ZELFailingAllocator

#else

#include <dlfcn.h>

// Under a sanitizer, malloc is called while the sanitizer starts, before its shadow memory is
// there: the allocator's own code must not be instrumented.
#define ZEL_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined", "thread")))

namespace {

using MallocFunction = void* (*)(std::size_t);
using CallocFunction = void* (*)(std::size_t, std::size_t);
using ReallocFunction = void* (*)(void*, std::size_t);
using FreeFunction = void (*)(void*);

// The allocator found after this program's: the C library's, or the sanitizer's under a
// sanitized build, so that its checks and leak report still see every block.
struct NextAllocator {
    MallocFunction malloc = nullptr;
    CallocFunction calloc = nullptr;
    ReallocFunction realloc = nullptr;
    FreeFunction free = nullptr;
};
NextAllocator next;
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

// minizip uses a block without checking that it was had (a new entry's central header), and
// leaks that header when zlib cannot start the entry's deflate stream: refusing it a block would
// crash inside it whatever the caller does, and its leak is not the caller's. Its allocations are
// neither numbered, refused nor recorded.
ZEL_UNINSTRUMENTED bool FromUncheckedLibrary(const void* caller) {
    Dl_info object;
    return dladdr(caller, &object) != 0 && object.dli_fname != nullptr &&
           std::strstr(object.dli_fname, "libminizip") != nullptr;
}

// Numbers an allocation of the window, made from caller; false for the one to refuse.
ZEL_UNINSTRUMENTED bool Admit(const void* caller) {
    if (!__atomic_load_n(&windowOpen, __ATOMIC_SEQ_CST) || FromUncheckedLibrary(caller)) {
        return true;
    }
    if (__atomic_fetch_add(&allocationCount, 1, __ATOMIC_SEQ_CST) ==
        __atomic_load_n(&refusedIndex, __ATOMIC_SEQ_CST)) {
        __atomic_store_n(&refusedOne, true, __ATOMIC_SEQ_CST);
        return false;
    }
    return true;
}

ZEL_UNINSTRUMENTED void* Allocate(std::size_t size, const void* caller) {
    if (__atomic_load_n(&resolving, __ATOMIC_SEQ_CST)) {
        return BootstrapAllocate(size);
    }
    Resolve();
    if (!Admit(caller)) {
        return nullptr;
    }
    void* block = next.malloc(size);
    if (!FromUncheckedLibrary(caller)) {
        Record(block);
    }
    return block;
}

ZEL_UNINSTRUMENTED void Free(void* block) {
    if (block == nullptr || IsBootstrap(block)) {
        return;
    }
    Resolve();
    Forget(block);
    next.free(block);
}

} // namespace

namespace ZELFailingAllocator {

ZEL_UNINSTRUMENTED const char* Reason() {
    return nullptr;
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

// The leak detector's report leaves out minizip's leak described above.
extern "C" ZEL_UNINSTRUMENTED __attribute__((visibility("default"))) const char*
__lsan_default_suppressions() {
    return "leak:zipOpenNewFileInZip4_64\n";
}

// Each entry point passes on where it was called from.
#define ZEL_CALLER __builtin_return_address(0)

extern "C" ZEL_UNINSTRUMENTED void* malloc(std::size_t size) noexcept {
    return Allocate(size, ZEL_CALLER);
}

extern "C" ZEL_UNINSTRUMENTED void* calloc(std::size_t count, std::size_t size) noexcept {
    if (__atomic_load_n(&resolving, __ATOMIC_SEQ_CST)) {
        return BootstrapAllocate(count * size); // the bootstrap area is zero and never reused
    }
    Resolve();
    if (!Admit(ZEL_CALLER)) {
        return nullptr;
    }
    void* block = next.calloc(count, size);
    Record(block);
    return block;
}

extern "C" ZEL_UNINSTRUMENTED void* realloc(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return Allocate(size, ZEL_CALLER);
    }
    Resolve();
    if (size == 0) {
        Forget(block);
        return next.realloc(block, 0);
    }
    if (!Admit(ZEL_CALLER)) {
        return nullptr;
    }
    void* grown = next.realloc(block, size);
    if (grown != nullptr) {
        Forget(block);
        Record(grown);
    }
    return grown;
}

extern "C" ZEL_UNINSTRUMENTED void free(void* block) noexcept {
    Free(block);
}

ZEL_UNINSTRUMENTED void* operator new(std::size_t size) {
    void* block = Allocate(size == 0 ? 1 : size, ZEL_CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

ZEL_UNINSTRUMENTED void* operator new[](std::size_t size) {
    void* block = Allocate(size == 0 ? 1 : size, ZEL_CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

ZEL_UNINSTRUMENTED void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, ZEL_CALLER);
}

ZEL_UNINSTRUMENTED void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, ZEL_CALLER);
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
