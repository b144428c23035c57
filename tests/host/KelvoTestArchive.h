#ifndef KelvoTestArchive_h
#define KelvoTestArchive_h

// Archives for the host library's tests, written with the platform's zip file.

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Writes an archive at path of the given entries (name and bytes), in their order.
inline void WriteTestArchive(const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& entries) {
    ZELSysZipFile zip;
    ZELUnicodeString zipPath(path.c_str());
    ASSERT_EQ(zip.OpenZip(&zipPath, ZELSysZipCreate), S_OK);
    for (const auto& [name, bytes] : entries) {
        ZELUnicodeString entry(name.c_str());
        ASSERT_EQ(zip.OpenFileInZip(&entry, 6, 0), S_OK);
        ASSERT_EQ(zip.AddBufferInZip(bytes.data(), bytes.size()), S_OK);
        ASSERT_EQ(zip.CloseFileInZip(), S_OK);
    }
    ASSERT_EQ(zip.Close(), S_OK);
}

#endif
