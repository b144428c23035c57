#ifndef ZELLightXmlFileOutputStream_h
#define ZELLightXmlFileOutputStream_h

#include <ZELPlatform/ZELLightXmlOutputStream.h>
#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <cstdio>

// An output stream that writes a file, named by a UTF-8 path. The bytes go to a temporary file
// beside the target, which Close renames over the target once everything is written, so that a
// failure never leaves a half-written file where a good one was.
class ZEL_PLATFORM_EXPORT ZELLightXmlFileOutputStream : public ZELLightXmlOutputStream {
public:
    // A stream to the file at path; nothing is created yet.
    explicit ZELLightXmlFileOutputStream(const ZELUnicodeString& path);
    // Removes the temporary file when the stream was not closed: the target stays as it was.
    ~ZELLightXmlFileOutputStream() override;
    ZELLightXmlFileOutputStream(const ZELLightXmlFileOutputStream&) = delete;
    ZELLightXmlFileOutputStream& operator=(const ZELLightXmlFileOutputStream&) = delete;

    // Creates the temporary file beside the target. Returns 1, or 0 when it cannot be created
    // or the stream is already open.
    int Open() override;
    // Writes length bytes of buffer to the temporary file. Returns length; -1 when the stream
    // is not open, for bad arguments or on a write error (Close then fails too).
    int Write(char* buffer, int length) override;
    // Flushes the temporary file and renames it over the target. Returns 1; 0 when the stream
    // was not open, a write had failed or the file cannot be completed or renamed (the target
    // then stays as it was and the temporary file is removed).
    int Close() override;
    // Gives up writing: removes the temporary file and leaves the target as it was.
    void Abandon() noexcept;

private:
    ZELUnicodeString path_;
    ZELUnicodeString temporaryPath_;
    std::FILE* file_;
    bool failed_;
};

#endif
