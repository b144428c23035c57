#ifndef ZELTemporaryFiles_h
#define ZELTemporaryFiles_h

#include <ZELPlatform/ZELPlatformExport.h>

// The temporary files that this process is writing beside their targets (file output streams and
// zip files open for writing), for a host that ends on a signal: a file written by the libraries
// goes to a temporary beside its target until it is complete, and a process killed before then
// would leave that temporary behind.
//
// A temporary is named ".NAME.zel-PID-HOST-RANDOM.tmp" after its target NAME, the id of the
// process writing it and a tag of the host it runs on. Two rules keep such files from staying:
// - On a signal: a host's handler calls ZELRemoveTemporaryFiles, which removes every temporary of
//   the process, whatever the moment the signal comes (a temporary is known to the libraries
//   before it is made and until it is renamed or removed).
// - After a kill that no handler sees (SIGKILL, a crash, a power cut): the next write of the same
//   target, by any process of the same host, removes the temporaries of that target whose
//   writing process is gone. A temporary of a process that is alive, of this very process or of
//   another host (a shared folder) is never touched; one whose name is not of this form neither.

// Removes every temporary file that a file output stream or a zip file of this process is
// writing at this moment; their targets stay as they were. From then on the process is taken as
// ending: the streams and zip files concerned can only fail, and no new temporary is made (an
// Open or OpenZip for writing fails with EINTR's reason), so that a thread
// still at work cannot leave one behind while the process ends. Async-signal-safe, so that a
// host's handler for SIGINT, SIGTERM, SIGHUP or SIGPIPE can call it before the process ends; a
// thread that is making a temporary as it runs is waited for (two seconds at most). On Windows a
// file is removed only when the last handle to it closes: the temporaries' names stay in their
// folders until their writers close them or the process ends. Never fails.
ZEL_PLATFORM_EXPORT void ZELRemoveTemporaryFiles() noexcept;

#endif
