// The Windows half of file access.

#include "file/ZELFileAccess.h"
#include "file/ZELTemporaryFileTable.h"
#include "file/ZELTemporaryNames.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Paths this long or longer need the \\?\ form.
constexpr std::size_t kLongPath = 260;
// Every file is opened with the same sharing, so that readers and writers of the libraries
// never lock one another out.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr char kSeparators[] = "/\\";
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

// The errno counterparts of the errors a user meets most, so that they read in the same words as
// on other systems.
const struct {
    DWORD error;
    int errorNumber;
} kErrorNumbers[] = {{ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
                     {ERROR_INVALID_DRIVE, ENOENT},     {ERROR_BAD_NETPATH, ENOENT},
                     {ERROR_BAD_NET_NAME, ENOENT},      {ERROR_ACCESS_DENIED, EACCES},
                     {ERROR_SHARING_VIOLATION, EACCES}, {ERROR_LOCK_VIOLATION, EACCES},
                     {ERROR_DIRECTORY, EISDIR},         {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
                     {ERROR_INVALID_NAME, EINVAL},      {ERROR_DISK_FULL, ENOSPC},
                     {ERROR_HANDLE_DISK_FULL, ENOSPC},  {ERROR_WRITE_PROTECT, EROFS},
                     {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_OUTOFMEMORY, ENOMEM},
                     {ERROR_FILE_EXISTS, EEXIST},       {ERROR_ALREADY_EXISTS, EEXIST},
                     {ERROR_OPERATION_ABORTED, EINTR}};

int ErrorNumberOf(DWORD error) noexcept {
    for (const auto& known : kErrorNumbers) {
        if (known.error == error) {
            return known.errorNumber;
        }
    }
    return 0;
}

// The system's text for an error without an errno counterpart, without its final full stop.
std::string MessageOf(DWORD error) {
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

// Sets reason to the Windows error error: its errno counterpart and text where it has one, the
// system's text otherwise (empty when even that cannot be had).
void TakeSystemError(ZELFileAccess::Reason& reason, DWORD error) noexcept {
    const int errorNumber = ErrorNumberOf(error);
    if (errorNumber != 0) {
        ZELFileAccess::TakeFailure(reason, errorNumber);
    } else {
        reason.errorNumber = 0;
        try {
            reason.text = MessageOf(error);
        } catch (...) {
            reason.text.clear();
        }
    }
    reason.systemError = error;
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
    return ZELTemporaryNames::FolderOf(path, kSeparators);
}

} // namespace

namespace ZELFileAccess {

void TakeLastFailure(Reason& reason) noexcept {
    // The C runtime keeps the system's error of its last failed call beside errno; it is
    // believed only where it says the same, as it stays from an earlier failure otherwise.
    const int errorNumber = errno;
    const unsigned long systemError = _doserrno;
    TakeFailure(reason, errorNumber);
    if (systemError != 0 && ErrorNumberOf(systemError) == errorNumber) {
        reason.systemError = systemError;
    }
}

std::FILE* OpenForReading(const std::string& path, Reason& reason) noexcept {
    try {
        const std::wstring wide = SystemPath(path);
        if (wide.empty()) {
            TakeSystemError(reason, ERROR_INVALID_NAME);
            return nullptr;
        }
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // A folder is refused as access denied: say what it is.
            TakeSystemError(reason, error == ERROR_ACCESS_DENIED && IsFolder(wide) ? ERROR_DIRECTORY
                                                                                   : error);
            return nullptr;
        }
        std::FILE* file = StreamOver(handle, _O_RDONLY | _O_BINARY, "rb");
        if (file == nullptr) {
            TakeLastFailure(reason);
        }
        return file;
    } catch (...) {
        TakeSystemError(reason, ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

bool Seek(std::FILE* file, long long offset, int origin) noexcept {
    return _fseeki64(file, offset, origin) == 0;
}

long long Tell(std::FILE* file) noexcept {
    return _ftelli64(file);
}

Reason LastFailure() noexcept {
    Reason reason;
    TakeLastFailure(reason);
    return reason;
}

unsigned long ProcessId() noexcept {
    return static_cast<unsigned long>(GetCurrentProcessId());
}

bool ProcessIsGone(unsigned long process) noexcept {
    if (process == 0 || process > 0xFFFFFFFFul) {
        return false;
    }
    const HANDLE handle =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr) {
        // Access denied: it exists, under another user.
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    DWORD code = 0;
    // A process that has ended stays as an object while a handle holds it.
    const bool ended = GetExitCodeProcess(handle, &code) != 0 && code != STILL_ACTIVE;
    CloseHandle(handle);
    return ended;
}

bool HostName(char* buffer, std::size_t size) noexcept {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (size == 0) {
        return false;
    }
    buffer[0] = 0;
    if (GetComputerNameW(name, &length) == 0) {
        return false;
    }
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, name, -1, buffer, static_cast<int>(size), nullptr, nullptr);
    if (written <= 0) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

unsigned long long ThreadToken() noexcept {
    return GetCurrentThreadId();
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

void RemoveStaleTemporaries(const std::string& target) noexcept {
    try {
        const std::string folder = FolderOf(target);
        const std::string name = target.substr(folder.size());
        const ZELTemporaryNames::TemporaryMatcher matcher(name, ZELTemporaryNames::ThisHostTag());
        // Names cannot hold wildcards on Windows: the pattern matches this target's only.
        const std::string pattern =
            folder + "." + ZELTemporaryNames::NameInTemporary(name) + ".zel-*.tmp";
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(SystemPath(pattern).c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return;
        }
        const std::unique_ptr<void, BOOL(WINAPI*)(HANDLE)> closer(search, FindClose);
        std::vector<std::string> stale;
        do {
            const std::string entry = Narrow(found.cFileName);
            unsigned long process = 0;
            if ((found.dwFileAttributes &
                 (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                matcher.Matches(entry.c_str(), process) && process != ProcessId() &&
                ProcessIsGone(process)) {
                stale.push_back(folder + entry);
            }
        } while (FindNextFileW(search, &found) != 0);
        for (const std::string& path : stale) {
            DeleteFileW(SystemPath(path).c_str());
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
    if (file_ != nullptr) {
        ZELFileAccess::TakeMessage(reason, "a file is already being written");
        return false;
    }
    try {
        const std::wstring wideTarget = SystemPath(target);
        if (wideTarget.empty()) {
            TakeSystemError(reason, ERROR_INVALID_NAME);
            return false;
        }
        const DWORD attributes = GetFileAttributesW(wideTarget.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            TakeSystemError(reason, ERROR_DIRECTORY);
            return false;
        }
        // The temporary's name is shortened, so a name too long would fail only at the rename.
        if (attributes == INVALID_FILE_ATTRIBUTES && NameLength(wideTarget) > kMaxName) {
            TakeSystemError(reason, ERROR_FILENAME_EXCED_RANGE);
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
                    ZELFileAccess::TakeLastFailure(reason);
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
        ZELFileAccess::RemoveStaleTemporaries(target);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string temporary =
                ZELTemporaryNames::TemporaryNameFor(target, kSeparators, ZELFileAccess::ProcessId(),
                                                    ZELTemporaryNames::ThisHostTag(), this);
            // Registered before it is made: an event at any moment finds it in the table.
            const int slot = ZELRegisterTemporaryFile(temporary.c_str());
            if (slot == kZELTemporaryFilesEnding) {
                TakeSystemError(reason, ERROR_OPERATION_ABORTED);
                return false;
            }
            const HANDLE handle =
                CreateFileW(SystemPath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                const DWORD error = GetLastError();
                ZELForgetTemporaryFile(slot);
                if (error == ERROR_FILE_EXISTS) {
                    continue;
                }
                TakeSystemError(reason, error);
                return false;
            }
            // Not made when a handler gave up waiting for it: the process is ending.
            const bool made = ZELTemporaryFileMade(slot);
            std::FILE* file = nullptr;
            if (made) {
                file = StreamOver(handle, _O_RDWR | _O_BINARY, "w+b");
            } else {
                CloseHandle(handle);
            }
            if (file == nullptr) {
                if (made) {
                    ZELFileAccess::TakeLastFailure(reason);
                } else {
                    TakeSystemError(reason, ERROR_OPERATION_ABORTED);
                }
                ZELFileAccess::RemoveQuietly(temporary.c_str());
                ZELForgetTemporaryFile(slot);
                return false;
            }
            file_ = file;
            target_ = std::move(kept);
            temporary_ = std::move(temporary);
            registration_ = slot;
            return true;
        }
        TakeSystemError(reason, ERROR_FILE_EXISTS);
        return false;
    } catch (...) {
        TakeSystemError(reason, ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool ZELReplacingFile::Commit(ZELFileAccess::Reason& reason) noexcept {
    if (file_ == nullptr) {
        ZELFileAccess::TakeMessage(reason, "no file is being written");
        return false;
    }
    bool done = true;
    // Sets reason from the C runtime once: the first failure is the one to tell.
    const auto failed = [&] {
        if (done) {
            ZELFileAccess::TakeLastFailure(reason);
        }
        done = false;
    };
    try {
        if (temporary_.empty()) {
            if (device_ != nullptr) {
                std::vector<char> buffer(std::size_t{1} << 16);
                if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
                    failed();
                }
                while (done) {
                    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), file_);
                    if (std::fwrite(buffer.data(), 1, count, device_) != count) {
                        failed();
                    }
                    if (count < buffer.size()) {
                        break;
                    }
                }
                if (std::fclose(device_) != 0) {
                    failed();
                }
                device_ = nullptr;
            }
            if (std::fclose(file_) != 0) {
                failed();
            }
            file_ = nullptr;
            return done;
        }
        if (std::fflush(file_) != 0 || _commit(_fileno(file_)) != 0) {
            failed();
        }
        if (std::fclose(file_) != 0) {
            failed();
        }
        file_ = nullptr;
        if (done && MoveFileExW(SystemPath(temporary_).c_str(), SystemPath(target_).c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            TakeSystemError(reason, GetLastError());
            done = false;
        }
    } catch (...) {
        TakeSystemError(reason, ERROR_NOT_ENOUGH_MEMORY);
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

void ZELReplacingFile::StartWriteBack() noexcept {
    // Windows starts no write-back on request: Commit's flush does it all.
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
