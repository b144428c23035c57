#include "ZELFailingAllocator.h"

#include <atomic>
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
long Count() {
    return 0;
}
bool Refused() {
    return false;
}
long Held() {
    return 0;
}

} // namespace ZELFailingAllocator

#else

#include <dlfcn.h>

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
std::atomic<bool> resolving{false};

// dlsym may allocate while it looks the functions up; those few blocks come from here and are
// never freed.
alignas(std::max_align_t) char bootstrap[8192];
std::atomic<std::size_t> bootstrapUsed{0};

void* BootstrapAllocate(std::size_t size) {
    const std::size_t rounded =
        (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    const std::size_t offset = bootstrapUsed.fetch_add(rounded);
    return offset + rounded <= sizeof bootstrap ? bootstrap + offset : nullptr;
}

bool IsBootstrap(const void* block) {
    return block >= static_cast<const void*>(bootstrap) &&
           block < static_cast<const void*>(bootstrap + sizeof bootstrap);
}

void Resolve() {
    if (next.free != nullptr) {
        return;
    }
    resolving = true;
    next.malloc = reinterpret_cast<MallocFunction>(dlsym(RTLD_NEXT, "malloc"));
    next.calloc = reinterpret_cast<CallocFunction>(dlsym(RTLD_NEXT, "calloc"));
    next.realloc = reinterpret_cast<ReallocFunction>(dlsym(RTLD_NEXT, "realloc"));
    next.free = reinterpret_cast<FreeFunction>(dlsym(RTLD_NEXT, "free"));
    resolving = false;
    if (next.malloc == nullptr || next.calloc == nullptr || next.realloc == nullptr ||
        next.free == nullptr) {
        std::abort();
    }
}

// The window: allocations are numbered while it is open.
std::atomic<bool> windowOpen{false};
std::atomic<long> allocationCount{0};
std::atomic<long> refusedIndex{-1};
std::atomic<bool> refusedOne{false};

// The blocks given out in the window and not freed since: an open-addressing set of pointers,
// guarded by a spin lock (an allocator cannot take a mutex that may allocate).
constexpr std::size_t kSlotCount = std::size_t{1} << 16;
void* const kRemovedSlot = reinterpret_cast<void*>(std::uintptr_t{1});
void* heldBlocks[kSlotCount];
long heldCount = 0;
bool heldOverflow = false;
std::atomic_flag heldLock = ATOMIC_FLAG_INIT;

struct HeldGuard {
    HeldGuard() {
        while (heldLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HeldGuard() { heldLock.clear(std::memory_order_release); }
};

std::size_t SlotOf(const void* block) {
    std::uintptr_t bits = reinterpret_cast<std::uintptr_t>(block);
    bits ^= bits >> 17;
    bits *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(bits >> 7) & (kSlotCount - 1);
}

void Record(void* block) {
    if (block == nullptr || !windowOpen) {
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

void Forget(void* block) {
    if (block == nullptr) {
        return;
    }
    HeldGuard guard;
    if (heldCount == 0) {
        return;
    }
    for (std::size_t slot = SlotOf(block); heldBlocks[slot] != nullptr;
         slot = (slot + 1) & (kSlotCount - 1)) {
        if (heldBlocks[slot] == block) {
            heldBlocks[slot] = kRemovedSlot;
            --heldCount;
            return;
        }
    }
}

// The libraries that use a block without checking that it was had: refusing them one would
// crash inside them whatever the caller does, so their allocations are neither numbered nor
// refused. minizip writes a new entry's central header through an unchecked malloc.
bool FromUncheckedLibrary(const void* caller) {
    Dl_info object;
    return dladdr(caller, &object) != 0 && object.dli_fname != nullptr &&
           std::strstr(object.dli_fname, "libminizip") != nullptr;
}

// Numbers an allocation of the window, made from caller; false for the one to refuse.
bool Admit(const void* caller) {
    if (!windowOpen || FromUncheckedLibrary(caller)) {
        return true;
    }
    if (allocationCount.fetch_add(1) == refusedIndex) {
        refusedOne = true;
        return false;
    }
    return true;
}

void* Allocate(std::size_t size, const void* caller) {
    if (resolving) {
        return BootstrapAllocate(size);
    }
    Resolve();
    if (!Admit(caller)) {
        return nullptr;
    }
    void* block = next.malloc(size);
    Record(block);
    return block;
}

void Free(void* block) {
    if (block == nullptr || IsBootstrap(block)) {
        return;
    }
    Resolve();
    Forget(block);
    next.free(block);
}

} // namespace

namespace ZELFailingAllocator {

const char* Reason() {
    return nullptr;
}

void Open(long refuse) {
    Resolve();
    {
        HeldGuard guard;
        for (void*& slot : heldBlocks) {
            slot = nullptr;
        }
        heldCount = 0;
        heldOverflow = false;
    }
    allocationCount = 0;
    refusedOne = false;
    refusedIndex = refuse;
    windowOpen = true;
}

void Close() {
    windowOpen = false;
    refusedIndex = -1;
}

long Count() {
    return allocationCount;
}

bool Refused() {
    return refusedOne;
}

long Held() {
    HeldGuard guard;
    return heldOverflow ? -1 : heldCount;
}

} // namespace ZELFailingAllocator

// Each entry point passes on where it was called from.
#define ZEL_CALLER __builtin_return_address(0)

extern "C" void* malloc(std::size_t size) noexcept {
    return Allocate(size, ZEL_CALLER);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
    if (resolving) {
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

extern "C" void* realloc(void* block, std::size_t size) noexcept {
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

extern "C" void free(void* block) noexcept {
    Free(block);
}

void* operator new(std::size_t size) {
    void* block = Allocate(size == 0 ? 1 : size, ZEL_CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new[](std::size_t size) {
    void* block = Allocate(size == 0 ? 1 : size, ZEL_CALLER);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, ZEL_CALLER);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size == 0 ? 1 : size, ZEL_CALLER);
}

void operator delete(void* block) noexcept {
    Free(block);
}
void operator delete[](void* block) noexcept {
    Free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}

#endif
