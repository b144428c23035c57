#ifndef ZELFailingAllocator_h
#define ZELFailingAllocator_h

#include <cstddef>

// The test program's allocator: it sees every operator new (plain, array and nothrow) and every
// malloc, calloc and realloc of the process, the libraries' included, and can refuse one of them.
// While a window is open it numbers the allocations from 0, refuses the one chosen, and records
// every block it gives out, so that blocks still held after the window show as leaks.
//
// On Windows it takes the C runtime's place in the import tables of the program and the DLLs
// loaded with it (see the unit for which). Where it cannot serve the allocations, Reason says why
// and the window refuses nothing.
namespace ZELFailingAllocator {

// Null when the libraries' allocations are seen; otherwise why not.
const char* Reason();

// Opens a window in which allocation number refuse (from 0) fails; a negative number refuses
// nothing. Forgets the blocks recorded by an earlier window.
void Open(long refuse);

// Closes the window: nothing is refused or recorded any more, frees are still followed.
void Close();

// True when the last window refused an allocation.
bool Refused();

// The number of blocks given out in the last window and not freed since; -1 when there were
// too many to record.
long Held();

} // namespace ZELFailingAllocator

// Refuses allocation number refuse of the calls it makes while it lives.
class ZELFailingAllocatorWindow {
public:
    explicit ZELFailingAllocatorWindow(long refuse) { ZELFailingAllocator::Open(refuse); }
    ~ZELFailingAllocatorWindow() { ZELFailingAllocator::Close(); }
    ZELFailingAllocatorWindow(const ZELFailingAllocatorWindow&) = delete;
    ZELFailingAllocatorWindow& operator=(const ZELFailingAllocatorWindow&) = delete;
};

#endif
