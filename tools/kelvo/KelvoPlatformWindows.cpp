// The Windows half of the tool's platform unit.

#include "KelvoPlatform.h"

#include <ZELPlatform/ZELTemporaryFiles.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN // keeps rpcndr.h's global 'byte' out (-Wshadow)
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>

namespace {

// Runs on its own thread for Ctrl+C, Ctrl+Break and the console closing. Returning FALSE hands
// the event to the default handler, which ends the process with its usual status.
BOOL WINAPI EndOnConsoleEvent(DWORD) {
    ZELRemoveTemporaryFiles();
    return FALSE;
}

bool ToUtf8(const wchar_t* wide, std::string& text) {
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return false;
    }
    text.assign(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, &text[0], length, nullptr,
                        nullptr);
    text.resize(static_cast<std::size_t>(length - 1)); // without the terminating zero
    return true;
}

// The errors of a write to a pipe whose reader has gone.
bool IsBrokenPipe(DWORD error) {
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

} // namespace

bool KelvoPrepareProcess(int, char**, std::vector<std::string>& arguments, std::string& error) {
    SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE);
    _setmode(_fileno(stdout), _O_BINARY);
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        error = "cannot read the command line";
        return false;
    }
    arguments.clear();
    bool converted = true;
    for (int index = 0; index < count && converted; ++index) {
        arguments.emplace_back();
        converted = ToUtf8(wide[index], arguments.back());
    }
    LocalFree(wide);
    if (!converted) {
        error = "the command line holds text that is not valid UTF-16";
        return false;
    }
    return true;
}

// Asked after a write to standard output failed: the error that write left tells, and where it
// has been overwritten, a write of no bytes to a pipe whose reader has gone fails as every
// write to it would (Windows; Wine lets such a write succeed).
bool KelvoStandardOutputIsClosed() {
    const DWORD lastError = GetLastError();
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == INVALID_HANDLE_VALUE || output == nullptr ||
        GetFileType(output) != FILE_TYPE_PIPE) {
        return false;
    }
    DWORD written = 0;
    return IsBrokenPipe(lastError) ||
           (!WriteFile(output, "", 0, &written, nullptr) && IsBrokenPipe(GetLastError()));
}

bool KelvoStandardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

unsigned int KelvoAvailableCores() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned int count = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
        for (; process != 0; process &= process - 1) {
            ++count;
        }
    }
    return count > 0 ? count : std::max(1u, std::thread::hardware_concurrency());
}

void KelvoKeepFreedMemory() {}
