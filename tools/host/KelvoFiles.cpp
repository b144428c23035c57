#include "KelvoFiles.h"

#include <ZELPlatform/ZELLightXmlFileInputStream.h>
#include <ZELPlatform/ZELLightXmlFileOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The system's reason for the failure that just happened, when it left one.
std::string Reason(int error, const char* otherwise) {
    return error != 0 ? std::strerror(error) : otherwise;
}

} // namespace

bool KelvoReadFile(const std::string& path, std::string& bytes, std::string& error) {
    ZELLightXmlFileInputStream file{ZELUnicodeString(path.c_str())};
    errno = 0;
    if (file.Open() != 1) {
        error = path + ": " + Reason(errno, "cannot be opened");
        return false;
    }
    bytes.clear();
    char chunk[65536];
    for (unsigned int count; (count = file.Read(chunk, sizeof chunk)) != 0;) {
        bytes.append(chunk, count);
    }
    if (file.HasFailed()) {
        error = path + ": " + Reason(errno, "read error");
        return false;
    }
    file.Close();
    return true;
}

bool KelvoWriteFile(const std::string& path, const char* bytes, std::size_t size,
                    std::string& error) {
    ZELLightXmlFileOutputStream file{ZELUnicodeString(path.c_str())};
    errno = 0;
    if (file.Open() != 1) {
        error = path + ": " + Reason(errno, "cannot be created");
        return false;
    }
    // The stream takes at most INT_MAX bytes a call, through a pointer that its Write only reads.
    constexpr std::size_t CHUNK = 1 << 30;
    char* const data = const_cast<char*>(bytes);
    for (std::size_t at = 0; at < size; at += CHUNK) {
        const int length = static_cast<int>(std::min(CHUNK, size - at));
        if (file.Write(data + at, length) != length) {
            error = path + ": " + Reason(errno, "cannot be written");
            file.Abandon();
            return false;
        }
    }
    errno = 0;
    if (file.Close() != 1) {
        error = path + ": " + Reason(errno, "cannot be completed");
        return false;
    }
    return true;
}

bool KelvoWriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    return KelvoWriteFile(path, bytes.data(), bytes.size(), error);
}

bool KelvoParseXml(const std::string& where, const std::string& bytes, ZELLightXmlElement& root,
                   std::string& error) {
    ZELLightXmlParseResult result;
    if (ZELLightXmlReader::ReadBuffer(bytes.data(), bytes.size(), root, &result) >= 0) {
        return true;
    }
    error = where + ":" + std::to_string(result.line) + ":" + std::to_string(result.column) + ": " +
            result.description;
    return false;
}
