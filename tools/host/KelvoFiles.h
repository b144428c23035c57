#ifndef KelvoFiles_h
#define KelvoFiles_h

// Whole files and XML texts as hosts read and write them, with the system's reason in every
// message.

#include <ZELPlatform/ZELLightXmlElement.h>

#include <cstddef>
#include <string>

// Reads a whole file, named by a UTF-8 path. Returns false with "path: reason" in error and,
// when systemError is given, the system's error number there (0 when the system gave none).
bool KelvoReadFile(const std::string& path, std::string& bytes, std::string& error,
                   int* systemError = nullptr);

// Writes size bytes to path through the library's file output stream: a temporary file beside
// the target, renamed over it once complete, so that a failure never leaves a half-written file
// where a good one was. Returns false with "path: reason" in error and, when systemError is
// given, the system's error number there (ENOSPC, EROFS, EISDIR, ENOENT, EACCES ...; 0 when the
// system gave none).
bool KelvoWriteFile(const std::string& path, const char* bytes, std::size_t size,
                    std::string& error, int* systemError = nullptr);
// The same for the bytes of a string.
bool KelvoWriteFile(const std::string& path, const std::string& bytes, std::string& error,
                    int* systemError = nullptr);

// Parses XML text into root. Returns false with "where:line:column: message" in error.
bool KelvoParseXml(const std::string& where, const std::string& bytes, ZELLightXmlElement& root,
                   std::string& error);

#endif
