#include "ZELTestProcess.h"

#include "ZELScratchFolder.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The name part of an environment entry, with its '='.
std::string EntryName(const std::string& entry) {
    return entry.substr(0, entry.find('=') + 1);
}

bool IsReplaced(const std::string& entry, const std::vector<std::string>& environment) {
    for (const std::string& replacement : environment) {
        if (entry.compare(0, EntryName(replacement).size(), EntryName(replacement)) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& text) {
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], count);
    return wide;
}

std::string Narrow(const std::wstring& wide) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], count,
                        nullptr, nullptr);
    return text;
}

// One argument quoted as the C runtime and CommandLineToArgvW split a command line.
std::wstring QuoteArgument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return argument;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L"\"";
}

HANDLE CreateInheritedFile(const std::string& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

ZELTestOutcome ZELRunTestProgram(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment) {
    ScratchFolder folder;
    const std::string outPath = folder.Path("out");
    const std::string errPath = folder.Path("err");
    std::wstring line = QuoteArgument(Wide(program));
    for (const std::string& argument : arguments) {
        line += L" " + QuoteArgument(Wide(argument));
    }
    std::wstring block;
    for (const std::string& entry : environment) {
        block += Wide(entry) + L'\0';
    }
    wchar_t* inherited = GetEnvironmentStringsW();
    for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
        if (!IsReplaced(Narrow(entry), environment)) {
            block += std::wstring(entry) + L'\0';
        }
    }
    FreeEnvironmentStringsW(inherited);
    block += L'\0';

    HANDLE out = CreateInheritedFile(outPath);
    HANDLE err = CreateInheritedFile(errPath);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       &block[0], nullptr, &startup, &process);
    CloseHandle(out);
    CloseHandle(err);
    ZELTestOutcome outcome;
    if (!started) {
        outcome.err = "cannot run " + program;
        return outcome;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    outcome.code = static_cast<int>(code);
    outcome.out = ReadWholeFile(outPath);
    outcome.err = ReadWholeFile(errPath);
    return outcome;
}

std::string ZELTestProgramPath() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length < path.size() ? length : 0);
    return Narrow(path);
}

bool ZELHaveShell() {
    return false;
}

int ZELRunShellCommand(const std::string&, std::string*) {
    return -1;
}

const void* ZELFindExportedSymbol(const std::string& library, const std::string& name) {
    HMODULE module = GetModuleHandleW(Wide(library).c_str());
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const void*>(GetProcAddress(module, name.c_str()));
}

bool ZELReplacedOperatorNewReachesLibraries() {
    return false;
}

// Windows has no per-process limit on the size of written files.
ZELFileSizeLimit::ZELFileSizeLimit(unsigned long long) {}

ZELFileSizeLimit::~ZELFileSizeLimit() = default;

#else

ZELTestOutcome ZELRunTestProgram(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment) {
    ScratchFolder folder;
    const std::string outPath = folder.Path("out");
    const std::string errPath = folder.Path("err");
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings) {
        argv.push_back(&text[0]);
    }
    argv.push_back(nullptr);
    std::vector<std::string> environmentStrings(environment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!IsReplaced(*entry, environment)) {
            environmentStrings.emplace_back(*entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& text : environmentStrings) {
        envp.push_back(&text[0]);
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    ZELTestOutcome outcome;
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        outcome.err = "cannot run " + program;
        return outcome;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    outcome.out = ReadWholeFile(outPath);
    outcome.err = ReadWholeFile(errPath);
    return outcome;
}

std::string ZELTestProgramPath() {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

bool ZELHaveShell() {
    return true;
}

int ZELRunShellCommand(const std::string& command, std::string* output) {
    const ZELTestOutcome outcome = ZELRunTestProgram("/bin/sh", {"-c", command});
    if (output != nullptr) {
        output->append(outcome.out);
    }
    // The command's own standard error goes where the test's goes, as with popen.
    std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
    return outcome.code;
}

const void* ZELFindExportedSymbol(const std::string&, const std::string& name) {
    // Every loaded library's exports are searched: the program links the library named.
    return dlsym(RTLD_DEFAULT, name.c_str());
}

bool ZELReplacedOperatorNewReachesLibraries() {
    return true;
}

ZELFileSizeLimit::ZELFileSizeLimit(unsigned long long byteCount) {
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return;
    }
    saved_ = limit.rlim_cur;
    savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = byteCount;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    if (!active_) {
        std::signal(SIGXFSZ, savedHandler_);
    }
}

ZELFileSizeLimit::~ZELFileSizeLimit() {
    if (active_) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = saved_;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, savedHandler_);
    }
}

#endif
