#ifndef ZELTestProcess_h
#define ZELTestProcess_h

// What tests need from the system beyond the standard library, the same on every platform:
// running a child process, finding an exported symbol, and limiting the size of written files.
// The POSIX and Windows halves are in ZELTestProcess.cpp.

#include <string>
#include <vector>

// How a child process ended and what it wrote.
struct ZELTestOutcome {
    int code = -1;   // exit status; -1 when the program did not run or did not exit normally
    int signal = 0;  // the signal that ended it, 0 when it exited (always 0 on Windows)
    std::string out; // standard output
    std::string err; // standard error ("cannot run PROGRAM" when it could not be started)
};

// Runs program (found on PATH) with arguments; environment entries ("NAME=value") replace or add
// to the inherited ones. No shell is involved, so the outcome is the program's; standard input
// is inherited, standard output and error are collected.
ZELTestOutcome ZELRunTestProgram(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment = {});

// The path of the running test program, for running it again as a child; empty when unknown.
std::string ZELTestProgramPath();

// True when the platform has a POSIX shell for ZELRunShellCommand (not on Windows).
bool ZELHaveShell();

// Runs command with /bin/sh -c; returns its exit status (-1 when it could not run, as on a
// platform without a shell) and appends its standard output to output (when not null).
int ZELRunShellCommand(const std::string& command, std::string* output = nullptr);

// The address of the symbol name exported by the loaded shared library library (its file name,
// as "libZELPlatform.so" or "libZELPlatform.dll"), or null when it exports no such symbol.
const void* ZELFindExportedSymbol(const std::string& library, const std::string& name);

// True when an operator new replaced in a test program also serves the allocations of the
// project's shared libraries. On Windows each DLL keeps the operator new it was linked with.
bool ZELReplacedOperatorNewReachesLibraries();

// While it lives, writes that would make a file of this process larger than byteCount fail
// (and the signal that would end the process is ignored). Not every platform has such a limit:
// Active() tells.
class ZELFileSizeLimit {
public:
    explicit ZELFileSizeLimit(unsigned long long byteCount);
    ~ZELFileSizeLimit();
    ZELFileSizeLimit(const ZELFileSizeLimit&) = delete;
    ZELFileSizeLimit& operator=(const ZELFileSizeLimit&) = delete;

    // True when the limit is in force; false when the platform has none or it was refused.
    bool Active() const noexcept { return active_; }

private:
    bool active_ = false;
    unsigned long long saved_ = 0;
    void (*savedHandler_)(int) = nullptr;
};

#endif
