#ifndef ZELLightXmlFileInputStream_h
#define ZELLightXmlFileInputStream_h

#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <cstdio>

// An input stream that reads a file, named by a UTF-8 path.
//
// Threads: one stream is used by one thread at a time; different streams may be used on different
// threads at once.
class ZEL_PLATFORM_EXPORT ZELLightXmlFileInputStream : public ZELLightXmlInputStream {
public:
    // A stream over the file at path; nothing is opened yet.
    explicit ZELLightXmlFileInputStream(const ZELUnicodeString& path);
    // Closes the file if it is still open.
    ~ZELLightXmlFileInputStream() override;
    ZELLightXmlFileInputStream(const ZELLightXmlFileInputStream&) = delete;
    ZELLightXmlFileInputStream& operator=(const ZELLightXmlFileInputStream&) = delete;

    // Opens the file for reading. Returns 1, or 0 when it cannot be opened or is already open.
    int Open() override;
    // Copies up to size bytes of the file into buffer. Returns the number copied; 0 at the end,
    // on a read error (HasFailed then says so) or when the file is not open.
    unsigned int Read(char* buffer, unsigned int size) override;
    // Closes the file. Returns 1, or 0 when it was not open or a read had failed.
    int Close() override;

    // True when a Read since Open met an error rather than the end of the file.
    bool HasFailed() const noexcept { return failed_; }

    // Why the last failed Open or Read failed, as UTF-8 text ("No such file or directory",
    // "Is a directory"); "" when none has. Never null.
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
    std::FILE* file_;
    bool failed_;
};

#endif
