// The arena's Windows half: the thread slot over a fiber-local slot, whose callback runs when a
// thread ends (MinGW's emulated TLS may free a thread_local's storage before its destructor
// runs), spans over VirtualAlloc.
#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlPages.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

void WINAPI DeleteThreadObject(void* object) {
    delete static_cast<ZELLightXmlThreadObject*>(object);
}

} // namespace

ZELLightXmlThreadSlot::ZELLightXmlThreadSlot() noexcept {
    const DWORD index = FlsAlloc(DeleteThreadObject);
    made_ = index != FLS_OUT_OF_INDEXES;
    key_ = index;
}

ZELLightXmlThreadSlot::~ZELLightXmlThreadSlot() {
    if (made_) {
        delete Get();
        FlsSetValue(key_, nullptr);
        made_ = false;
        FlsFree(key_);
    }
}

ZELLightXmlThreadObject* ZELLightXmlThreadSlot::Get() const noexcept {
    return made_ ? static_cast<ZELLightXmlThreadObject*>(FlsGetValue(key_)) : nullptr;
}

bool ZELLightXmlThreadSlot::Set(ZELLightXmlThreadObject* object) noexcept {
    return made_ && FlsSetValue(key_, object) != 0;
}

namespace ZELLightXmlPages {

void* Map(std::size_t size) noexcept {
    // Reserved and committed at once; Windows backs committed pages as they are first touched,
    // and the span cache makes that once per span, not once per document.
    void* span = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    return span;
}

void Unmap(void* span, std::size_t) noexcept {
    VirtualFree(span, 0, MEM_RELEASE);
}

} // namespace ZELLightXmlPages
