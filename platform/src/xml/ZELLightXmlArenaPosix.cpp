// The arena's POSIX half: the thread slot over a pthread key, spans over anonymous mappings.
#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlPages.h"

#include <cstdint>

#include <pthread.h>
#include <sys/mman.h>

namespace {

extern "C" void DeleteThreadObject(void* object) {
    delete static_cast<ZELLightXmlThreadObject*>(object);
}

} // namespace

ZELLightXmlThreadSlot::ZELLightXmlThreadSlot() noexcept {
    pthread_key_t key{};
    made_ = pthread_key_create(&key, DeleteThreadObject) == 0;
    key_ = key;
}

ZELLightXmlThreadSlot::~ZELLightXmlThreadSlot() {
    if (made_) {
        delete Get();
        made_ = false;
        pthread_key_delete(static_cast<pthread_key_t>(key_));
    }
}

ZELLightXmlThreadObject* ZELLightXmlThreadSlot::Get() const noexcept {
    return made_ ? static_cast<ZELLightXmlThreadObject*>(
                       pthread_getspecific(static_cast<pthread_key_t>(key_)))
                 : nullptr;
}

bool ZELLightXmlThreadSlot::Set(ZELLightXmlThreadObject* object) noexcept {
    return made_ && pthread_setspecific(static_cast<pthread_key_t>(key_), object) == 0;
}

namespace ZELLightXmlPages {

void* Map(std::size_t size) noexcept {
    // One unit more than asked for, so that an aligned span can be cut out of it: huge pages
    // back only aligned ranges.
    const std::size_t mapped = size + kSpanUnit;
    if (mapped < size) {
        return nullptr;
    }
    void* place = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (place == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(place);
    const std::uintptr_t aligned = (start + kSpanUnit - 1) & ~(std::uintptr_t{kSpanUnit} - 1);
    if (aligned != start) {
        munmap(place, aligned - start);
    }
    const std::uintptr_t end = start + mapped;
    if (end != aligned + size) {
        munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    }
    void* span = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(span, size, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    // Backed in one call; a kernel without it faults the span in as it is touched.
    madvise(span, size, MADV_POPULATE_WRITE);
#endif
    return span;
}

void Unmap(void* span, std::size_t size) noexcept {
    munmap(span, size);
}

} // namespace ZELLightXmlPages
