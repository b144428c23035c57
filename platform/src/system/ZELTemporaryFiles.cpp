#include <ZELPlatform/ZELTemporaryFiles.h>

#include "file/ZELFileAccess.h"
#include "file/ZELTemporaryFileTable.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace {

// A fixed table, so that a signal handler finds every path without a lock or an allocation.
// A slot is claimed (Filling) before its path is copied and published (Ready) after, so the
// handler never reads a half-written path.
enum SlotState : int { Free = 0, Filling = 1, Ready = 2 };

constexpr std::size_t kSlotCount = 64;
constexpr std::size_t kPathBytes = 4096;

struct Slot {
    std::atomic<int> state{Free};
    char path[kPathBytes];
};

Slot gSlots[kSlotCount];

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");

} // namespace

int ZELRegisterTemporaryFile(const char* path) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= kPathBytes) {
        return -1;
    }
    for (std::size_t index = 0; index < kSlotCount; ++index) {
        int expected = Free;
        if (gSlots[index].state.compare_exchange_strong(expected, Filling)) {
            std::memcpy(gSlots[index].path, path, length + 1);
            gSlots[index].state.store(Ready);
            return static_cast<int>(index);
        }
    }
    return -1;
}

void ZELForgetTemporaryFile(int slot) noexcept {
    if (slot >= 0 && static_cast<std::size_t>(slot) < kSlotCount) {
        gSlots[slot].state.store(Free);
    }
}

void ZELRemoveTemporaryFiles() noexcept {
    for (Slot& slot : gSlots) {
        int expected = Ready;
        // Taken out of the table first, so that two handlers never remove one path twice; the
        // slot stays taken until its writer forgets it, so that it cannot free another's.
        if (slot.state.compare_exchange_strong(expected, Filling)) {
            ZELFileAccess::RemoveQuietly(slot.path);
        }
    }
}
