// Archives being written. A writer handle is not the writer's address but a slot of a table and
// the slot's generation: commit and abandon end the generation, so a handle used after them is
// recognised and refused instead of reaching freed memory.

#include "ZKCommon.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <atomic>
#include <cstdint>

namespace {

struct Writer {
    ZELSysZipFile zip;
    int level;
};

// Slots in chunks: chunk c holds 64 << c slots. The first is static; the others are made when
// the ones before are all taken (a chunk lost in a race to make it is dropped) and are kept until
// the process ends. Taking, finding and giving back a slot are lock-free.
struct Slot {
    std::atomic<Writer*> writer;           // null when the slot is free
    std::atomic<std::uint32_t> generation; // moved on when the slot's writer ends
};
constexpr unsigned kChunks = 20;
constexpr unsigned kSlotBits = 26; // room for the largest chunk's indices
constexpr std::uintptr_t kMarker = std::uintptr_t{1} << 31;
static_assert(sizeof(std::uintptr_t) >= 8, "handles hold a generation beside the slot");

Slot firstChunk[64];
std::atomic<Slot*> chunks[kChunks] = {firstChunk};

std::size_t ChunkSize(unsigned chunk) {
    return std::size_t{64} << chunk;
}

zk_writer* HandleOf(unsigned chunk, std::size_t slot, std::uint32_t generation) {
    const std::uintptr_t value =
        (std::uintptr_t{generation} << 32) | kMarker | (std::uintptr_t{chunk} << kSlotBits) | slot;
    return reinterpret_cast<zk_writer*>(value);
}

// The slot of a handle whose generation is still current; null for anything else.
Slot* SlotOf(zk_writer* handle) {
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const unsigned chunk = (value >> kSlotBits) & 0x1F;
    const std::size_t slot = value & ((std::uintptr_t{1} << kSlotBits) - 1);
    if ((value & kMarker) == 0 || chunk >= kChunks || slot >= ChunkSize(chunk)) {
        return nullptr;
    }
    Slot* slots = chunks[chunk].load(std::memory_order_acquire);
    if (slots == nullptr) {
        return nullptr;
    }
    Slot& found = slots[slot];
    if (found.writer.load(std::memory_order_acquire) == nullptr ||
        found.generation.load(std::memory_order_acquire) !=
            static_cast<std::uint32_t>(value >> 32)) {
        return nullptr;
    }
    return &found;
}

// Puts writer in a free slot. Returns its handle, or null when no chunk can be had.
zk_writer* Register(Writer* writer) {
    for (unsigned chunk = 0; chunk < kChunks; ++chunk) {
        Slot* slots = chunks[chunk].load(std::memory_order_acquire);
        if (slots == nullptr) {
            Slot* made = new (std::nothrow) Slot[ChunkSize(chunk)]();
            if (made == nullptr) {
                return nullptr;
            }
            if (chunks[chunk].compare_exchange_strong(slots, made, std::memory_order_acq_rel)) {
                slots = made;
            } else {
                delete[] made;
            }
        }
        for (std::size_t slot = 0; slot < ChunkSize(chunk); ++slot) {
            Writer* expected = nullptr;
            if (slots[slot].writer.compare_exchange_strong(expected, writer,
                                                           std::memory_order_acq_rel)) {
                return HandleOf(chunk, slot,
                                slots[slot].generation.load(std::memory_order_acquire));
            }
        }
    }
    return nullptr;
}

// Ends the slot's generation and frees it; returns the writer it held.
Writer* Unregister(Slot* slot) {
    slot->generation.fetch_add(1, std::memory_order_acq_rel);
    return slot->writer.exchange(nullptr, std::memory_order_acq_rel);
}

int NotOpen(const char* function, zk_writer* handle) {
    return zk::Fail(
        function, ZK_E_INVALIDARG,
        {handle == nullptr ? "writer is NULL" : "the writer was already committed or abandoned"});
}

} // namespace

extern "C" {

int zk_writer_open(const char* path, int level, zk_writer** out) {
    static const char* const function = "zk_writer_open";
    if (out == nullptr) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"out is NULL"});
    }
    *out = nullptr;
    if (const int checked = zk::CheckText(function, path, "path"); checked != ZK_S_OK) {
        return checked;
    }
    if (level < -1 || level > 9) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"the level must be -1 to 9"});
    }
    ZELUnicodeString target;
    if (const int made = zk::MakeText(function, path, target); made != ZK_S_OK) {
        return made;
    }
    auto* writer = new (std::nothrow) Writer;
    if (writer == nullptr) {
        return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    }
    writer->level = level;
    const long opened = writer->zip.OpenZip(&target, ZELSysZipCreate);
    if (opened < 0) {
        const int code = opened == E_OUTOFMEMORY ? ZK_E_OUTOFMEMORY : ZK_E_FAIL;
        zk::Fail(function, code, {path, ": ", writer->zip.GetLastErrorMessage()});
        delete writer;
        return code;
    }
    zk_writer* handle = Register(writer);
    if (handle == nullptr) {
        delete writer;
        return zk::Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    }
    *out = handle;
    return ZK_S_OK;
}

int zk_writer_add(zk_writer* handle, const char* name, const void* data, size_t size) {
    static const char* const function = "zk_writer_add";
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return NotOpen(function, handle);
    }
    if (const int checked = zk::CheckText(function, name, "name"); checked != ZK_S_OK) {
        return checked;
    }
    if (data == nullptr && size != 0) {
        return zk::Fail(function, ZK_E_INVALIDARG, {"data is NULL"});
    }
    ZELUnicodeString entry;
    if (const int made = zk::MakeText(function, name, entry); made != ZK_S_OK) {
        return made;
    }
    Writer* writer = slot->writer.load(std::memory_order_acquire);
    ZELSysZipFile& zip = writer->zip;
    long result = zip.OpenFileInZip(&entry, writer->level, 0);
    if (result >= 0) {
        result = zip.AddBufferInZip(static_cast<const char*>(data), size);
    }
    if (result >= 0) {
        result = zip.CloseFileInZip();
    }
    if (result < 0) {
        const int code = result == E_INVALIDARG    ? ZK_E_INVALIDARG
                         : result == E_OUTOFMEMORY ? ZK_E_OUTOFMEMORY
                                                   : ZK_E_FAIL;
        return zk::Fail(function, code, {name, ": ", zip.GetLastErrorMessage()});
    }
    return ZK_S_OK;
}

int zk_writer_commit(zk_writer* handle) {
    static const char* const function = "zk_writer_commit";
    Slot* slot = SlotOf(handle);
    if (slot == nullptr) {
        return NotOpen(function, handle);
    }
    Writer* writer = Unregister(slot);
    int code = ZK_S_OK;
    if (writer->zip.Close() < 0) {
        code = zk::Fail(function, ZK_E_FAIL, {writer->zip.GetLastErrorMessage()});
    }
    delete writer;
    return code;
}

void zk_writer_abandon(zk_writer* handle) {
    if (Slot* slot = SlotOf(handle); slot != nullptr) {
        // Without Close the zip file removes its temporary and leaves the target alone.
        delete Unregister(slot);
    }
}

} // extern "C"
