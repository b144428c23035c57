#ifndef ZKThreadMessage_h
#define ZKThreadMessage_h

// The calling thread's message buffer, behind one platform unit with a POSIX and a Windows half.
// POSIX: a trivially destructible thread_local array, in the thread's static TLS. Windows: MinGW's
// thread_local is emulated and aborts the process when its per-thread block cannot be had, so a
// fiber-local slot holds a buffer made on the thread's first failure and freed when it ends.

#include <cstddef>

namespace zk {

constexpr std::size_t kMessageSize = 1024;

// The calling thread's buffer of kMessageSize bytes (zero-filled when new). With make false, or
// when memory cannot be had, null where the thread has none yet.
char* ThreadMessage(bool make) noexcept;

} // namespace zk

#endif
