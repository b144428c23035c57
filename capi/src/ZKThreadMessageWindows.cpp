// The calling thread's message buffer: the Windows half.

#include "ZKThreadMessage.h"

#include <windows.h>

#include <cstdlib>

namespace {

void WINAPI FreeMessage(void* buffer) {
    std::free(buffer);
}

// The slot, made on first use; when the DLL goes, the calling thread's buffer goes with it.
struct Slot {
    DWORD index = FlsAlloc(FreeMessage);
    Slot() = default;
    ~Slot() {
        if (index != FLS_OUT_OF_INDEXES) {
            void* buffer = FlsGetValue(index);
            FlsSetValue(index, nullptr);
            std::free(buffer);
            FlsFree(index);
        }
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

} // namespace

namespace zk {

char* ThreadMessage(bool make) noexcept {
    static Slot slot;
    if (slot.index == FLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    auto* buffer = static_cast<char*>(FlsGetValue(slot.index));
    if (buffer == nullptr && make) {
        buffer = static_cast<char*>(std::calloc(kMessageSize, 1));
        if (buffer != nullptr && FlsSetValue(slot.index, buffer) == 0) {
            std::free(buffer);
            buffer = nullptr;
        }
    }
    return buffer;
}

} // namespace zk
