#include <ZELPlatform/ZELRep.h>

#include <new>

ZELRep::ZELRep() noexcept : referenceCount_(1) {}

ZELRep::~ZELRep() = default;

unsigned long ZELRep::AddRef() noexcept {
    return referenceCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

unsigned long ZELRep::Release() noexcept {
    // Acquire-release so that everything done through other references happens before the
    // object is destroyed by whichever thread lets the last one go.
    const unsigned long remaining = referenceCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        delete this;
    }
    return remaining;
}

void* ZELRep::operator new(std::size_t size, void*, void*, int) noexcept {
    return ::operator new(size, std::nothrow);
}

void* ZELRep::operator new(std::size_t size) noexcept {
    return ::operator new(size, std::nothrow);
}

void ZELRep::operator delete(void* memory) noexcept {
    ::operator delete(memory);
}

void ZELRep::operator delete(void* memory, void*, void*, int) noexcept {
    ::operator delete(memory);
}
