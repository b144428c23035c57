#include <ZELPlatform/ZELTemporaryFiles.h>

#include "file/ZELFileAccess.h"
#include "file/ZELTemporaryFileTable.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>

namespace {

// A fixed table, so that a signal handler finds every path without a lock or an allocation.
// A slot goes Free -> Filling (its path being copied) -> Making (the path complete, the file
// being made) -> Made (the file exists) -> Free; a handler takes a slot (Taken) before it
// removes its path, so that two handlers never remove one path twice and a slot is never freed
// under a handler.
enum SlotState : int { Free = 0, Filling = 1, Making = 2, Made = 3, Taken = 4 };

constexpr std::size_t kSlotCount = 64;
constexpr std::size_t kPathBytes = 4096;
// How long a handler waits for another thread to finish making a file: making it is one call of
// the system, which a loaded machine may hold up for a while.
constexpr std::chrono::seconds kLongestWait{2};

struct Slot {
    std::atomic<int> state{Free};
    unsigned long long maker = 0; // the thread making the file, set before Making is published
    char path[kPathBytes];
};

Slot gSlots[kSlotCount];
// Set by a handler before it goes over the table: from then on no temporary is made.
std::atomic<bool> gEnding{false};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free slots");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Waits while another thread makes the file of slot. Returns its state then: Made, Free or,
// when it took too long, still Making.
int AwaitMaking(Slot& slot) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    int state = slot.state.load();
    while (state == Making && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
        state = slot.state.load();
    }
    return state;
}

} // namespace

int ZELRegisterTemporaryFile(const char* path) noexcept {
    const std::size_t length = std::strlen(path);
    if (length >= kPathBytes) {
        return -1;
    }
    for (std::size_t index = 0; index < kSlotCount; ++index) {
        Slot& slot = gSlots[index];
        int expected = Free;
        if (slot.state.compare_exchange_strong(expected, Filling)) {
            std::memcpy(slot.path, path, length + 1);
            slot.maker = ZELFileAccess::ThreadToken();
            slot.state.store(Making);
            // Either this sees a handler's flag, or that handler sees this slot Making (both
            // are sequentially consistent) and waits for the file.
            if (gEnding.load()) {
                slot.state.store(Free);
                return kZELTemporaryFilesEnding;
            }
            return static_cast<int>(index);
        }
    }
    return gEnding.load() ? kZELTemporaryFilesEnding : -1;
}

bool ZELTemporaryFileMade(int slot) noexcept {
    if (slot < 0 || static_cast<std::size_t>(slot) >= kSlotCount) {
        return true;
    }
    int expected = Making;
    return gSlots[slot].state.compare_exchange_strong(expected, Made);
}

void ZELForgetTemporaryFile(int slot) noexcept {
    if (slot >= 0 && static_cast<std::size_t>(slot) < kSlotCount) {
        gSlots[slot].state.store(Free);
    }
}

void ZELRemoveTemporaryFiles() noexcept {
    gEnding.store(true);
    const unsigned long long self = ZELFileAccess::ThreadToken();
    for (Slot& slot : gSlots) {
        int state = slot.state.load();
        // A file another thread is making is waited for. One this thread is making (the signal
        // came in the middle) may or may not exist: its writer cannot go on, so its path is
        // removed either way.
        if (state == Making && slot.maker != self) {
            state = AwaitMaking(slot);
        }
        if ((state == Made || state == Making) &&
            slot.state.compare_exchange_strong(state, Taken)) {
            ZELFileAccess::RemoveQuietly(slot.path);
        }
    }
}
