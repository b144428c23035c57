// The thread pool's Windows half: a helper's priority is its thread's.
#include "KelvoThreadPool.h"

#include <windows.h>

void KelvoThreadPool::LowerThisThreadsPriority() noexcept {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
