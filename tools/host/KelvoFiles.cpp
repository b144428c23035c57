/*
 * Reads and writes whole files through the library's streams and parses XML from memory, turning
 * each failure into one message that starts with the path or place. The file functions share Fail,
 * which asks the failed stream itself for the reason, so it has to run while that stream still
 * holds it.
 */
#include "KelvoFiles.h"

#include <ZELPlatform/ZELLightXmlFileInputStream.h>
#include <ZELPlatform/ZELLightXmlFileOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include <algorithm>

namespace {

// "path: the system's reason" for the failure of stream, or "path: otherwise" when it gave none;
// its error number in systemError, when given.
template <typename Stream>
void Fail(const Stream& stream, const std::string& path, const char* otherwise, std::string& error,
          int* systemError) {
    const char* reason = stream.GetLastErrorMessage();
    error = path + ": " + (*reason != '\0' ? reason : otherwise);
    if (systemError != nullptr) {
        *systemError = stream.GetLastErrorNumber();
    }
}

} // namespace

bool KelvoReadFile(const std::string& path, std::string& bytes, std::string& error,
                   int* systemError) {
    ZELLightXmlFileInputStream file{ZELUnicodeString(path.c_str())};
    if (file.Open() != 1) {
        Fail(file, path, "cannot be opened", error, systemError);
        return false;
    }
    // Cleared only once the file is open: a failed open leaves the caller's bytes as they were,
    // while a later read error leaves the part read so far.
    bytes.clear();
    char chunk[65536];
    for (unsigned int count; (count = file.Read(chunk, sizeof chunk)) != 0;) {
        bytes.append(chunk, count);
    }
    // A count of 0 ends the loop at the end of the file and on an error alike; only this check
    // tells a complete file from a cut one.
    if (file.HasFailed()) {
        Fail(file, path, "read error", error, systemError);
        return false;
    }
    file.Close();
    return true;
}

bool KelvoWriteFile(const std::string& path, const char* bytes, std::size_t size,
                    std::string& error, int* systemError) {
    ZELLightXmlFileOutputStream file{ZELUnicodeString(path.c_str())};
    if (file.Open() != 1) {
        Fail(file, path, "cannot be created", error, systemError);
        return false;
    }
    // The stream takes at most INT_MAX bytes a call, through a pointer that its Write only reads.
    constexpr std::size_t CHUNK = 1 << 30;
    char* const data = const_cast<char*>(bytes);
    // With size 3000000000 the calls take 1073741824, 1073741824 and 852516352 bytes, each within
    // int. With size 0 the loop never runs and an empty file is completed.
    for (std::size_t at = 0; at < size; at += CHUNK) {
        const int length = static_cast<int>(std::min(CHUNK, size - at));
        // A short count is a failure too. The reason is fetched before Abandon, and Close is not
        // reached, as it would complete the partial file.
        if (file.Write(data + at, length) != length) {
            Fail(file, path, "cannot be written", error, systemError);
            file.Abandon();
            return false;
        }
    }
    if (file.Close() != 1) {
        Fail(file, path, "cannot be completed", error, systemError);
        return false;
    }
    return true;
}

bool KelvoWriteFile(const std::string& path, const std::string& bytes, std::string& error,
                    int* systemError) {
    return KelvoWriteFile(path, bytes.data(), bytes.size(), error, systemError);
}

bool KelvoParseXml(const std::string& where, const std::string& bytes, ZELLightXmlElement& root,
                   std::string& error) {
    ZELLightXmlParseResult result;
    // The result is filled for the message below; error is left untouched on success.
    if (ZELLightXmlReader::ReadBuffer(bytes.data(), bytes.size(), root, &result) >= 0) {
        return true;
    }
    error = where + ":" + std::to_string(result.line) + ":" + std::to_string(result.column) + ": " +
            result.description;
    return false;
}
