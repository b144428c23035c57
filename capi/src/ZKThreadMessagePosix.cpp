// The calling thread's message buffer: the POSIX half.

#include "ZKThreadMessage.h"

namespace {

thread_local char message[zk::kMessageSize];

} // namespace

namespace zk {

char* ThreadMessage(bool) noexcept {
    return message;
}

} // namespace zk
