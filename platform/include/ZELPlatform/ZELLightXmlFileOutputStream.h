#ifndef ZELLightXmlFileOutputStream_h
#define ZELLightXmlFileOutputStream_h

#include <ZELPlatform/ZELLightXmlOutputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

class ZELReplacingFile;

// An output stream that writes a file, named by a UTF-8 path. The bytes go to a temporary file
// beside the target (".NAME.zel-PID-HOST-RANDOM.tmp": the writing process's id, a tag of its
// host, a random part; with the target's permission bits), which Close pushes to the disk and
// renames over the target once everything is written, so that a failure never leaves a
// half-written file where a good one was; ZELRemoveTemporaryFiles removes the temporary when the
// process ends on a signal, and the next Open of the same target removes the temporaries that
// processes of this host which are gone left behind (see ZELTemporaryFiles.h).
//
// A target that is a symbolic link is followed: the file it names is replaced, the link stays.
// A FIFO, a device or standard output (/dev/stdout, /dev/fd/N) is written in place, not replaced.
// On Windows, replacing a file that another handle holds open fails: the old file is kept and
// Close fails. After a failure GetLastErrorMessage gives the system's reason and
// GetLastErrorNumber its error number.
//
// Threads: one stream is used by one thread at a time; different streams may be used on different
// threads at once.
class ZEL_PLATFORM_EXPORT ZELLightXmlFileOutputStream : public ZELLightXmlOutputStream {
public:
    // A stream to the file at path; nothing is created yet.
    explicit ZELLightXmlFileOutputStream(const ZELUnicodeString& path);
    // Removes the temporary file when the stream was not closed: the target stays as it was.
    ~ZELLightXmlFileOutputStream() override;
    ZELLightXmlFileOutputStream(const ZELLightXmlFileOutputStream&) = delete;
    ZELLightXmlFileOutputStream& operator=(const ZELLightXmlFileOutputStream&) = delete;

    // Creates the temporary file beside the target, so that a target that cannot be written (a
    // directory, a missing or read-only folder, a name too long) fails here, before any work.
    // Returns 1, or 0 when it cannot be created or the stream is already open.
    int Open() override;
    // Writes length bytes of buffer to the temporary file. Returns length; -1 when the stream
    // is not open, for bad arguments or on a write error (Close then fails too).
    int Write(char* buffer, int length) override;
    // Flushes the temporary file and renames it over the target. Returns 1; 0 when the stream
    // was not open, a write had failed or the file cannot be completed or renamed (the target
    // then stays as it was and the temporary file is removed).
    int Close() override;
    // Gives up writing: removes the temporary file and leaves the target as it was.
    void Abandon() noexcept;

    // Why the last failed Open, Write or Close failed, as UTF-8 text ("No such file or
    // directory", "No space left on device"); "" when Open has not failed. Never null.
    const char* GetLastErrorMessage() const noexcept { return lastError_.ConvertToChar(); }
    // The system's error number of the same failure, to branch on: the errno value (ENOENT,
    // ENOSPC, EACCES, ...), on Windows too where the system's error has one; 0 when the failure
    // was not the system's ("the file is already open") or has no errno counterpart.
    int GetLastErrorNumber() const noexcept { return lastErrorNumber_; }
    // The system's own code of the same failure: the errno value on POSIX; on Windows the
    // Windows error (ERROR_DISK_FULL) when a Windows call failed, the errno value when only the
    // C runtime told. 0 as for GetLastErrorNumber.
    unsigned long GetLastSystemError() const noexcept { return lastSystemError_; }

private:
    ZELUnicodeString path_;
    ZELUnicodeString lastError_;
    int lastErrorNumber_ = 0;
    unsigned long lastSystemError_ = 0;
    ZELReplacingFile* file_; // null when not open
    bool failed_;
};

#endif
