#ifndef ZELLightXmlArena_h
#define ZELLightXmlArena_h

// Internal: blocks of memory that nodes are made in, freed all at once when the last node in
// them goes: every node counts once. The arena of a parsed tree also owns the parsed text (which
// the nodes' strings borrow) and holds the nodes' attribute and child arrays; nodes made by
// hand are made in an arena of the thread that makes them. Small blocks come from malloc; once
// a tree has grown past them its blocks are large spans, kept by each thread for the next
// tree when one goes, and backed by the system when mapped instead of faulted in page by page.

#include <atomic>
#include <cstddef>

class ZELLightXmlArena {
public:
    // A new arena that takes over buffer (from ZELLightXmlTextBuffer, or null) and starts with
    // blocks of firstBlockSize bytes, growing to spans when spans is true (for a parsed tree,
    // which goes whole); null when memory cannot be had (buffer is then freed). When the buffer
    // was allocated with RoomFor(firstBlockSize) bytes of room, the arena and its first block
    // are made there, so that a small document costs one allocation.
    static ZELLightXmlArena* Create(char* buffer, std::size_t firstBlockSize, bool spans) noexcept;
    // The room behind a text buffer that lets Create make the arena and its first block of
    // firstBlockSize bytes in it.
    static std::size_t RoomFor(std::size_t firstBlockSize) noexcept;
    // The first block of the arena of a tree parsed from textSize bytes of text: the nodes take
    // about as many bytes as the text, so that a small document costs one block or two.
    static std::size_t FirstBlockForText(std::size_t textSize) noexcept {
        return textSize < 4096 ? 4096 : textSize;
    }
    // Frees an arena that no node has been counted for.
    void Discard() noexcept;

    // byteCount bytes aligned for any node or pointer, or null when memory cannot be had.
    void* Allocate(std::size_t byteCount) noexcept {
        const std::size_t size = (byteCount + kAlignment - 1) / kAlignment * kAlignment;
        if (size < byteCount || size > left_) {
            return AllocateInNewBlock(byteCount);
        }
        void* result = cursor_;
        cursor_ += size;
        left_ -= size;
        return result;
    }
    // True when byteCount bytes would need a new block.
    bool NeedsBlock(std::size_t byteCount) const noexcept { return byteCount > left_; }
    // The number of blocks allocated so far.
    std::size_t BlockCount() const noexcept { return blockCount_; }
    // Counts count more nodes that live in the arena.
    void AddNodes(std::size_t count) noexcept {
        nodes_.fetch_add(count, std::memory_order_relaxed);
    }
    // Counts count nodes gone; the last one frees the arena.
    void ReleaseNodes(std::size_t count) noexcept;

    // Notes that the arena holds one tree below root, as the reader built it: while nothing of
    // it changes and no node below the root is held, releasing the root frees the arena whole
    // instead of visiting every node.
    void SetIntactTree(const void* root) noexcept {
        intactRoot_.store(root, std::memory_order_relaxed);
    }
    // Notes a node of the arena changed: the tree is visited again when it goes.
    void NoteTreeTouched() noexcept { NoteHeld(nullptr); }
    // Notes a handle taken on node: one below the root makes the tree visited again.
    void NoteHeld(const void* node) noexcept {
        const void* root = intactRoot_.load(std::memory_order_relaxed);
        if (root != nullptr && root != node) {
            intactRoot_.store(nullptr, std::memory_order_relaxed);
        }
    }
    // True when root is the root of the arena's intact tree.
    bool IsIntactTreeOf(const void* root) const noexcept {
        return intactRoot_.load(std::memory_order_relaxed) == root;
    }

private:
    struct Block;

    void* AllocateSpanBlock(std::size_t size, bool current) noexcept;

    static constexpr std::size_t kAlignment = alignof(std::max_align_t);

    void* AllocateInNewBlock(std::size_t byteCount) noexcept;
    // Ends the arena and frees its memory (the arena and its first block are one allocation).
    void Destroy() noexcept;

    ZELLightXmlArena() noexcept = default;
    ~ZELLightXmlArena();

    std::atomic<std::size_t> nodes_{0};
    std::atomic<const void*> intactRoot_{nullptr};
    char* buffer_ = nullptr;
    Block* blocks_ = nullptr;  // newest first
    char* cursor_ = nullptr;   // free space of the newest block
    std::size_t left_ = 0;     // bytes free at cursor_
    std::size_t nextSize_ = 0; // size of the next block to allocate
    std::size_t blockCount_ = 0;
    bool spans_ = false;
    bool inBuffer_ = false; // made in the room behind buffer_, which goes with it
};

// Buffers of document text. Large ones are spans of the calling thread's cache (see
// ZELLightXmlArena.cpp), so that the text of one document serves the next without being faulted
// in again; small ones come from malloc.
namespace ZELLightXmlTextBuffer {
// A buffer of byteCount bytes, or null when memory cannot be had. A small one is followed, in
// the same allocation, by room bytes of room for the tree read from it (see
// ZELLightXmlArena::Create); a large one has none.
char* Allocate(std::size_t byteCount, std::size_t room = 0) noexcept;
// The room behind the buffer's text (aligned for anything, at *place), or 0 when it has none
// (also after Resize).
std::size_t Room(char* buffer, void** place) noexcept;
// The buffer made byteCount bytes long, its bytes kept up to the shorter length; null when
// memory cannot be had (buffer is then left as it was).
char* Resize(char* buffer, std::size_t byteCount) noexcept;
// Frees a buffer from Allocate or Resize (nothing for null).
void Free(char* buffer) noexcept;
} // namespace ZELLightXmlTextBuffer

// An object that belongs to one thread and is deleted when that thread ends.
class ZELLightXmlThreadObject {
public:
    virtual ~ZELLightXmlThreadObject() = default;
};

// One object per thread, deleted at the thread's end by the platform's thread-exit callback (a
// POSIX key's destructor, a Windows fiber-local slot's callback). A thread_local object with a
// destructor would be simpler, but MinGW's emulated TLS may free its storage before its
// destructor runs. Any thread may use the slot; each sees its own object.
class ZELLightXmlThreadSlot {
public:
    ZELLightXmlThreadSlot() noexcept;
    // Deletes the calling thread's object and frees the slot; objects of threads still running
    // are left to them.
    ~ZELLightXmlThreadSlot();
    ZELLightXmlThreadSlot(const ZELLightXmlThreadSlot&) = delete;
    ZELLightXmlThreadSlot& operator=(const ZELLightXmlThreadSlot&) = delete;

    // The calling thread's object, or null when it has none or the slot could not be made.
    ZELLightXmlThreadObject* Get() const noexcept;
    // Makes object the calling thread's, deleted when the thread ends. Returns false (object not
    // taken) when the slot cannot hold it.
    bool Set(ZELLightXmlThreadObject* object) noexcept;

private:
    bool made_ = false;
    unsigned long key_ = 0;
};

// Gathers the releases of nodes of the same arena, so that tearing a tree down does not touch
// the arena's count once per node.
class ZELLightXmlArenaReleaser {
public:
    ZELLightXmlArenaReleaser() noexcept = default;
    ZELLightXmlArenaReleaser(const ZELLightXmlArenaReleaser&) = delete;
    ZELLightXmlArenaReleaser& operator=(const ZELLightXmlArenaReleaser&) = delete;
    ~ZELLightXmlArenaReleaser() { Flush(); }

    // Notes one node of arena gone (nothing for a null arena).
    void Add(ZELLightXmlArena* arena) noexcept {
        if (arena == nullptr) {
            return;
        }
        if (arena != arena_) {
            Flush();
            arena_ = arena;
        }
        ++count_;
    }

private:
    void Flush() noexcept {
        if (arena_ != nullptr) {
            arena_->ReleaseNodes(count_);
        }
        arena_ = nullptr;
        count_ = 0;
    }

    ZELLightXmlArena* arena_ = nullptr;
    std::size_t count_ = 0;
};

#endif
