// The Windows half of file access.

#include "file/ZELFileAccess.h"
#include "file/ZELTemporaryFileTable.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>
#include <vector>

namespace {

// Paths this long or longer need the \\?\ form.
constexpr std::size_t kLongPath = 260;
// Every file is opened with the same sharing, so that readers and writers of the libraries
// never lock one another out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t kMaxNameInTemporary = 160;
// The longest name, in UTF-16 units, that Windows file systems (NTFS, FAT, exFAT, ReFS) take. The
// volume's own figure is not asked for: Wine complains on standard error when it cannot tell.
constexpr std::size_t kMaxName = 255;

// The UTF-16 form of UTF-8 text; empty when it is not UTF-8.
std::wstring Widen(const std::string& text) {
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

std::string Narrow(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length - 1));
    return narrow;
}

// The wide path the system takes for a UTF-8 path: the \\?\ form of its full path when long.
std::wstring SystemPath(const std::string& path) {
    std::wstring wide = Widen(path);
    if (wide.size() < kLongPath || wide.compare(0, 4, L"\\\\?\\") == 0) {
        return wide;
    }
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) {
        return wide;
    }
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, &full[0], nullptr);
    full.resize(written);
    if (full.compare(0, 2, L"\\\\") == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::size_t NameLength(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path.size() : path.size() - slash - 1;
}

std::string Reason(DWORD error) {
    // The errors a user meets most, in the same words as on other systems.
    static const struct {
        DWORD error;
        int errorNumber;
    } common[] = {{ERROR_FILE_NOT_FOUND, ENOENT},
                  {ERROR_PATH_NOT_FOUND, ENOENT},
                  {ERROR_ACCESS_DENIED, EACCES},
                  {ERROR_DIRECTORY, EISDIR},
                  {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
                  {ERROR_DISK_FULL, ENOSPC},
                  {ERROR_HANDLE_DISK_FULL, ENOSPC},
                  {ERROR_WRITE_PROTECT, EROFS},
                  {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
                  {ERROR_FILE_EXISTS, EEXIST}};
    for (const auto& known : common) {
        if (known.error == error) {
            errno = known.errorNumber; // LastErrorNumber gives the number of the reason given
            return std::strerror(known.errorNumber);
        }
    }
    errno = EIO;
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason = length > 0 ? Narrow(text) : "system error " + std::to_string(error);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == '.' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

// Sets reason to Reason(error); leaves it empty when even that cannot be had (the failure
// itself is still reported).
void Tell(std::string& reason, DWORD error) noexcept {
    try {
        reason = Reason(error);
    } catch (...) {
        reason.clear();
    }
}

// A C stream over a handle opened by CreateFileW; closes the handle when it cannot make one.
std::FILE* StreamOver(HANDLE handle, int flags, const char* mode) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, mode);
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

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

} // namespace

namespace ZELFileAccess {

std::FILE* OpenForReading(const std::string& path, std::string& reason) noexcept {
    try {
        const std::wstring wide = SystemPath(path);
        if (wide.empty()) {
            reason = Reason(ERROR_INVALID_NAME);
            return nullptr;
        }
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // A folder is refused as access denied: say what it is.
            reason =
                Reason(error == ERROR_ACCESS_DENIED && IsFolder(wide) ? ERROR_DIRECTORY : error);
            return nullptr;
        }
        std::FILE* file = StreamOver(handle, _O_RDONLY | _O_BINARY, "rb");
        if (file == nullptr) {
            reason = std::strerror(errno);
        }
        return file;
    } catch (...) {
        return nullptr;
    }
}

bool Seek(std::FILE* file, long long offset, int origin) noexcept {
    return _fseeki64(file, offset, origin) == 0;
}

long long Tell(std::FILE* file) noexcept {
    return _ftelli64(file);
}

std::string LastReason() {
    const DWORD error = GetLastError();
    return error != 0 ? Reason(error) : std::string(std::strerror(errno));
}

int LastErrorNumber() noexcept {
    return errno;
}

bool LocalTime(std::time_t seconds, std::tm& local) noexcept {
    return localtime_s(&local, &seconds) == 0;
}

unsigned long ProcessId() noexcept {
    return static_cast<unsigned long>(GetCurrentProcessId());
}

void RemoveQuietly(const char* path) noexcept {
    // As SystemPath, in buffers of the stack.
    constexpr DWORD kCapacity = 4096;
    wchar_t wide[kCapacity];
    const int length = MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, kCapacity);
    if (length <= 0) {
        return;
    }
    if (static_cast<std::size_t>(length - 1) < kLongPath ||
        std::wcsncmp(wide, L"\\\\?\\", 4) == 0) {
        DeleteFileW(wide);
        return;
    }
    wchar_t full[kCapacity + 8] = L"\\\\?\\";
    const DWORD written = GetFullPathNameW(wide, kCapacity, full + 4, nullptr);
    if (written > 0 && written < kCapacity && std::wcsncmp(full + 4, L"\\\\", 2) != 0) {
        DeleteFileW(full);
    } else {
        DeleteFileW(wide);
    }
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
        const std::wstring wideTarget = SystemPath(target);
        if (wideTarget.empty()) {
            reason = Reason(ERROR_INVALID_NAME);
            return false;
        }
        const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            reason = Reason(ERROR_DIRECTORY);
            return false;
        }
        // The temporary's name is shortened, so a name too long would fail only at the rename.
        if (attributes == INVALID_FILE_ATTRIBUTES && NameLength(wideTarget) > kMaxName) {
            reason = Reason(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        // Copied first: nothing may fail once a file is open.
        std::string kept = target;
        // A device (NUL, CON, a pipe) is written in place.
        const HANDLE probe = CreateFileW(wideTarget.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            if (GetFileType(probe) != FILE_TYPE_DISK) {
                std::FILE* device = StreamOver(probe, _O_WRONLY | _O_BINARY, "wb");
                std::FILE* file = seekable ? std::tmpfile() : device;
                if (device == nullptr || file == nullptr) {
                    reason = std::strerror(errno);
                    if (device != nullptr) {
                        std::fclose(device);
                    }
                    return false;
                }
                file_ = file;
                device_ = seekable ? device : nullptr;
                target_ = std::move(kept);
                return true;
            }
            CloseHandle(probe);
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temporary = TemporaryNameFor(target, this);
            const HANDLE handle =
                CreateFileW(SystemPath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = GetLastError();
                if (error == ERROR_FILE_EXISTS) {
                    continue;
                }
                reason = Reason(error);
                return false;
            }
            std::FILE* file = StreamOver(handle, _O_RDWR | _O_BINARY, "w+b");
            if (file == nullptr) {
                reason = std::strerror(errno);
                ZELFileAccess::RemoveQuietly(temporary.c_str());
                return false;
            }
            file_ = file;
            target_ = std::move(kept);
            temporary_ = std::move(temporary);
            registration_ = ZELRegisterTemporaryFile(temporary_.c_str());
            return true;
        }
        reason = Reason(ERROR_FILE_EXISTS);
        return false;
    } catch (...) {
        Tell(reason, ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool ZELReplacingFile::Commit(std::string& reason) noexcept {
    if (file_ == nullptr) {
        reason = "no file is being written";
        return false;
    }
    bool done = true;
    try {
        if (temporary_.empty()) {
            if (device_ != nullptr) {
                std::vector<char> buffer(std::size_t{1} << 16);
                done = std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0;
                while (done) {
                    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file_);
                    done = std::fwrite(buffer.data(), 1, count, device_) == count;
                    if (count < buffer.size()) {
                        break;
                    }
                }
                done = std::fclose(device_) == 0 && done;
                device_ = nullptr;
            }
            done = std::fclose(file_) == 0 && done;
            file_ = nullptr;
            if (!done) {
                reason = std::strerror(errno);
            }
            return done;
        }
        if (std::fflush(file_) != 0 || _commit(_fileno(file_)) != 0) {
            reason = std::strerror(errno);
            done = false;
        }
        if (std::fclose(file_) != 0 && done) {
            reason = std::strerror(errno);
            done = false;
        }
        file_ = nullptr;
        if (done && MoveFileExW(SystemPath(temporary_).c_str(), SystemPath(target_).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            reason = Reason(GetLastError());
            done = false;
        }
    } catch (...) {
        Tell(reason, ERROR_NOT_ENOUGH_MEMORY);
        done = false;
    }
    // Removed without allocating: the failure may be that memory could not be had.
    if (!done && !temporary_.empty()) {
        ZELFileAccess::RemoveQuietly(temporary_.c_str());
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
        ZELFileAccess::RemoveQuietly(temporary_.c_str());
        ZELForgetTemporaryFile(registration_);
        registration_ = -1;
        temporary_.clear();
    }
}
