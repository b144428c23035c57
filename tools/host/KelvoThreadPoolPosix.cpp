// The thread pool's POSIX half: a helper's priority is its own nice value, on Linux, where a
// thread has one of its own (elsewhere the value is the whole process's, and is left alone).
#include "KelvoThreadPool.h"

#if defined(__linux__)
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

void KelvoThreadPool::LowerThisThreadsPriority() noexcept {
#if defined(__linux__)
    // Five steps give a thread about a third of the share of one at the owner's value.
    constexpr int STEPS = 5;
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, thread, nice + STEPS < 19 ? nice + STEPS : 19);
    }
#endif
}
