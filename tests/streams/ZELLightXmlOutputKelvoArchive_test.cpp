#include "ZELKelvoArchiveTestFiles.h"

#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace zel_archive_test;

namespace {

// The two documents the level probe writes: a manifest-like text and a larger one with
// non-ASCII characters, long enough for deflate's levels to give different sizes.
std::string ProbeDocument(int index) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n";
    std::uint32_t state = 7u + static_cast<std::uint32_t>(index);
    const int lines = index == 0 ? 200 : 3000;
    for (int i = 0; i < lines; ++i) {
        state = state * 1103515245u + 12345u;
        text += "  <Reference id=\"" + std::to_string(state % 9973) +
                "\" name=\"Pi\xC3\xA8"
                "ce " +
                std::to_string((state >> 8) % 101) + " \xE2\x82\xAC\"/>\n";
    }
    return text + "</Root>\n";
}

const char* const kProbeNames[] = {"Manifest.xml", "Pi\xC3\xA8"
                                                   "ce.3DRep"};

// Writes the two probe documents through an output archive into a new zip archive at path.
void WriteProbeArchive(const std::string& path) {
    auto* zip = new ZELSysZipFile;
    ZELUnicodeString archivePath(path.c_str());
    ASSERT_EQ(zip->OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    ZELLightXmlOutputKelvoArchive archive(zip);
    for (int i = 0; i < 2; ++i) {
        std::string text = ProbeDocument(i);
        archive.SetFileToWrite(ZELUnicodeString(kProbeNames[i]));
        if (archive.Open() == 1) {
            EXPECT_EQ(archive.Write(&text[0], 1000), 1000);
            EXPECT_EQ(archive.Write(&text[0], 0), 0);
            const int rest = static_cast<int>(text.size()) - 1000;
            EXPECT_EQ(archive.Write(&text[1000], rest), rest);
            EXPECT_EQ(archive.Close(), 1);
        }
    }
    EXPECT_EQ(zip->Close(), S_OK);
    delete zip;
}

// The entries of a zip archive as Python's zipfile reads them.
struct PythonEntry {
    std::string name;
    int method = -1;
    unsigned long long compressedSize = 0;
    unsigned long long size = 0;
    std::vector<unsigned long long> deflatedSizes; // the bytes deflated at levels 0 to 9
    std::string bytes;
};

// Reads the archive with Python's zipfile (every CRC checked). Returns false when it fails.
bool ReadWithPython(const std::string& archive, const ScratchFolder& folder,
                    std::vector<PythonEntry>& entries) {
    const std::string outdir = folder.Path("python-" + std::to_string(entries.size()));
    std::filesystem::create_directory(outdir);
    std::string output;
    if (RunCommand("python3 " + Quote(DataPath("zip_tool.py")) + " inspect " + Quote(archive) +
                       " " + Quote(outdir),
                   &output) != 0) {
        ADD_FAILURE() << output;
        return false;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        PythonEntry entry;
        std::string index;
        std::string flags;
        std::getline(fields, index, '\t');
        std::getline(fields, entry.name, '\t');
        fields >> entry.method >> entry.compressedSize >> entry.size >> flags;
        unsigned long long size = 0;
        while (fields >> size) {
            entry.deflatedSizes.push_back(size);
        }
        entry.bytes = ReadBytes(outdir + "/" + index + ".bin");
        entries.push_back(entry);
    }
    return true;
}

// The compressed size of text stored by the zip file at level.
unsigned long long CompressedSizeAt(const std::string& text, int level) {
    ScratchFolder folder;
    const std::string path = folder.Path("reference.zip");
    {
        ZELSysZipFile zip;
        ZELUnicodeString archivePath(path.c_str());
        ZELUnicodeString name("reference");
        EXPECT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
        EXPECT_EQ(zip.OpenFileInZip(&name, level, 0), S_OK);
        EXPECT_EQ(zip.AddBufferInZip(text.data(), text.size()), S_OK);
        EXPECT_EQ(zip.Close(), S_OK);
    }
    ZELSysZipFile zip;
    ZELUnicodeString archivePath(path.c_str());
    unsigned long long compressed = 0;
    EXPECT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    EXPECT_EQ(zip.GetEntry(0, nullptr, nullptr, &compressed), S_OK);
    return compressed;
}

} // namespace

TEST(OutputKelvoArchive, NullZipFileCallsNothing) {
    ZELSysZipFile* none = nullptr;
    ZELLightXmlOutputKelvoArchive archive(none);
    char text[] = "abc";
    archive.SetFileToWrite(MANIFEST_S);
    EXPECT_EQ(archive.Open(), 0);
    EXPECT_EQ(archive.Write(text, 3), -1);
    EXPECT_EQ(archive.Close(), 0);
}

TEST(OutputKelvoArchive, WritesDocumentsInTurnAndLeavesTheZipOpen) {
    ScratchFolder folder;
    const std::string path = folder.Path("two.kelvo");
    ZELUnicodeString archivePath(path.c_str());
    auto* zip = new ZELSysZipFile;
    ASSERT_EQ(zip->OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    char manifest[] = "<Manifest/>";
    char part[] = "<Part/>";
    {
        ZELLightXmlOutputKelvoArchive archive(zip);
        EXPECT_EQ(archive.Open(), 1); // without SetFileToWrite: an entry with an empty name
        EXPECT_EQ(archive.Close(), 1);
        EXPECT_EQ(archive.Close(), 0); // no entry open any more
        archive.SetFileToWrite(MANIFEST_S);
        ASSERT_EQ(archive.Open(), 1);
        EXPECT_EQ(archive.Write(manifest, 11), 11);
        EXPECT_EQ(archive.Close(), 1);
        EXPECT_EQ(archive.Open(), 0); // the same name again is refused by the zip file
        archive.SetFileToWrite(ZELUnicodeString("Part.3DRep"));
        ASSERT_EQ(archive.Open(), 1);
        EXPECT_EQ(archive.Write(part, 4), 4);
        EXPECT_EQ(archive.Write(part + 4, 3), 3);
        EXPECT_EQ(archive.Write(part, -1), -1); // would read far past the buffer
        EXPECT_EQ(archive.Write(nullptr, 2), -1);
        EXPECT_EQ(archive.Close(), 1);
        EXPECT_EQ(archive.Write(part, 1), -1); // no entry open
    }
    // Destroying the archive left the zip file open for writing.
    ZELUnicodeString after("after.xml");
    EXPECT_EQ(zip->OpenFileInZip(&after, 5, 0), S_OK);
    ASSERT_EQ(zip->Close(), S_OK);

    ASSERT_EQ(zip->OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ZELUnicodeString* names = nullptr;
    unsigned long long* sizes = nullptr;
    unsigned int count = 0;
    ASSERT_EQ(zip->ListEntries(names, sizes, count), S_OK);
    ASSERT_EQ(count, 4u);
    EXPECT_TRUE(names[0] == "" && names[1] == MANIFEST_S && names[2] == "Part.3DRep" &&
                names[3] == "after.xml");
    EXPECT_EQ(sizes[0] + sizes[1] + sizes[2] + sizes[3], 18u);
    ZELUnicodeString partName("Part.3DRep");
    char read[16] = {};
    std::size_t delivered = 0;
    ASSERT_EQ(zip->OpenFileInZip(&partName, 0, 0), S_OK);
    ASSERT_EQ(zip->ReadBufferInZip(read, sizeof read, &delivered), S_OK);
    EXPECT_EQ(std::string(read, delivered), "<Part/>");
    delete[] names;
    delete[] sizes;
    delete zip;
}

TEST(OutputKelvoArchive, OpenFailsWhenTheZipIsNotWritable) {
    ZELSysZipFile closed;
    ZELSysZipFile* zip = &closed;
    ZELLightXmlOutputKelvoArchive archive(zip);
    archive.SetFileToWrite(MANIFEST_S);
    char text[] = "x";
    EXPECT_EQ(archive.Open(), 0);
    EXPECT_EQ(archive.Write(text, 1), -1);
    EXPECT_EQ(archive.Close(), 0);
}

// 7-Zip, bsdtar and unzip read every kind of entry written (stored, deflated, empty, non-ASCII
// name) without a warning. Skipped where a program is missing, except under CI, and where there
// is no POSIX shell to run them (on Windows the tool's Linux-side tests read what kelvo.exe
// writes).
TEST(OutputKelvoArchive, OtherToolsReadWhatIsWrittenWithoutAWarning) {
    if (!ZELHaveShell()) {
        GTEST_SKIP() << "no POSIX shell to run 7zz, bsdtar and unzip";
    }
    const struct {
        const char* program;
        const char* command; // ARCHIVE stands for the archive's quoted path
    } tools[] = {
        {"7zz", "7zz t -bso1 -bse1 -bsp0 ARCHIVE"},
        {"bsdtar", "bsdtar -xOf ARCHIVE >/dev/null"},
        {"unzip", "unzip -tq ARCHIVE"},
    };
    ScratchFolder folder;
    const std::string archive = folder.Path("tools.kelvo");
    {
        ZELSysZipFile zip;
        ZELUnicodeString path(archive.c_str());
        ASSERT_EQ(zip.OpenZip(&path, ZELSysZipCreate), S_OK);
        const struct {
            const char* name;
            int level;
            std::string bytes;
        } entries[] = {{"Manifest.xml", 0, ProbeDocument(0)},
                       {kProbeNames[1], 9, ProbeDocument(1)},
                       {"empty.bin", 6, ""}};
        for (const auto& entry : entries) {
            ZELUnicodeString name(entry.name);
            ASSERT_EQ(zip.OpenFileInZip(&name, entry.level, 0), S_OK);
            ASSERT_EQ(zip.AddBufferInZip(entry.bytes.data(), entry.bytes.size()), S_OK);
        }
        ASSERT_EQ(zip.Close(), S_OK);
    }
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.program);
        if (!HaveProgram(tool.program)) {
            if (std::getenv("CI") != nullptr) {
                ADD_FAILURE() << tool.program << " is not installed";
            }
            continue;
        }
        std::string command = tool.command;
        command.replace(command.find("ARCHIVE"), 7, Quote(archive));
        std::string output;
        EXPECT_EQ(RunCommand(command + " 2>&1", &output), 0) << output;
        EXPECT_EQ(output.find("Warning"), std::string::npos) << output;
        EXPECT_EQ(output.find("Error"), std::string::npos) << output;
        if (std::string(tool.program) == "bsdtar") {
            EXPECT_EQ(output, "");
        }
    }
}

// The variable is read as atoi reads it, without its overflow: a number too large for an int
// saturates, so that it is refused as out of range instead of wrapping into a valid level.
TEST(CompressionLevel, ReadsTheVariableAsAtoiDoes) {
    const struct {
        const char* text; // null: COMPRESSION_LEVEL not set
        int level;
    } cases[] = {{nullptr, ZEL_KELVO_DEFAULT_COMPRESSION_LEVEL},
                 {"9", 9},
                 {"0", 0},
                 {"text", 0},
                 {"", 0},
                 {"-1", -1},
                 {"-3", -3},
                 {" +7", 7},
                 {"\t\n8", 8},
                 {"3 levels", 3},
                 {"2147483647", INT_MAX},
                 {"99999999999", INT_MAX},
                 {"-2147483648", INT_MIN},
                 {"-99999999999", INT_MIN}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text == nullptr ? "(unset)" : test.text);
        EXPECT_EQ(ZELKelvoCompressionLevelOfText(test.text), test.level);
    }
    EXPECT_EQ(ZELKelvoCompressionLevel(),
              ZELKelvoCompressionLevelOfText(std::getenv("COMPRESSION_LEVEL")));
}

// Run only as a child of CompressionLevelFromTheEnvironment, which sets ZEL_ARCHIVE_PROBE to the
// archive to write and COMPRESSION_LEVEL as the case needs (the level is read at library load).
TEST(OutputKelvoArchiveLevelProbe, WritesTheProbeDocuments) {
    const char* target = std::getenv("ZEL_ARCHIVE_PROBE");
    if (target == nullptr) {
        GTEST_SKIP() << "started by CompressionLevelFromTheEnvironment";
    }
    WriteProbeArchive(target);
}

// The entries of the archive as the library's zip file reads them (the bytes checked against
// their CRC). Returns false when it cannot be read.
bool ReadWithTheZipFile(const std::string& archive, std::vector<PythonEntry>& entries) {
    ZELSysZipFile zip;
    ZELUnicodeString path(archive.c_str());
    if (zip.OpenZip(&path, ZELSysZipRead) != S_OK) {
        ADD_FAILURE() << zip.GetLastErrorMessage();
        return false;
    }
    for (unsigned int index = 0; index < zip.GetEntryCount(); ++index) {
        PythonEntry entry;
        ZELUnicodeString name;
        unsigned int method = 0;
        EXPECT_EQ(zip.GetEntry(index, &name, &entry.size, &entry.compressedSize), S_OK);
        EXPECT_EQ(zip.GetEntryMethod(index, &method, nullptr), S_OK);
        entry.name = name.ConvertToChar();
        entry.method = static_cast<int>(method);
        entry.bytes.resize(static_cast<std::size_t>(entry.size));
        std::size_t count = 0;
        EXPECT_EQ(zip.OpenFileInZip(&name, 0, 0), S_OK);
        EXPECT_EQ(zip.ReadBufferInZip(&entry.bytes[0], entry.bytes.size(), &count), S_OK);
        EXPECT_EQ(count, entry.bytes.size());
        EXPECT_EQ(zip.CloseFileInZip(), S_OK);
        entries.push_back(entry);
    }
    return zip.Close() == S_OK;
}

// The level in force shows in the entries: the method (stored or deflated) and a compressed size
// equal to what the zip file gives at that level; a level out of range writes no entry. The
// level of this process is checked in place; a child process started with COMPRESSION_LEVEL set
// shows that the variable is what sets it (stored, -1 as 6, and a refused level). Where python3
// and unzip are at hand, the archives must also pass unzip -t, Python's zipfile must read back
// the bytes written and the size be no larger than zlib's.
TEST(OutputKelvoArchive, CompressionLevelFromTheEnvironment) {
    const std::string self = ZELTestProgramPath();
    ASSERT_FALSE(self.empty());
    const bool otherTools = HaveProgram("python3") && HaveProgram("unzip");
    const int kRefused = -100; // Open fails: no entry is written
    // The zlib level an entry written at this level is deflated at.
    const auto deflatedAt = [kRefused](int level) {
        if (level < -1 || level > 9) {
            return kRefused;
        }
        return level == -1 ? 6 : level;
    };
    const struct {
        const char* variable; // null: this process, at the level in force
        int level;
    } cases[] = {
        {nullptr, deflatedAt(ZELKelvoCompressionLevel())}, {"0", 0}, {"-1", 6}, {"-3", kRefused}};
    ScratchFolder folder;
    int run = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.variable == nullptr ? "(this process)" : test.variable);
        const std::string archive = folder.Path("level" + std::to_string(run++) + ".kelvo");
        if (test.variable == nullptr) {
            WriteProbeArchive(archive);
        } else {
            const ZELTestOutcome probe =
                ZELRunTestProgram(self, {"--gtest_filter=OutputKelvoArchiveLevelProbe.*"},
                                  {"ZEL_ARCHIVE_PROBE=" + archive,
                                   std::string("COMPRESSION_LEVEL=") + test.variable});
            ASSERT_EQ(probe.code, 0) << probe.out << probe.err;
        }

        std::vector<PythonEntry> entries;
        ASSERT_TRUE(ReadWithTheZipFile(archive, entries));
        std::vector<PythonEntry> fromPython;
        if (otherTools) {
            ASSERT_TRUE(ReadWithPython(archive, folder, fromPython));
            ASSERT_EQ(fromPython.size(), entries.size());
        }
        if (test.level == kRefused) {
            EXPECT_TRUE(entries.empty());
            continue;
        }
        std::string output;
        if (otherTools) {
            EXPECT_EQ(RunCommand("unzip -tq " + Quote(archive) + " 2>&1", &output), 0) << output;
        }
        ASSERT_EQ(entries.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const PythonEntry& entry = entries[i];
            EXPECT_EQ(entry.name, kProbeNames[i]);
            EXPECT_EQ(entry.bytes, ProbeDocument(static_cast<int>(i)));
            EXPECT_EQ(entry.method, test.level == 0 ? 0 : 8);
            EXPECT_EQ(entry.compressedSize,
                      test.level == 0 ? entry.size : CompressedSizeAt(entry.bytes, test.level));
            if (otherTools) {
                const PythonEntry& python = fromPython[i];
                EXPECT_EQ(python.bytes, entry.bytes);
                EXPECT_EQ(python.method, entry.method);
                EXPECT_EQ(python.compressedSize, entry.compressedSize);
                ASSERT_EQ(python.deflatedSizes.size(), 10u);
                if (test.level != 0) {
                    EXPECT_LE(entry.compressedSize,
                              python.deflatedSizes[static_cast<std::size_t>(test.level)]);
                }
            }
        }
    }
}
