#ifndef ZELKelvoArchiveTestFiles_h
#define ZELKelvoArchiveTestFiles_h

#include "ZELScratchFolder.h"
#include "ZELTestProcess.h"

// Files, processes and zip bytes for the archive tests: a scratch folder per test, whole-file
// reads and writes, running the real programs the interoperability tests compare against
// (python3, unzip), and patching the headers of an archive to make damaged ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zel_archive_test {

using ::ScratchFolder;

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file in tests/data/zip.
inline std::string DataPath(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/zip/" + name;
}

// A text quoted for the shell.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Runs a shell command; returns its exit status (-1 when it could not run, as where there is
// no POSIX shell) and its output.
inline int RunCommand(const std::string& command, std::string* output = nullptr) {
    return ZELRunShellCommand(command, output);
}

// True when the shell finds name (never where there is no POSIX shell).
inline bool HaveProgram(const std::string& name) {
    return ZELHaveShell() && RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// ---- zip headers ----

inline std::uint32_t Get16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}

inline void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Where the headers of one entry lie in an archive's bytes.
struct EntryHeaders {
    std::size_t local = std::string::npos;   // local file header
    std::size_t central = std::string::npos; // central directory header
    std::size_t data = std::string::npos;    // first byte of the entry's stored data
};

// Finds the headers of the entry named name (by a scan for header signatures followed by that
// name, which is enough for the small archives of the tests).
inline EntryHeaders FindEntryHeaders(const std::string& bytes, const std::string& name) {
    EntryHeaders found;
    for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
        if (bytes.compare(at, 4, "PK\x03\x04") == 0 && Get16(bytes, at + 26) == name.size() &&
            bytes.compare(at + 30, name.size(), name) == 0 && found.local == std::string::npos) {
            found.local = at;
            found.data = at + 30 + name.size() + Get16(bytes, at + 28);
        }
        if (bytes.compare(at, 4, "PK\x01\x02") == 0 && Get16(bytes, at + 28) == name.size() &&
            bytes.compare(at + 46, name.size(), name) == 0) {
            found.central = at;
        }
    }
    return found;
}

// Fields that both headers of an entry record, by their offsets in the local header (the
// central header holds each 2 bytes further on).
enum HeaderField : std::size_t { Crc = 14, CompressedSize = 18, Size = 22 };

// Sets a field in both headers of an entry; a local header that defers the field to its Zip64
// record (0xFFFFFFFF) is left alone, as readers take the central value then.
inline void PatchEntry(std::string& bytes, const EntryHeaders& headers, HeaderField field,
                       std::uint32_t value) {
    if (Get32(bytes, headers.local + field) != 0xFFFFFFFFu) {
        Put32(bytes, headers.local + field, value);
    }
    Put32(bytes, headers.central + field + 2, value);
}

} // namespace zel_archive_test

#endif
