#ifndef KelvoPlatform_h
#define KelvoPlatform_h

// What the tool needs from the system that differs between POSIX and Windows. Each operation
// has a POSIX and a Windows half; the build picks one.

#include <string>
#include <vector>

// Makes the process ready to run a command and gives its arguments as UTF-8, the program name
// first. On POSIX the arguments are argv as given; on Windows they come from the wide command
// line (argv holds them in the ANSI code page, which cannot hold every file name) and standard
// output is switched to binary mode, so that documents are printed byte for byte. Also installs
// the handlers that remove this process's temporary files when it is ended: SIGINT, SIGTERM,
// SIGHUP and SIGPIPE on POSIX (the process then ends with the signal's usual status, except
// that a SIGPIPE from a closed standard output ends it quietly with status 0, as when a reader
// such as `head` has all it wanted); Ctrl+C, Ctrl+Break and console close on Windows. Returns
// false, with a message, when the arguments cannot be had.
bool KelvoPrepareProcess(int argc, char** argv, std::vector<std::string>& arguments,
                         std::string& error);

// True when standard output is a pipe (or socket) whose reader has gone, so that writing it can
// only fail: a reader such as `head` that had all it wanted.
bool KelvoStandardOutputIsClosed();

// True when standard error is a terminal, where progress may be shown.
bool KelvoStandardErrorIsTerminal();

// The cores this process may run on (its affinity: fewer than the machine's when it is pinned
// with taskset or a job object), at least 1: the default number of threads of -j.
unsigned int KelvoAvailableCores();

// Has the C runtime keep the memory that is freed for the process to use again rather than give
// it back to the system at once: the threads of a command that reads many documents one after
// another then reuse pages they have faulted in instead of faulting in fresh ones, which costs
// the kernel's time and its locks that all threads share. Glibc's trim threshold and top pad on
// Linux; nothing where the runtime keeps freed memory anyway (Windows).
void KelvoKeepFreedMemory();

#endif
