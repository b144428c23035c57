#include "xml/ZELLightXmlArena.h"

#include <cstdlib>
#include <new>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <pthread.h>
#endif

struct ZELLightXmlArena::Block {
    Block* next;
};

namespace {

// Blocks grow up to a size that C allocators still serve from their heap (glibc maps fresh
// pages for 128 KiB and more), so that the memory of a tree gone serves the next one instead of
// being faulted in again.
constexpr std::size_t kLargestBlockSize = 64 * 1024;
// The block header, rounded up so that what follows it is aligned for anything.
constexpr std::size_t kBlockHeader = (sizeof(void*) + alignof(std::max_align_t) - 1) /
                                     alignof(std::max_align_t) * alignof(std::max_align_t);

} // namespace

ZELLightXmlArena* ZELLightXmlArena::Create(char* buffer, std::size_t firstBlockSize) noexcept {
    ZELLightXmlArena* arena = new (std::nothrow) ZELLightXmlArena();
    if (arena == nullptr) {
        std::free(buffer);
        return nullptr;
    }
    arena->buffer_ = buffer;
    arena->nextSize_ = firstBlockSize < kLargestBlockSize ? firstBlockSize : kLargestBlockSize;
    return arena;
}

void ZELLightXmlArena::Discard() noexcept {
    delete this;
}

ZELLightXmlArena::~ZELLightXmlArena() {
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
    std::free(buffer_);
}

void* ZELLightXmlArena::AllocateInNewBlock(std::size_t byteCount) noexcept {
    const std::size_t size = (byteCount + kAlignment - 1) / kAlignment * kAlignment;
    if (size < byteCount || kBlockHeader + size < size) {
        return nullptr;
    }
    if (size > nextSize_ / 4) {
        // A large request (a long child array) gets a block of its own, so that the space left
        // in the current block is not lost.
        Block* own = static_cast<Block*>(std::malloc(kBlockHeader + size));
        if (own == nullptr) {
            return nullptr;
        }
        own->next = blocks_;
        blocks_ = own;
        ++blockCount_;
        return reinterpret_cast<char*>(own) + kBlockHeader;
    }
    // Blocks grow geometrically, so that a large document costs few allocations and a small one
    // little memory.
    const std::size_t blockSize = nextSize_;
    if (nextSize_ < kLargestBlockSize) {
        nextSize_ *= 2;
    }
    Block* block = static_cast<Block*>(std::malloc(blockSize));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = blocks_;
    blocks_ = block;
    ++blockCount_;
    cursor_ = reinterpret_cast<char*>(block) + kBlockHeader + size;
    left_ = blockSize - kBlockHeader - size;
    return reinterpret_cast<char*>(block) + kBlockHeader;
}

void ZELLightXmlArena::ReleaseNodes(std::size_t count) noexcept {
    if (nodes_.fetch_sub(count, std::memory_order_acq_rel) == count) {
        delete this;
    }
}

// ---------------------------------------------------------------------------------------------
// The thread slot: a POSIX half and a Windows half

namespace {

#ifdef _WIN32
void WINAPI DeleteThreadObject(void* object) {
    delete static_cast<ZELLightXmlThreadObject*>(object);
}
#else
extern "C" void DeleteThreadObject(void* object) {
    delete static_cast<ZELLightXmlThreadObject*>(object);
}
#endif

} // namespace

#ifdef _WIN32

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

#else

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

#endif
