#include "ZELKelvoArchiveTestFiles.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace zel_archive_test;

// Archives that other tools read and careless readers refuse or read differently, made byte by
// byte by zip_tool.py ("odd") and kept in tests/data/zip/odd: what the zip file makes of each,
// and, where python3 is at hand, that Python's zipfile sees the same entries or refuses too.

namespace {

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

struct Outcome {
    std::string view;                 // as zip_tool.py read prints it
    std::vector<std::string> reasons; // why the archive, or each entry refused, was refused
    std::vector<ZELSysZipReason> values;
    std::vector<std::string> warnings;
};

// What the zip file makes of the archive at path, in the form zip_tool.py's read prints.
Outcome ReadWithZipFile(const std::string& path) {
    Outcome outcome;
    ZELUnicodeString archivePath(path.c_str());
    ZELSysZipFile zip;
    if (zip.OpenZip(&archivePath, ZELSysZipRead) != S_OK) {
        outcome.view = "refused\n";
        outcome.reasons.push_back(zip.GetLastErrorMessage());
        outcome.values.push_back(zip.GetLastErrorReason());
        return outcome;
    }
    for (unsigned int i = 0; i < zip.GetDirectoryWarningCount(); ++i) {
        outcome.warnings.push_back(zip.GetDirectoryWarning(i));
    }
    for (unsigned int i = 0; i < zip.GetEntryCount(); ++i) {
        ZELUnicodeString name;
        unsigned long long size = 0;
        EXPECT_EQ(zip.GetEntry(i, &name, &size, nullptr), S_OK);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::size_t count = 0;
        outcome.view += std::string(name.ConvertToChar()) + "\t";
        if (zip.OpenFileInZip(&name, 0, 0) == S_OK &&
            zip.ReadBufferInZip(&bytes[0], bytes.size(), &count) == S_OK &&
            zip.CloseFileInZip() == S_OK && count == bytes.size()) {
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned int>(Crc32(bytes)));
            outcome.view += std::string(crc) + "\n";
        } else {
            outcome.view += "refused\n";
            outcome.reasons.push_back(zip.GetLastErrorMessage());
            outcome.values.push_back(zip.GetLastErrorReason());
        }
    }
    return outcome;
}

// True when a view refuses the archive, or every entry of it.
bool RefusesEverything(const std::string& view) {
    std::istringstream lines(view);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string tab = "\trefused";
        const bool refused =
            line == "refused" || (line.size() > tab.size() &&
                                  line.compare(line.size() - tab.size(), tab.size(), tab) == 0);
        if (!refused) {
            return false;
        }
    }
    return true;
}

struct OddCase {
    const char* fixture;
    const char* view;      // the entries read, as zip_tool.py read prints them
    const char* reason;    // why the archive or its one refused entry is refused; null: none
    ZELSysZipReason value; // the same as a value
    const char* warning;   // the directory's warning; null: none
};

const std::string kManifest = "Manifest.xml\t11602b77\n";
const std::string kProduct = "Product.kelvo\t14a5c765\n";
const std::string kNotes = "notes.txt\t0fa67778\n";
const std::string kAll = kManifest + kProduct + kNotes;
const std::string kProductRefused = kManifest + "Product.kelvo\trefused\n" + kNotes;

const OddCase kOddCases[] = {
    {"before-and-after", kAll.c_str(), nullptr, ZELSysZipReasonNone, nullptr},
    {"archive-in-comment", "inner.txt\tb9fa7145\n", nullptr, ZELSysZipReasonNone,
     "the archive lies in the comment of another archive"},
    {"undercounted", kAll.c_str(), nullptr, ZELSysZipReasonNone,
     "the end record counts 2 entries, the central directory holds 3"},
    {"local-name-differs", kProductRefused.c_str(),
     "the local header names \"Other.kelvo\" where the central directory names \"Product.kelvo\"",
     ZELSysZipReasonLocalNameMismatch, nullptr},
    {"local-name-missing", kProductRefused.c_str(),
     "the local header of \"Product.kelvo\" holds no name", ZELSysZipReasonLocalNameMismatch,
     nullptr},
    {"split-part", "refused\n", "the archive spans several disks, which is not supported",
     ZELSysZipReasonSpansDisks, nullptr},
    {"split-zip64", "refused\n", "the archive spans several disks, which is not supported",
     ZELSysZipReasonSpansDisks, nullptr},
    {"directory-offset-past-end", "refused\n",
     "the central directory's offset points past the end of the file",
     ZELSysZipReasonDamagedDirectory, nullptr},
    {"directory-size-past-end", "refused\n",
     "the central directory's size runs past the end record", ZELSysZipReasonDamagedDirectory,
     nullptr},
};

} // namespace

TEST(ZipOddArchives, EachIsReadOrRefusedWithItsReason) {
    for (const OddCase& odd : kOddCases) {
        SCOPED_TRACE(odd.fixture);
        const Outcome outcome =
            ReadWithZipFile(DataPath(std::string("odd/") + odd.fixture + ".zip"));
        EXPECT_EQ(outcome.view, odd.view);
        if (odd.reason == nullptr) {
            EXPECT_TRUE(outcome.reasons.empty());
        } else {
            ASSERT_EQ(outcome.reasons.size(), 1u);
            EXPECT_EQ(outcome.reasons[0], odd.reason);
            EXPECT_EQ(outcome.values[0], odd.value);
        }
        EXPECT_EQ(outcome.warnings, odd.warning == nullptr ? std::vector<std::string>{}
                                                           : std::vector<std::string>{odd.warning});
    }
}

// The fixtures are what zip_tool.py makes, and Python's zipfile reads the entries the zip file
// reads, or refuses them too (a part of a split archive, whose entries lie on another disk, it
// lists and cannot read).
TEST(ZipOddArchives, PythonSeesTheSameEntriesOrRefusesToo) {
    if (!HaveProgram("python3")) {
        GTEST_SKIP() << "python3 is not at hand";
    }
    ScratchFolder folder;
    ASSERT_EQ(
        RunCommand("python3 " + Quote(DataPath("zip_tool.py")) + " odd " + Quote(folder.Path(""))),
        0);
    for (const OddCase& odd : kOddCases) {
        SCOPED_TRACE(odd.fixture);
        const std::string fixture = DataPath(std::string("odd/") + odd.fixture + ".zip");
        EXPECT_EQ(ReadBytes(folder.Path(std::string(odd.fixture) + ".zip")), ReadBytes(fixture));
        std::string python;
        ASSERT_EQ(
            RunCommand("python3 " + Quote(DataPath("zip_tool.py")) + " read " + Quote(fixture),
                       &python),
            0);
        const std::string ours = ReadWithZipFile(fixture).view;
        if (ours != python) {
            EXPECT_TRUE(RefusesEverything(ours) && RefusesEverything(python)) << "the zip file:\n"
                                                                              << ours << "Python:\n"
                                                                              << python;
        }
    }
}
