// The POSIX half of file access (every system but Windows; the build takes one half).

#include "file/ZELFileAccess.h"
#include "file/ZELTemporaryFileTable.h"
#include "file/ZELTemporaryNames.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr char kSeparators[] = "/";
// Link chains longer than this are taken as loops, as the kernel does.
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 16;

std::string FolderOf(const std::string& path) {
    return ZELTemporaryNames::FolderOf(path, kSeparators);
}

// The file that path names once every symbolic link on the way is followed (the last one may
// name a file that does not exist yet). Returns false with errno set for a loop or a link that
// cannot be read.
bool FollowLinks(std::string path, std::string& resolved) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat status;
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            resolved = path;
            return true;
        }
        std::vector<char> link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0) +
                               PATH_MAX);
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0) {
            return false;
        }
        std::string next(link.data(), static_cast<std::size_t>(length));
        path = !next.empty() && next[0] == '/' ? next : FolderOf(path) + next;
    }
    errno = ELOOP;
    return false;
}

// True for the names of this process's descriptors: /dev/stdout, /dev/fd/1, /proc/self/fd/1.
bool IsStandardStream(const std::string& path) {
    static const char* const prefixes[] = {"/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/"};
    for (const char* prefix : prefixes) {
        if (path.compare(0, std::strlen(prefix), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// The longest name the folder of target takes.
long NameLimit(const std::string& target) {
    const std::string folder = FolderOf(target);
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// Syncs the folder that holds path, so that a rename in it is on the disk. Allocates nothing:
// it runs when the work is done and must not fail for want of memory.
bool SyncFolderOf(const std::string& path) noexcept {
    char folder[PATH_MAX];
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder[0] = '.';
        folder[1] = 0;
    } else if (slash + 2 <= sizeof folder) {
        std::memcpy(folder, path.data(), slash + 1);
        folder[slash + 1] = 0;
    } else {
        return true; // a folder name longer than the system takes cannot be opened anyway
    }
    const int descriptor = ::open(folder, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    // Some file systems cannot sync a folder; the rename has happened all the same.
    const bool synced = ::fsync(descriptor) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return synced;
}

// Copies what was written to the unnamed temporary out to the target written in place.
bool CopyOut(std::FILE* from, std::FILE* to) {
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) {
        return false;
    }
    std::vector<char> buffer(kCopyBufferSize);
    for (;;) {
        const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), from);
        if (count > 0 && std::fwrite(buffer.data(), 1, count, to) != count) {
            return false;
        }
        if (count < buffer.size()) {
            return std::ferror(from) == 0 && std::fflush(to) == 0;
        }
    }
}

// Closes file; on failure sets reason (unless an earlier failure already did) and done.
void CloseInto(std::FILE* file, bool& done, ZELFileAccess::Reason& reason) noexcept {
    if (std::fclose(file) != 0 && done) {
        ZELFileAccess::TakeLastFailure(reason);
        done = false;
    }
}

} // namespace

namespace ZELFileAccess {

void TakeLastFailure(Reason& reason) noexcept {
    TakeFailure(reason, errno);
}

std::FILE* OpenForReading(const std::string& path, Reason& reason) noexcept {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        TakeLastFailure(reason);
        return nullptr;
    }
    struct stat status;
    if (::fstat(::fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(file);
        TakeFailure(reason, EISDIR);
        return nullptr;
    }
    return file;
}

bool Seek(std::FILE* file, long long offset, int origin) noexcept {
    if (offset > std::numeric_limits<off_t>::max() || offset < std::numeric_limits<off_t>::min()) {
        errno = EOVERFLOW;
        return false;
    }
    return ::fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

long long Tell(std::FILE* file) noexcept {
    return static_cast<long long>(::ftello(file));
}

Reason LastFailure() noexcept {
    Reason reason;
    TakeLastFailure(reason);
    return reason;
}

unsigned long ProcessId() noexcept {
    return static_cast<unsigned long>(::getpid());
}

bool ProcessIsGone(unsigned long process) noexcept {
    if (process == 0 || process > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) {
        return false; // not an id this system gives: nothing can be told of it
    }
    // EPERM: it exists, under another user.
    return ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

bool HostName(char* buffer, std::size_t size) noexcept {
    if (size == 0) {
        return false;
    }
    if (::gethostname(buffer, size) != 0) {
        buffer[0] = 0;
        return false;
    }
    buffer[size - 1] = 0;
    return true;
}

unsigned long long ThreadToken() noexcept {
    // pthread_self only reads the thread's own pointer: safe in a signal handler in practice.
    const pthread_t self = ::pthread_self();
    if constexpr (std::is_pointer_v<pthread_t>) {
        return static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(self));
    } else {
        return static_cast<unsigned long long>(self);
    }
}

void RemoveQuietly(const char* path) noexcept {
    ::unlink(path);
}

void RemoveStaleTemporaries(const std::string& target) noexcept {
    try {
        const std::string folder = FolderOf(target);
        const std::string name = target.substr(folder.size());
        const ZELTemporaryNames::TemporaryMatcher matcher(name, ZELTemporaryNames::ThisHostTag());
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(
            ::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
        if (!listing) {
            return;
        }
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(listing.get())) {
            unsigned long process = 0;
            if (matcher.Matches(entry->d_name, process) && process != ProcessId() &&
                ProcessIsGone(process)) {
                stale.push_back(folder + entry->d_name);
            }
        }
        for (const std::string& path : stale) {
            struct stat status;
            if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                ::unlink(path.c_str());
            }
        }
    } catch (...) {
        // Without memory the stale temporaries stay until the next write.
    }
}

} // namespace ZELFileAccess

ZELReplacingFile::~ZELReplacingFile() {
    Abandon();
}

bool ZELReplacingFile::Begin(const std::string& target, bool seekable,
                             ZELFileAccess::Reason& reason) noexcept {
    using ZELFileAccess::TakeFailure;
    using ZELFileAccess::TakeLastFailure;
    if (file_ != nullptr) {
        ZELFileAccess::TakeMessage(reason, "a file is already being written");
        return false;
    }
    try {
        struct stat status;
        const bool exists = ::stat(target.c_str(), &status) == 0;
        if (exists && S_ISDIR(status.st_mode)) {
            TakeFailure(reason, EISDIR);
            return false;
        }
        // Written in place: what is not a regular file, and the standard streams however
        // redirected (a rename would take a redirected file's name from under its descriptor).
        if ((exists && !S_ISREG(status.st_mode)) || IsStandardStream(target)) {
            // Copied first: nothing may fail once a file is open.
            std::string kept = target;
            const int descriptor = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            std::FILE* device = descriptor < 0 ? nullptr : ::fdopen(descriptor, "wb");
            if (device == nullptr) {
                TakeLastFailure(reason);
                if (descriptor >= 0) {
                    ::close(descriptor);
                }
                return false;
            }
            std::FILE* file = seekable ? std::tmpfile() : device;
            if (file == nullptr) {
                TakeLastFailure(reason);
                std::fclose(device);
                return false;
            }
            file_ = file;
            device_ = seekable ? device : nullptr;
            target_ = std::move(kept);
            return true;
        }
        std::string resolved;
        if (!FollowLinks(target, resolved)) {
            TakeLastFailure(reason);
            return false;
        }
        const std::size_t nameLength = resolved.size() - FolderOf(resolved).size();
        if (!exists && static_cast<long>(nameLength) > NameLimit(resolved)) {
            TakeFailure(reason, ENAMETOOLONG);
            return false;
        }
        ZELFileAccess::RemoveStaleTemporaries(resolved);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temporary = ZELTemporaryNames::TemporaryNameFor(
                resolved, kSeparators, ZELFileAccess::ProcessId(), ZELTemporaryNames::ThisHostTag(),
                this);
            // Registered before it is made: a signal at any moment finds it in the table.
            const int slot = ZELRegisterTemporaryFile(temporary.c_str());
            if (slot == kZELTemporaryFilesEnding) {
                TakeFailure(reason, EINTR);
                return false;
            }
            const int descriptor =
                ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0) {
                const int error = errno;
                ZELForgetTemporaryFile(slot);
                if (error == EEXIST) {
                    continue;
                }
                TakeFailure(reason, error);
                return false;
            }
            // Not made when a signal's handler gave up waiting for it: the process is ending.
            const bool made = ZELTemporaryFileMade(slot);
            std::FILE* file = made ? ::fdopen(descriptor, "w+b") : nullptr;
            if (file == nullptr) {
                TakeFailure(reason, made ? errno : EINTR);
                ::close(descriptor);
                ::unlink(temporary.c_str());
                ZELForgetTemporaryFile(slot);
                return false;
            }
            // The file that replaces another keeps its permissions.
            if (exists) {
                (void)::fchmod(descriptor, status.st_mode & 07777);
            }
            // Moved, not copied: nothing may fail once the temporary exists.
            file_ = file;
            target_ = std::move(resolved);
            temporary_ = std::move(temporary);
            registration_ = slot;
            return true;
        }
        TakeFailure(reason, EEXIST);
        return false;
    } catch (...) {
        TakeFailure(reason, ENOMEM);
        return false;
    }
}

bool ZELReplacingFile::Commit(ZELFileAccess::Reason& reason) noexcept {
    if (file_ == nullptr) {
        ZELFileAccess::TakeFailure(reason, EBADF);
        return false;
    }
    bool done = true;
    if (temporary_.empty()) {
        if (device_ != nullptr && !CopyOut(file_, device_)) {
            ZELFileAccess::TakeLastFailure(reason);
            done = false;
        }
        if (device_ != nullptr) {
            CloseInto(device_, done, reason);
        }
        CloseInto(file_, done, reason);
        file_ = nullptr;
        device_ = nullptr;
        return done;
    }
    // On the disk before the rename, so that the name never shows a file still in the cache.
    if (writeBackError_ != 0) {
        ZELFileAccess::TakeFailure(reason, writeBackError_);
        done = false;
    } else if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
        ZELFileAccess::TakeLastFailure(reason);
        done = false;
    }
    CloseInto(file_, done, reason);
    file_ = nullptr;
    if (done && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ZELFileAccess::TakeLastFailure(reason);
        done = false;
    }
    if (done && !SyncFolderOf(target_)) {
        ZELFileAccess::TakeLastFailure(reason);
        done = false;
    }
    if (!done) {
        ::unlink(temporary_.c_str());
    }
    ZELForgetTemporaryFile(registration_);
    registration_ = -1;
    temporary_.clear();
    return done;
}

void ZELReplacingFile::StartWriteBack() noexcept {
    if (file_ == nullptr || temporary_.empty()) {
        return;
    }
    if (std::fflush(file_) != 0) {
        writeBackError_ = errno != 0 ? errno : EIO;
        return;
    }
#if defined(__linux__)
    // From the start to the end: pages already on their way or clean are passed over.
    ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void ZELReplacingFile::Abandon() noexcept {
    if (file_ == nullptr) {
        return;
    }
    std::fclose(file_);
    file_ = nullptr;
    if (device_ != nullptr) {
        std::fclose(device_);
        device_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        ZELForgetTemporaryFile(registration_);
        registration_ = -1;
        temporary_.clear();
    }
}
