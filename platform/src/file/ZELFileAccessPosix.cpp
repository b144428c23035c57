// The POSIX half of file access (every system but Windows; the build takes one half).

#include "file/ZELFileAccess.h"
#include "file/ZELTemporaryFileTable.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Link chains longer than this are taken as loops, as the kernel does.
constexpr int kMaxLinkHops = 40;
// The target's name is cut to this many bytes in its temporary's name, which must fit where the
// target's fits.
constexpr std::size_t kMaxNameInTemporary = 160;
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 16;

std::string Reason(int errorNumber) {
    errno = errorNumber; // LastErrorNumber gives the number of the reason given
    return std::strerror(errorNumber);
}

// The folder part of path, with its final slash ("" for a bare name).
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

// A random number for a temporary's name, different for every call in this process.
std::uint32_t NameSalt(const void* owner) noexcept {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t value =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    value ^= reinterpret_cast<std::uintptr_t>(owner) * 0x9E3779B97F4A7C15ull;
    value ^= (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 0xBF58476D1CE4E5B9ull;
    value ^= value >> 31;
    value *= 0x94D049BB133111EBull;
    value ^= value >> 29;
    return static_cast<std::uint32_t>(value);
}

// ".NAME.zel-PID-RANDOM.tmp" beside target, NAME cut short (on a UTF-8 boundary) when long.
std::string TemporaryNameFor(const std::string& target, const void* owner) {
    const std::string folder = FolderOf(target);
    std::string name = target.substr(folder.size());
    if (name.size() > kMaxNameInTemporary) {
        std::size_t cut = kMaxNameInTemporary;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".zel-%lu-%08x.tmp", ZELFileAccess::ProcessId(),
                  static_cast<unsigned int>(NameSalt(owner)));
    return folder + "." + name + suffix;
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
    ::close(descriptor);
    return synced;
}

// Sets reason to the system's text for errorNumber; leaves it empty when even that cannot be
// had (the failure itself is still reported).
void Tell(std::string& reason, int errorNumber) noexcept {
    errno = errorNumber;
    try {
        reason = std::strerror(errorNumber);
    } catch (...) {
        reason.clear();
    }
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

} // namespace

namespace ZELFileAccess {

std::FILE* OpenForReading(const std::string& path, std::string& reason) noexcept {
    try {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            reason = Reason(errno);
            return nullptr;
        }
        struct stat status;
        if (::fstat(::fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
            std::fclose(file);
            reason = Reason(EISDIR);
            return nullptr;
        }
        return file;
    } catch (...) {
        return nullptr;
    }
}

bool Seek(std::FILE* file, long long offset, int origin) noexcept {
    if (offset > std::numeric_limits<off_t>::max() || offset < std::numeric_limits<off_t>::min()) {
        return false;
    }
    return ::fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

long long Tell(std::FILE* file) noexcept {
    return static_cast<long long>(::ftello(file));
}

std::string LastReason() {
    return Reason(errno);
}

int LastErrorNumber() noexcept {
    return errno;
}

bool LocalTime(std::time_t seconds, std::tm& local) noexcept {
    return ::localtime_r(&seconds, &local) != nullptr;
}

unsigned long ProcessId() noexcept {
    return static_cast<unsigned long>(::getpid());
}

void RemoveQuietly(const char* path) noexcept {
    ::unlink(path);
}

} // namespace ZELFileAccess

ZELReplacingFile::~ZELReplacingFile() {
    Abandon();
}

bool ZELReplacingFile::Begin(const std::string& target, bool seekable,
                             std::string& reason) noexcept {
    if (file_ != nullptr) {
        reason = "a file is already being written";
        return false;
    }
    try {
        struct stat status;
        const bool exists = ::stat(target.c_str(), &status) == 0;
        if (exists && S_ISDIR(status.st_mode)) {
            reason = Reason(EISDIR);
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
                reason = Reason(errno);
                if (descriptor >= 0) {
                    ::close(descriptor);
                }
                return false;
            }
            std::FILE* file = seekable ? std::tmpfile() : device;
            if (file == nullptr) {
                reason = Reason(errno);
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
            reason = Reason(errno);
            return false;
        }
        const std::size_t nameLength = resolved.size() - FolderOf(resolved).size();
        if (!exists && static_cast<long>(nameLength) > NameLimit(resolved)) {
            reason = Reason(ENAMETOOLONG);
            return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temporary = TemporaryNameFor(resolved, this);
            const int descriptor =
                ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor < 0 && errno == EEXIST) {
                continue;
            }
            if (descriptor < 0) {
                reason = Reason(errno);
                return false;
            }
            // The file that replaces another keeps its permissions.
            if (exists) {
                (void)::fchmod(descriptor, status.st_mode & 07777);
            }
            std::FILE* file = ::fdopen(descriptor, "w+b");
            if (file == nullptr) {
                reason = Reason(errno);
                ::close(descriptor);
                ::unlink(temporary.c_str());
                return false;
            }
            // Moved, not copied: nothing may fail once the temporary exists.
            file_ = file;
            target_ = std::move(resolved);
            temporary_ = std::move(temporary);
            registration_ = ZELRegisterTemporaryFile(temporary_.c_str());
            return true;
        }
        reason = Reason(EEXIST);
        return false;
    } catch (...) {
        Tell(reason, ENOMEM);
        return false;
    }
}

bool ZELReplacingFile::Commit(std::string& reason) noexcept {
    if (file_ == nullptr) {
        Tell(reason, EBADF);
        return false;
    }
    bool done = true;
    if (temporary_.empty()) {
        done = device_ == nullptr || CopyOut(file_, device_);
        if (!done) {
            Tell(reason, errno);
        }
        if (device_ != nullptr && std::fclose(device_) != 0 && done) {
            Tell(reason, errno);
            done = false;
        }
        if (std::fclose(file_) != 0 && done) {
            Tell(reason, errno);
            done = false;
        }
        file_ = nullptr;
        device_ = nullptr;
        return done;
    }
    // On the disk before the rename, so that the name never shows a file still in the cache.
    if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) {
        Tell(reason, errno);
        done = false;
    }
    if (std::fclose(file_) != 0 && done) {
        Tell(reason, errno);
        done = false;
    }
    file_ = nullptr;
    if (done && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Tell(reason, errno);
        done = false;
    }
    if (done && !SyncFolderOf(target_)) {
        Tell(reason, errno);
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
