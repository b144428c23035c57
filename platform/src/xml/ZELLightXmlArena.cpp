#include "xml/ZELLightXmlArena.h"

#include "xml/ZELLightXmlPages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using ZELLightXmlPages::kSpanUnit;

// A block's header: blocks are malloc'd (spanSize 0) or spans of the thread caches.
struct ZELLightXmlArena::Block {
    Block* next;
    std::size_t spanSize;
};

namespace {

// Blocks grow up to a size that C allocators still serve from their heap (glibc maps fresh
// pages for 128 KiB and more); past that, a tree takes spans.
constexpr std::size_t kLargestBlockSize = 64 * 1024;
// The block header, rounded up so that what follows it is aligned for anything.
constexpr std::size_t kBlockHeader =
    (sizeof(void*) + sizeof(std::size_t) + alignof(std::max_align_t) - 1) /
    alignof(std::max_align_t) * alignof(std::max_align_t);
// The spans one thread keeps for its next trees and texts, at most: enough for the documents
// of an archive one after another, and for a document of about 60 MB parsed again and again;
// what a thread keeps goes when the thread ends.
constexpr std::size_t kCachedBytes = std::size_t{256} << 20;
constexpr std::size_t kCachedSpans = kCachedBytes / ZELLightXmlPages::kSpanUnit;

std::size_t RoundToSpans(std::size_t size) noexcept {
    const std::size_t rounded = (size + kSpanUnit - 1) / kSpanUnit * kSpanUnit;
    return rounded < size ? 0 : rounded;
}

// The spans a thread has given back, for its next trees and texts. A span given back on another
// thread than the one that took it joins that thread's cache.
class SpanCache : public ZELLightXmlThreadObject {
public:
    SpanCache() noexcept = default;
    SpanCache(const SpanCache&) = delete;
    SpanCache& operator=(const SpanCache&) = delete;
    ~SpanCache() override {
        for (std::size_t i = 0; i < count_; ++i) {
            ZELLightXmlPages::Unmap(spans_[i].place, spans_[i].size);
        }
    }

    // A cached span of at least *size bytes (a multiple of kSpanUnit), *size set to its size,
    // or null when none fits: the smallest that holds *size and is at most twice it, so that a
    // small text does not keep a large span.
    void* Take(std::size_t* size) noexcept {
        const std::size_t wanted = *size;
        std::size_t best = count_;
        for (std::size_t i = 0; i < count_; ++i) {
            const std::size_t held = spans_[i].size;
            if (held >= wanted && held / 2 <= wanted &&
                (best == count_ || held < spans_[best].size)) {
                best = i;
            }
        }
        if (best == count_) {
            return nullptr;
        }
        void* place = spans_[best].place;
        *size = spans_[best].size;
        Remove(best);
        return place;
    }
    // Keeps the span, giving the system back the spans kept longest until there is room for it
    // (those of an earlier document that the next ones may not fit).
    void Give(void* place, std::size_t size) noexcept {
        if (size > kCachedBytes) {
            ZELLightXmlPages::Unmap(place, size);
            return;
        }
        while (count_ == kCachedSpans || cached_ + size > kCachedBytes) {
            ZELLightXmlPages::Unmap(spans_[0].place, spans_[0].size);
            Remove(0);
        }
        spans_[count_++] = Span{place, size};
        cached_ += size;
    }

private:
    struct Span {
        void* place;
        std::size_t size;
    };

    // Drops the span at index from the cache, keeping the others in the order they came.
    void Remove(std::size_t index) noexcept {
        cached_ -= spans_[index].size;
        std::memmove(&spans_[index], &spans_[index + 1], (count_ - index - 1) * sizeof(Span));
        --count_;
    }

    Span spans_[kCachedSpans];
    std::size_t count_ = 0;
    std::size_t cached_ = 0;
};

ZELLightXmlThreadSlot& CacheSlot() noexcept {
    static ZELLightXmlThreadSlot slot;
    return slot;
}

// The calling thread's cache, made on first use; null when it cannot be had (then spans go
// straight to and from the system).
SpanCache* ThreadCache() noexcept {
    ZELLightXmlThreadSlot& slot = CacheSlot();
    auto* cache = static_cast<SpanCache*>(slot.Get());
    if (cache == nullptr) {
        cache = new (std::nothrow) SpanCache;
        if (cache != nullptr && !slot.Set(cache)) {
            delete cache;
            cache = nullptr;
        }
    }
    return cache;
}

// A span of at least *size bytes (a multiple of kSpanUnit), *size set to its size, or null when
// memory cannot be had.
void* TakeSpan(std::size_t* size) noexcept {
    SpanCache* cache = ThreadCache();
    void* place = cache != nullptr ? cache->Take(size) : nullptr;
    return place != nullptr ? place : ZELLightXmlPages::Map(*size);
}

void GiveSpan(void* place, std::size_t size) noexcept {
    SpanCache* cache = ThreadCache();
    if (cache != nullptr) {
        cache->Give(place, size);
    } else {
        ZELLightXmlPages::Unmap(place, size);
    }
}

} // namespace

namespace {

// The first block of an arena asked for firstBlockSize bytes, within what blocks may be.
std::size_t FirstBlockSize(std::size_t firstBlockSize) noexcept {
    constexpr std::size_t kAlignment = alignof(std::max_align_t);
    return (firstBlockSize < kLargestBlockSize ? firstBlockSize : kLargestBlockSize) / kAlignment *
           kAlignment;
}

} // namespace

std::size_t ZELLightXmlArena::RoomFor(std::size_t firstBlockSize) noexcept {
    return (sizeof(ZELLightXmlArena) + kAlignment - 1) / kAlignment * kAlignment +
           FirstBlockSize(firstBlockSize);
}

ZELLightXmlArena* ZELLightXmlArena::Create(char* buffer, std::size_t firstBlockSize,
                                           bool spans) noexcept {
    // The first block lies right after the arena, in one allocation with it (and with the text,
    // when the buffer has room for both): a small document then costs one allocation.
    constexpr std::size_t kArenaSize =
        (sizeof(ZELLightXmlArena) + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t first = FirstBlockSize(firstBlockSize);
    void* memory = nullptr;
    const bool inBuffer =
        buffer != nullptr && ZELLightXmlTextBuffer::Room(buffer, &memory) >= kArenaSize + first;
    if (!inBuffer) {
        memory = std::malloc(kArenaSize + first);
    }
    if (memory == nullptr) {
        ZELLightXmlTextBuffer::Free(buffer);
        return nullptr;
    }
    ZELLightXmlArena* arena = new (memory) ZELLightXmlArena();
    arena->buffer_ = buffer;
    arena->spans_ = spans;
    arena->inBuffer_ = inBuffer;
    arena->cursor_ = static_cast<char*>(memory) + kArenaSize;
    arena->left_ = first;
    arena->blockCount_ = 1;
    arena->nextSize_ = first * 2 < kLargestBlockSize ? first * 2 : kLargestBlockSize;
    return arena;
}

void ZELLightXmlArena::Destroy() noexcept {
    char* const buffer = buffer_;
    const bool inBuffer = inBuffer_;
    this->~ZELLightXmlArena();
    if (inBuffer) {
        ZELLightXmlTextBuffer::Free(buffer);
    } else {
        std::free(this);
    }
}

void ZELLightXmlArena::Discard() noexcept {
    Destroy();
}

ZELLightXmlArena::~ZELLightXmlArena() {
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        if (blocks_->spanSize != 0) {
            GiveSpan(blocks_, blocks_->spanSize);
        } else {
            std::free(blocks_);
        }
        blocks_ = next;
    }
    if (!inBuffer_) {
        ZELLightXmlTextBuffer::Free(buffer_);
    }
}

// A block of its own for a request of size bytes, or the next current block (its first size
// bytes taken), in a span.
void* ZELLightXmlArena::AllocateSpanBlock(std::size_t size, bool current) noexcept {
    static_assert(sizeof(Block) <= kBlockHeader, "a block's header fits before its memory");
    std::size_t spanSize = RoundToSpans(kBlockHeader + size < size ? 0 : kBlockHeader + size);
    if (spanSize == 0) {
        return nullptr;
    }
    Block* block = static_cast<Block*>(TakeSpan(&spanSize));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = blocks_;
    block->spanSize = spanSize;
    blocks_ = block;
    ++blockCount_;
    char* const start = reinterpret_cast<char*>(block) + kBlockHeader;
    if (current) {
        cursor_ = start + size;
        left_ = spanSize - kBlockHeader - size;
    }
    return start;
}

void* ZELLightXmlArena::AllocateInNewBlock(std::size_t byteCount) noexcept {
    const std::size_t size = (byteCount + kAlignment - 1) / kAlignment * kAlignment;
    if (size < byteCount || kBlockHeader + size < size) {
        return nullptr;
    }
    const bool grown = spans_ && nextSize_ >= kLargestBlockSize && blockCount_ >= 2;
    const std::size_t blockSize = grown ? kSpanUnit : nextSize_;
    if (size > blockSize / 4) {
        // A large request (a long child array) gets a block of its own, so that the space left
        // in the current block is not lost.
        if (spans_ && size >= kLargestBlockSize) {
            return AllocateSpanBlock(size, false);
        }
        Block* own = static_cast<Block*>(std::malloc(kBlockHeader + size));
        if (own == nullptr) {
            return nullptr;
        }
        own->next = blocks_;
        own->spanSize = 0;
        blocks_ = own;
        ++blockCount_;
        return reinterpret_cast<char*>(own) + kBlockHeader;
    }
    if (grown) {
        // A tree this large takes spans: reused from tree to tree, never faulted in page by page.
        return AllocateSpanBlock(size, true);
    }
    // Blocks grow geometrically, so that a large document costs few allocations and a small one
    // little memory.
    if (nextSize_ < kLargestBlockSize) {
        nextSize_ *= 2;
    }
    Block* block = static_cast<Block*>(std::malloc(blockSize));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = blocks_;
    block->spanSize = 0;
    blocks_ = block;
    ++blockCount_;
    cursor_ = reinterpret_cast<char*>(block) + kBlockHeader + size;
    left_ = blockSize - kBlockHeader - size;
    return reinterpret_cast<char*>(block) + kBlockHeader;
}

void ZELLightXmlArena::ReleaseNodes(std::size_t count) noexcept {
    if (nodes_.fetch_sub(count, std::memory_order_acq_rel) == count) {
        Destroy();
    }
}

// ---------------------------------------------------------------------------------------------
// Text buffers: a header before the text says where it came from.

namespace {

struct TextHeader {
    // A span's size plus one (odd: spans are multiples of kSpanUnit), or, for a buffer from
    // malloc, the bytes of room behind its text (even: a multiple of the alignment; 0 for
    // none), so that the header stays two words and the text keeps its place in a span.
    std::size_t origin;
    std::size_t capacity; // bytes of text it can hold

    bool IsSpan() const noexcept { return (origin & 1) != 0; }
    std::size_t SpanSize() const noexcept { return origin - 1; }
    std::size_t Room() const noexcept { return IsSpan() ? 0 : origin; }
};

constexpr std::size_t kTextHeader = (sizeof(TextHeader) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);
// Texts from this size on are spans.
constexpr std::size_t kSpanText = 256 * 1024;

TextHeader* HeaderOf(char* buffer) noexcept {
    return reinterpret_cast<TextHeader*>(buffer - kTextHeader);
}

// Where the room behind capacity bytes of text starts, from the start of the allocation.
std::size_t RoomStart(std::size_t capacity) noexcept {
    constexpr std::size_t kAlignment = alignof(std::max_align_t);
    return (kTextHeader + capacity + kAlignment - 1) / kAlignment * kAlignment;
}

} // namespace

char* ZELLightXmlTextBuffer::Allocate(std::size_t byteCount, std::size_t room) noexcept {
    if (kTextHeader + byteCount < byteCount) {
        return nullptr;
    }
    const std::size_t whole = kTextHeader + byteCount;
    TextHeader header{0, byteCount};
    void* place = nullptr;
    if (byteCount >= kSpanText) {
        std::size_t spanSize = RoundToSpans(whole);
        place = spanSize != 0 ? TakeSpan(&spanSize) : nullptr;
        header.origin = spanSize + 1;
        header.capacity = spanSize - kTextHeader;
    } else {
        // Small texts and room are both far below the size limits.
        header.origin = room / alignof(std::max_align_t) * alignof(std::max_align_t);
        place = std::malloc(header.origin != 0 ? RoomStart(byteCount) + header.origin : whole);
    }
    if (place == nullptr) {
        return nullptr;
    }
    std::memcpy(place, &header, sizeof header);
    if (header.Room() != 0) {
        // The tree is made in the room right after the text is checked, and the memory of a
        // small allocation has mostly left the cache since it was last used: fetched now, the
        // part the tree will likely take (about twice the text) arrives while the text is
        // checked instead of stalling the parse.
        const std::size_t wanted = std::min(header.Room(), 2 * byteCount + 256);
        const char* const start = static_cast<char*>(place) + RoomStart(byteCount);
        for (std::size_t offset = 0; offset < wanted; offset += 64) {
            __builtin_prefetch(start + offset, 1);
        }
    }
    return static_cast<char*>(place) + kTextHeader;
}

char* ZELLightXmlTextBuffer::Resize(char* buffer, std::size_t byteCount) noexcept {
    if (buffer == nullptr) {
        return Allocate(byteCount);
    }
    TextHeader* header = HeaderOf(buffer);
    if (!header->IsSpan() && byteCount < kSpanText) {
        if (kTextHeader + byteCount < byteCount) {
            return nullptr;
        }
        void* grown = std::realloc(header, kTextHeader + byteCount);
        if (grown == nullptr) {
            return nullptr;
        }
        static_cast<TextHeader*>(grown)->origin = 0;
        static_cast<TextHeader*>(grown)->capacity = byteCount;
        return static_cast<char*>(grown) + kTextHeader;
    }
    if (header->IsSpan() && byteCount <= header->capacity) {
        return buffer;
    }
    char* moved = Allocate(byteCount);
    if (moved == nullptr) {
        return nullptr;
    }
    std::memcpy(moved, buffer, header->capacity < byteCount ? header->capacity : byteCount);
    Free(buffer);
    return moved;
}

std::size_t ZELLightXmlTextBuffer::Room(char* buffer, void** place) noexcept {
    const TextHeader* header = HeaderOf(buffer);
    if (header->Room() == 0) {
        return 0;
    }
    *place = reinterpret_cast<char*>(HeaderOf(buffer)) + RoomStart(header->capacity);
    return header->Room();
}

void ZELLightXmlTextBuffer::Free(char* buffer) noexcept {
    if (buffer == nullptr) {
        return;
    }
    TextHeader* header = HeaderOf(buffer);
    if (header->IsSpan()) {
        GiveSpan(header, header->SpanSize());
    } else {
        std::free(header);
    }
}
