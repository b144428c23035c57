// The arena's POSIX half: the thread slot over a pthread key, spans over anonymous mappings.
#include "xml/ZELLightXmlArena.h"
#include "xml/ZELLightXmlPages.h"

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
    void* span = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (span == MAP_FAILED) {
        return nullptr;
    }
#ifdef MADV_POPULATE_WRITE
    // Backed in one call; a kernel without it faults the span in as it is touched. (Huge pages
    // measured no faster here, and their allocation may wait for the kernel to compact memory.)
    madvise(span, size, MADV_POPULATE_WRITE);
#endif
    return span;
}

void Unmap(void* span, std::size_t size) noexcept {
    munmap(span, size);
}

} // namespace ZELLightXmlPages
