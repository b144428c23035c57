// The arena's POSIX half: the thread slot over a pthread key, spans over anonymous mappings.
#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlPages.h"

#include <pthread.h>
#include <sys/mman.h>

#include <cstdint>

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
    // Mapped one unit longer and trimmed to a span that starts on a unit, so that the system can
    // back it with huge pages: a fresh process then fills its first trees' memory, and gives it
    // back at the end, in a fraction of the time that pages of 4 KiB take.
    const std::size_t mapped = size + kSpanUnit;
    if (mapped < size) {
        return nullptr;
    }
    void* place = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (place == MAP_FAILED) {
        return nullptr;
    }
    char* const start = static_cast<char*>(place);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t lead =
        static_cast<std::size_t>((kSpanUnit - address % kSpanUnit) % kSpanUnit);
    char* const span = start + lead;
    if (lead != 0) {
        munmap(start, lead);
    }
    munmap(span + size, kSpanUnit - lead);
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
