#ifndef ZELTemporaryFiles_h
#define ZELTemporaryFiles_h

#include <ZELPlatform/ZELPlatformExport.h>

// The temporary files that this process is writing beside their targets (file output streams and
// zip files open for writing), for a host that ends on a signal: a file written by the libraries
// goes to a temporary beside its target until it is complete, and a process killed before then
// would leave that temporary behind.

// Removes every temporary file that a file output stream or a zip file of this process is
// writing at this moment; their targets stay as they were. Async-signal-safe, so that a host's
// handler for SIGINT, SIGTERM, SIGHUP or SIGPIPE can call it before the process ends; the
// streams and zip files concerned can then only fail. On Windows a file is removed only when the
// last handle to it closes: the temporaries' names stay in their folders until their writers
// close them or the process ends. Never fails.
ZEL_PLATFORM_EXPORT void ZELRemoveTemporaryFiles() noexcept;

#endif
