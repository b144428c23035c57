// The POSIX half of the tool's platform unit.

#include "KelvoPlatform.h"

#include <ZELPlatform/ZELTemporaryFiles.h>

#include <algorithm>
#include <csignal>
#include <thread>

#include <poll.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Runs on the signal: only async-signal-safe calls. The temporaries go first, then the process
// ends as the signal's default action would end it, which the parent sees in its status.
void EndOnSignal(int signal) {
    ZELRemoveTemporaryFiles();
    if (signal == SIGPIPE && KelvoStandardOutputIsClosed()) {
        _exit(0);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

} // namespace

bool KelvoPrepareProcess(int argc, char** argv, std::vector<std::string>& arguments, std::string&) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        // A signal the parent had ignored stays ignored (nohup, background jobs).
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = EndOnSignal;
        sigemptyset(&action.sa_mask);
        // The signal stays blocked while its handler runs, so that raise takes effect only when
        // the handler returns, with the default action in place.
        sigaction(signal, &action, nullptr);
    }
    arguments.assign(argv, argv + argc);
    return true;
}

// poll is async-signal-safe, so the SIGPIPE handler may ask too.
bool KelvoStandardOutputIsClosed() {
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

bool KelvoStandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) != 0;
}

unsigned int KelvoAvailableCores() {
#if defined(__linux__)
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned int>(CPU_COUNT(&cores));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

void KelvoKeepFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}
