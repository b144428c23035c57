#ifndef ZELFileAccess_h
#define ZELFileAccess_h

// Files as the operating system gives them to the libraries: opening for reading, writing a file
// in place of its target, and the system's reason when either fails. Paths are UTF-8; the
// Windows half converts them to wide paths (in the \\?\ form when they are long). This unit, in
// its POSIX and Windows halves, is the only place that knows which system it runs on.

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

namespace ZELFileAccess {

// Why a call of the system failed, as values a caller branches on and as text it shows.
struct Reason {
    // The errno value (ENOSPC, EACCES, ...); 0 for a failure that no system call reported, or a
    // Windows error with no errno counterpart.
    int errorNumber = 0;
    // The system's own code: errno on POSIX; on Windows the Windows error (GetLastError) of the
    // call that failed, or the errno value where only the C runtime told. 0 for a failure that
    // no system call reported.
    unsigned long systemError = 0;
    // The system's text for it, UTF-8 ("No space left on device"); empty when even that cannot
    // be had.
    std::string text;
};

// Sets reason to the failure of the last call of the C library or the system on this thread
// (errno; on Windows the system error behind it too). Never throws: the text is left empty when
// memory cannot be had.
void TakeLastFailure(Reason& reason) noexcept;
// Sets reason to errorNumber (an errno value, which is also its system code) and its text.
void TakeFailure(Reason& reason, int errorNumber) noexcept;
// Sets reason to a failure that no system call reports: text only, both numbers 0.
void TakeMessage(Reason& reason, const char* text) noexcept;

// Opens the file at path for reading, in binary mode. Returns the file; null with the system's
// reason ("No such file or directory") in reason.
std::FILE* OpenForReading(const std::string& path, Reason& reason) noexcept;
// As above, with the reason's text only.
std::FILE* OpenForReading(const std::string& path, std::string& reason) noexcept;

// Moves the position of file, with 64-bit offsets. Returns false when it cannot be moved.
bool Seek(std::FILE* file, long long offset, int origin) noexcept;
// The position of file, or -1 when it cannot be told.
long long Tell(std::FILE* file) noexcept;

// The failure of the last call of this thread, as TakeLastFailure gives it.
Reason LastFailure() noexcept;
// Its text alone.
std::string LastReason();

// The local calendar time of seconds since 1970, for the times recorded with files: the same
// fields as ZELTime gives in the local zone. Returns false when the system cannot convert it.
bool LocalTime(std::time_t seconds, std::tm& local) noexcept;

// The id of this process, for names that say whose a file is.
unsigned long ProcessId() noexcept;

// True when no process of this host has the id process any more (one that cannot be asked is
// taken as alive).
bool ProcessIsGone(unsigned long process) noexcept;

// Puts the name of this host (UTF-8, zero-terminated) in buffer of size bytes, for names that
// say where their writer ran. Returns false when it cannot be told; the buffer then holds "".
bool HostName(char* buffer, std::size_t size) noexcept;

// A value that stands for the calling thread, the same for every call on it and different from
// every other thread's while both live. Async-signal-safe.
unsigned long long ThreadToken() noexcept;

// Removes the file at path (UTF-8, at most a few kilobytes) and reports nothing.
// Async-signal-safe: it allocates nothing and takes no lock.
void RemoveQuietly(const char* path) noexcept;

// Removes the temporaries beside target (a path, links followed) that a process of this host
// which is gone left behind when it ended before completing them; never one of this process or
// of a process alive. Reports nothing: a temporary that cannot be removed stays.
void RemoveStaleTemporaries(const std::string& target) noexcept;

} // namespace ZELFileAccess

// A file written in place of its target, so that the target holds either its old content or
// the whole new one, never a part.
//
// A regular file (or a target that does not exist yet) is written to a temporary file beside it,
// named ".NAME.zel-PID-HOST-RANDOM.tmp" (file/ZELTemporaryNames.h), with the target's permission
// bits; Commit pushes it to the disk and renames it over the target atomically. A symbolic link is
// followed: the file it names is replaced and the link stays. A FIFO, a device or standard output
// (/dev/stdout, /dev/fd/N) is written in place and not replaced. The temporary is registered before
// it is made and forgotten only once it is renamed or removed, so that ZELRemoveTemporaryFiles,
// when the process ends on a signal, removes it whatever the moment. Begin also removes the
// target's temporaries that were left by processes of this host that are gone (killed, say, where
// no handler runs).
//
// On Windows the rename is MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH):
// it fails while another handle holds the target open (the old file is then kept and the
// failure reported).
//
// Nothing throws. One object is used by one thread at a time.
class ZELReplacingFile {
public:
    ZELReplacingFile() = default;
    // Abandons a file not committed.
    ~ZELReplacingFile();
    ZELReplacingFile(const ZELReplacingFile&) = delete;
    ZELReplacingFile& operator=(const ZELReplacingFile&) = delete;

    // Starts writing target: everything that can be known before the work is checked now (a
    // directory, a missing or read-only folder, a name too long). seekable asks for a file that
    // can be read back and repositioned: a target written in place then gets an unnamed
    // temporary file, copied out at Commit. Returns true with File() open; false with the
    // system's reason in reason (also when a file is already being written).
    bool Begin(const std::string& target, bool seekable, ZELFileAccess::Reason& reason) noexcept;
    // As above, with the reason's text only.
    bool Begin(const std::string& target, bool seekable, std::string& reason) noexcept;

    // The file being written; null before Begin and after Commit or Abandon.
    std::FILE* File() const noexcept { return file_; }

    // Completes the file: flushes it to the disk and puts it at the target. Returns true; false
    // with the system's reason in reason (the temporary is then removed and the target kept).
    bool Commit(ZELFileAccess::Reason& reason) noexcept;
    // As above, with the reason's text only.
    bool Commit(std::string& reason) noexcept;
    // Asks the system to start writing what the temporary holds so far to the disk, without
    // waiting for it, so that Commit has less left to wait for. Reports nothing: Commit fails
    // with the error of a flush that failed here (its bytes may be lost). Does nothing for a target
    // written in place, or where the system cannot be asked (Windows).
    void StartWriteBack() noexcept;

    // Gives up: removes the temporary file and leaves the target as it was.
    void Abandon() noexcept;

private:
    std::FILE* file_ = nullptr;   // the temporary, the target itself, or an unnamed temporary
    std::FILE* device_ = nullptr; // a target written in place behind an unnamed temporary
    std::string target_;          // the file that is replaced (links followed)
    std::string temporary_;       // empty when the target is written in place
    int registration_ = -1;       // the temporary's slot in the table of temporaries
    int writeBackError_ = 0;      // the error of a flush StartWriteBack saw fail, for Commit
};

#endif
