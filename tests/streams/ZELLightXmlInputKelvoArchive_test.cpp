#include "ZELKelvoArchiveTestFiles.h"

#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace zel_archive_test;

namespace {

struct Entry {
    std::string name;
    std::string bytes;
    int level;
};

// Writes a new archive at path holding the entries.
void WriteArchive(const std::string& path, const std::vector<Entry>& entries) {
    ZELSysZipFile zip;
    ZELUnicodeString archivePath(path.c_str());
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    for (const Entry& entry : entries) {
        ZELUnicodeString name(entry.name.c_str());
        ASSERT_EQ(zip.OpenFileInZip(&name, entry.level, 0), S_OK);
        ASSERT_EQ(zip.AddBufferInZip(entry.bytes.data(), entry.bytes.size()), S_OK);
        ASSERT_EQ(zip.CloseFileInZip(), S_OK);
    }
    ASSERT_EQ(zip.Close(), S_OK);
}

// Everything the archive hands out, read in chunks of at most chunk bytes.
std::string ReadAll(ZELLightXmlInputKelvoArchive& archive, unsigned int chunk = 4096) {
    std::string text;
    std::vector<char> buffer(chunk);
    unsigned int count = 0;
    while ((count = archive.Read(buffer.data(), chunk)) > 0) {
        text.append(buffer.data(), count);
    }
    return text;
}

// An archive open for reading with its entry list, for the zip form.
class OpenedZip {
public:
    explicit OpenedZip(const std::string& path) {
        ZELUnicodeString archivePath(path.c_str());
        if (zip.OpenZip(&archivePath, ZELSysZipRead) == S_OK) {
            zip.ListEntries(names, sizes, count);
        }
    }
    ~OpenedZip() {
        delete[] names;
        delete[] sizes;
    }
    OpenedZip(const OpenedZip&) = delete;
    OpenedZip& operator=(const OpenedZip&) = delete;

    ZELSysZipFile zip;
    ZELUnicodeString* names = nullptr;
    unsigned long long* sizes = nullptr;
    unsigned int count = 0;
};

class InputKelvoArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteArchive(path, {{"first.xml", std::string(120, 'f'), 5},
                            {"second.xml", std::string(50, 's'), 0},
                            {"Part.3DRep", "<Rep/>", 9},
                            {"Doc.kelvo", "<Doc/>", 9},
                            {"", "empty name", 0}});
    }

    ScratchFolder folder;
    std::string path = folder.Path("archive.kelvo");
};

} // namespace

TEST_F(InputKelvoArchiveTest, ZipFormReadsTheNamedEntryWhole) {
    OpenedZip opened(path);
    ASSERT_EQ(opened.count, 5u);
    ZELLightXmlInputKelvoArchive archive(&opened.zip, opened.names, opened.sizes, opened.count,
                                         ZELUnicodeString("second.xml"));
    char buffer[4096];
    EXPECT_EQ(archive.Read(buffer, sizeof buffer), 0u); // before Open
    ASSERT_EQ(archive.Open(), 1);
    EXPECT_EQ(archive.Read(buffer, sizeof buffer), 50u);
    EXPECT_EQ(std::string(buffer, 50), std::string(50, 's'));
    EXPECT_EQ(archive.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(archive.Close(), 1);
    // Close in the zip form left the zip file open.
    unsigned int index = 0;
    EXPECT_EQ(opened.zip.FindEntry(ZELUnicodeString("first.xml"), &index), S_OK);
    ZELUnicodeString first("first.xml");
    EXPECT_EQ(opened.zip.OpenFileInZip(&first, 0, 0), S_OK);
}

TEST_F(InputKelvoArchiveTest, EntryNameIsCutOutOfTheDocumentPath) {
    OpenedZip opened(path);
    const struct {
        const char* documentPath;
        const char* expected; // null: Open returns 0
    } cases[] = {
        {"Part.3DRep", "<Rep/>"},
        {"urn:KELVO:Representation:loc:Part.3DRep", "<Rep/>"},
        {"Doc.kelvo#42", "<Doc/>"},
        // The marker before the last colon leaves an empty name (a negative length).
        {"urn:KELVO:Document:Doc.kelvo#7:8", "empty name"},
        {"urn:KELVO:Document:Doc.kelvo#7", "<Doc/>"},
        {"loc:", "empty name"},
        {"missing.xml", nullptr},
        {"Doc.kelvo#", "<Doc/>"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.documentPath);
        ZELLightXmlInputKelvoArchive archive(&opened.zip, opened.names, opened.sizes, opened.count,
                                             ZELUnicodeString(test.documentPath));
        if (test.expected == nullptr) {
            EXPECT_EQ(archive.Open(), 0);
            continue;
        }
        ASSERT_EQ(archive.Open(), 1);
        EXPECT_EQ(ReadAll(archive), test.expected);
    }
}

TEST_F(InputKelvoArchiveTest, ListedSizesAreCheckedAgainstTheArchive) {
    OpenedZip opened(path);
    unsigned int part = 0;
    unsigned long long deflated = 0; // "<Rep/>" deflates to a few bytes
    ASSERT_EQ(opened.zip.FindEntry(ZELUnicodeString("Part.3DRep"), &part), S_OK);
    ASSERT_EQ(opened.zip.GetEntry(part, nullptr, nullptr, &deflated), S_OK);
    const unsigned long long deflatedLimit = 1032ull * deflated;
    const struct {
        const char* name;
        unsigned long long listedSize;
        int open;
        std::size_t delivered;
    } cases[] = {
        {"second.xml", 0, 0, 0},                 // listed empty: not even opened
        {"second.xml", 20, 1, 20},               // listed smaller: that much is read
        {"second.xml", 51, 0, 0},                // stored: cannot hold more than its 50 bytes
        {"Part.3DRep", 120, 1, 6},               // listed larger: only what is there
        {"Part.3DRep", deflatedLimit, 1, 6},     // at the limit
        {"Part.3DRep", deflatedLimit + 1, 0, 0}, // more than its deflated bytes can give
        {"Part.3DRep", 3000000000ull, 0, 0},     // refused before anything is allocated
        {"Part.3DRep", 1ull << 32, 0, 0},        // does not fit the 32-bit buffer
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.name) + " " + std::to_string(test.listedSize));
        ZELUnicodeString name(test.name);
        unsigned long long size = test.listedSize;
        ZELLightXmlInputKelvoArchive archive(&opened.zip, &name, &size, 1,
                                             ZELUnicodeString(test.name));
        ASSERT_EQ(archive.Open(), test.open);
        EXPECT_EQ(ReadAll(archive).size(), test.delivered);
    }
    unsigned int index = 0;
    ASSERT_EQ(opened.zip.FindEntry(ZELUnicodeString("Part.3DRep"), &index), S_OK);
    EXPECT_EQ(opened.zip.GetEntryReadLimit(index), deflatedLimit);
}

TEST(InputKelvoArchive, ReadNeverEndsAChunkOnTheFirstByteOfASequence) {
    const struct {
        std::string document;
        std::vector<unsigned int> sizes;   // one Read per size
        std::vector<unsigned int> results; // what each returns
    } cases[] = {
        {"ab\xC3\xA9", {3, 3, 3}, {2, 2, 0}},
        {"a\xE2\x82\xAC", {3, 3}, {3, 1}},                // ends after a continuation byte
        {"\xC3\xA9\xC3\xA9", {1, 1, 2, 1}, {1, 1, 2, 0}}, // only a lead byte: handed out whole
        {"a\xF0\x9F\x98\x80", {2, 4, 4}, {1, 4, 0}},
        {"xyz", {0, 2, 0, 2}, {0, 2, 0, 1}}, // size 0 leaves the position
    };
    ScratchFolder folder;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.document);
        const std::string path = folder.Path("chunks.kelvo");
        WriteArchive(path, {{"doc.xml", test.document, 5}});
        ZELLightXmlInputKelvoArchive archive(ZELUnicodeString(path.c_str()),
                                             ZELUnicodeString("doc.xml"));
        ASSERT_EQ(archive.Open(), 1);
        std::string text;
        for (std::size_t i = 0; i < test.sizes.size(); ++i) {
            char buffer[8];
            const unsigned int count = archive.Read(buffer, test.sizes[i]);
            EXPECT_EQ(count, test.results[i]) << "read " << i;
            text.append(buffer, count);
        }
        EXPECT_EQ(text, test.document);
        EXPECT_EQ(archive.Read(nullptr, 4), 0u);
    }
}

TEST_F(InputKelvoArchiveTest, PathFormOpensListsAndClosesTheArchive) {
    ZELLightXmlInputKelvoArchive archive(ZELUnicodeString(path.c_str()),
                                         ZELUnicodeString("urn:KELVO:loc:first.xml"));
    EXPECT_EQ(archive.Close(), 0); // nothing opened yet
    ASSERT_EQ(archive.Open(), 1);
    char buffer[100];
    EXPECT_EQ(archive.Read(buffer, 100), 100u);
    // A second Open starts again from the first byte with a fresh buffer.
    ASSERT_EQ(archive.Open(), 1);
    EXPECT_EQ(archive.Close(), 1);
    EXPECT_EQ(ReadAll(archive), std::string(120, 'f')); // Read after Close hands out the rest
    EXPECT_EQ(archive.Close(), 0);                      // already closed

    ZELLightXmlInputKelvoArchive missing(ZELUnicodeString(folder.Path("none.kelvo").c_str()),
                                         ZELUnicodeString("first.xml"));
    EXPECT_EQ(missing.Open(), 0);
    EXPECT_EQ(missing.Close(), 0);
}

TEST(InputKelvoArchive, ZipFormWithoutAZipFileOpensNothing) {
    ZELUnicodeString name("doc.xml");
    unsigned long long size = 10;
    ZELLightXmlInputKelvoArchive archive(nullptr, &name, &size, 1, name);
    EXPECT_EQ(archive.Open(), 0);
    EXPECT_EQ(archive.Open(), 0);
    char buffer[4];
    EXPECT_EQ(archive.Read(buffer, 4), 0u);
    EXPECT_EQ(archive.Close(), 1);
}

// Damaged archives give the documented failure: Open 0 when the archive or the entry cannot be
// opened or the checksum fails, -1 when the entry's data cannot be read.
TEST(InputKelvoArchive, DamagedArchivesFailCleanly) {
    ScratchFolder folder;
    const std::string source = folder.Path("good.kelvo");
    std::string noise(5000, '\0');
    std::uint32_t state = 99;
    for (char& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "<Instance id=\"" + std::to_string(i) + "\"/>\n";
    }
    WriteArchive(source, {{"stored.xml", noise, 0}, {"deflated.xml", text, 6}});
    const std::string good = ReadBytes(source);
    const EntryHeaders stored = FindEntryHeaders(good, "stored.xml");
    const EntryHeaders deflated = FindEntryHeaders(good, "deflated.xml");
    ASSERT_NE(stored.central, std::string::npos);
    ASSERT_NE(deflated.central, std::string::npos);
    const std::uint32_t deflatedSize = static_cast<std::uint32_t>(text.size());

    const struct {
        const char* what;
        const char* entry;
        std::function<void(std::string&)> damage;
        int open;
    } cases[] = {
        {"truncated", "stored.xml", [](std::string& b) { b.resize(b.size() / 2); }, 0},
        {"no end record", "stored.xml", [](std::string& b) { b.resize(b.size() - 22); }, 0},
        {"data byte changed", "stored.xml",
         [&](std::string& b) {
             b[stored.data + 100] = static_cast<char>(b[stored.data + 100] ^ 1);
         },
         0},
        {"wrong CRC", "deflated.xml",
         [&](std::string& b) { PatchEntry(b, deflated, Crc, 0x12345678); }, 0},
        {"stored size larger than its data", "stored.xml",
         [&](std::string& b) { PatchEntry(b, stored, Size, 6000); }, 0},
        {"deflated size larger than its data", "deflated.xml",
         [&](std::string& b) { PatchEntry(b, deflated, Size, deflatedSize + 10); }, -1},
        {"deflated size smaller than its data", "deflated.xml",
         [&](std::string& b) { PatchEntry(b, deflated, Size, deflatedSize - 10); }, 0},
        {"deflated size beyond what deflate can give", "deflated.xml",
         [&](std::string& b) { PatchEntry(b, deflated, Size, 0x7FFFFFFF); }, 0},
        {"deflate stream broken", "deflated.xml",
         [&](std::string& b) { b.replace(deflated.data, 8, 8, '\xFF'); }, -1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::string bytes = good;
        test.damage(bytes);
        const std::string damaged = folder.Path("damaged.kelvo");
        WriteBytes(damaged, bytes);
        ZELLightXmlInputKelvoArchive archive(ZELUnicodeString(damaged.c_str()),
                                             ZELUnicodeString(test.entry));
        EXPECT_EQ(archive.Open(), test.open);
        char buffer[64];
        EXPECT_EQ(archive.Read(buffer, sizeof buffer), 0u);

        // The zip form fails alike and leaves no entry open in the caller's zip file.
        OpenedZip opened(damaged);
        ZELLightXmlInputKelvoArchive zipForm(&opened.zip, opened.names, opened.sizes, opened.count,
                                             ZELUnicodeString(test.entry));
        EXPECT_EQ(zipForm.Open(), test.open);
        EXPECT_EQ(opened.zip.CloseFileInZip(), E_FAIL);
    }
}

// The text zip_tool.py's document(seed, size) gives: deterministic, with repeats and non-ASCII
// characters.
std::string PythonDocument(std::uint64_t seed, std::size_t size) {
    const char* const words[] = {"<Reference id=\"",
                                 "\" name=\"Pi\xC3\xA8"
                                 "ce ",
                                 "\"/>\n",
                                 "\xE2\x82\xAC",
                                 "\xC3\x9Cn\xC3\xAF"
                                 "c\xC3\xB8"
                                 "d\xC3\xA9",
                                 "axis"};
    std::string text;
    for (std::uint64_t state = seed; text.size() < size;) {
        state = (state * 1103515245u + 12345u) & 0x7FFFFFFFu;
        text += words[state % std::size(words)] + std::to_string(state % 997);
    }
    text.resize(size);
    return text;
}

// Archives made by Python's zipfile (stored, deflated, a Zip64 entry, names with a path and
// non-ASCII characters) read back byte for byte through both forms. Where python3 is at hand the
// archive is made afresh; elsewhere (Windows) the one it made earlier is read.
TEST(InputKelvoArchive, ReadsArchivesMadeByPython) {
    const struct {
        const char* name;
        std::string bytes;
    } entries[] = {{"plain.txt", PythonDocument(1, 120)},
                   {"dir/sub/Doc.kelvo", PythonDocument(2, 40000)},
                   {"Pi\xC3\xA8"
                    "ce/\xC3\x9Cn\xC3\xAF"
                    "c\xC3\xB8"
                    "d\xC3\xA9 \xE2\x82\xAC.3DRep",
                    PythonDocument(3, 5000)},
                   {"zip64/forced.bin", PythonDocument(4, 3000)}};
    ScratchFolder folder;
    std::string archivePath = DataPath("python-made.zip");
    if (HaveProgram("python3")) {
        archivePath = folder.Path("python.kelvo");
        std::string output;
        ASSERT_EQ(RunCommand("python3 " + Quote(DataPath("zip_tool.py")) + " make " +
                                 Quote(archivePath) + " " + Quote(folder.Path("")) + " 2>&1",
                             &output),
                  0)
            << output;
        for (std::size_t i = 0; i < std::size(entries); ++i) {
            EXPECT_EQ(ReadBytes(folder.Path(std::to_string(i) + ".bin")), entries[i].bytes);
        }
    }

    OpenedZip opened(archivePath);
    ASSERT_EQ(opened.count, std::size(entries));
    for (std::size_t i = 0; i < std::size(entries); ++i) {
        SCOPED_TRACE(entries[i].name);
        EXPECT_STREQ(opened.names[i].ConvertToChar(), entries[i].name);
        const ZELUnicodeString documentPath(
            (std::string("urn:KELVO:loc:") + entries[i].name).c_str());
        ZELLightXmlInputKelvoArchive pathForm(ZELUnicodeString(archivePath.c_str()), documentPath);
        ASSERT_EQ(pathForm.Open(), 1);
        EXPECT_EQ(ReadAll(pathForm, 1000), entries[i].bytes);
        ZELLightXmlInputKelvoArchive zipForm(&opened.zip, opened.names, opened.sizes, opened.count,
                                             documentPath);
        ASSERT_EQ(zipForm.Open(), 1);
        EXPECT_EQ(ReadAll(zipForm, 7), entries[i].bytes);
    }
}

// A tree written through the XML writer into an output archive comes back through an input
// archive and the XML reader.
TEST(InputKelvoArchive, XmlDocumentTravelsThroughBothArchives) {
    ScratchFolder folder;
    const std::string path = folder.Path("tree.kelvo");
    ZELUnicodeString archivePath(path.c_str());
    auto* zip = new ZELSysZipFile;
    ASSERT_EQ(zip->OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    ZELLightXmlElement root;
    ZELLightXmlElement child;
    ASSERT_NE(root.SetName(ZELUnicodeString("Root")), 0);
    ASSERT_NE(child.SetName(ZELUnicodeString("Reference")), 0);
    ASSERT_NE(child.AddAttribute(ZELUnicodeString("name"), ZELUnicodeString("Pi\xC3\xA8"
                                                                            "ce \xE2\x82\xAC")),
              0);
    ASSERT_NE(root.AddChild(child), 0);
    {
        ZELLightXmlOutputKelvoArchive output(zip);
        output.SetFileToWrite(ZELUnicodeString("Doc.kelvo"));
        ASSERT_EQ(ZELLightXmlWriter::Write(root.GetItf(), output, 2), S_OK);
    }
    ASSERT_EQ(zip->Close(), S_OK);
    delete zip;

    ZELLightXmlInputKelvoArchive input(archivePath, ZELUnicodeString("urn:x:Doc.kelvo#1"));
    ZELLightXmlElement read;
    ASSERT_EQ(ZELLightXmlReader::Read(input, read), S_OK);
    ASSERT_TRUE(read.IsValid());
    ZELLightXmlElementItf* readRoot = read.GetItf();
    EXPECT_STREQ(readRoot->GetName().ConvertToChar(), "Root");
    ZELXmlPosition position = readRoot->GetFirstChildPosition();
    ZELLightXmlElementItf* readChild = readRoot->GetNextChild(position);
    ASSERT_NE(readChild, nullptr);
    EXPECT_STREQ(readChild->GetAttribute(ZELUnicodeString("name")).ConvertToChar(),
                 "Pi\xC3\xA8"
                 "ce \xE2\x82\xAC");
}

// Each refusal names its reason, in words and as a value; the path form and the zip form give the
// same one.
TEST(InputKelvoArchive, RefusalsSayWhy) {
    ScratchFolder folder;
    const std::string path = folder.Path("reasons.kelvo");
    WriteArchive(path, {{"empty.xml", "", 6},
                        {"big.xml", std::string(64, 'b'), 6},
                        {"bzip2.xml", "<b/>", 0},
                        {"secret.xml", "<s/>", 0}});
    std::string bytes = ReadBytes(path);
    // Method 12 for one entry and the encryption flag for another, in both of their headers.
    const auto patch16 = [&](const std::string& name, std::size_t field, char value) {
        const EntryHeaders headers = FindEntryHeaders(bytes, name);
        bytes[headers.local + field] = value;
        bytes[headers.central + field + 2] = value;
    };
    patch16("bzip2.xml", 8, 12);
    patch16("secret.xml", 6, 1);
    WriteBytes(path, bytes);
    const struct {
        const char* document;
        unsigned long long maxSize; // 0: not set
        const char* reason;
        ZELSysZipReason value;
    } cases[] = {
        {"missing.xml", 0, "no such entry", ZELSysZipReasonNoSuchEntry},
        {"empty.xml", 0, "entry is empty", ZELSysZipReasonEntryEmpty},
        {"big.xml", 63, "entry is larger than 63 bytes", ZELSysZipReasonEntryTooLarge},
        {"bzip2.xml", 0, "compression method 12 (bzip2) is not supported",
         ZELSysZipReasonUnsupportedMethod},
        {"secret.xml", 0, "entry is encrypted", ZELSysZipReasonEncrypted},
    };
    OpenedZip opened(path);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.document);
        ZELLightXmlInputKelvoArchive zipForm(&opened.zip, opened.names, opened.sizes, opened.count,
                                             ZELUnicodeString(test.document));
        ZELLightXmlInputKelvoArchive pathForm(ZELUnicodeString(path.c_str()),
                                              ZELUnicodeString(test.document));
        for (ZELLightXmlInputKelvoArchive* archive : {&zipForm, &pathForm}) {
            if (test.maxSize != 0) {
                archive->SetMaxEntrySize(test.maxSize);
            }
            EXPECT_EQ(archive->Open(), 0);
            EXPECT_STREQ(archive->GetLastErrorMessage(), test.reason);
            EXPECT_EQ(archive->GetLastErrorReason(), test.value);
            EXPECT_EQ(archive->GetLastSystemError(), 0);
        }
    }
    // At the limit the entry reads, and a later success clears the reason.
    ZELLightXmlInputKelvoArchive big(&opened.zip, opened.names, opened.sizes, opened.count,
                                     ZELUnicodeString("big.xml"));
    big.SetMaxEntrySize(64);
    EXPECT_EQ(big.Open(), 1);
    EXPECT_STREQ(big.GetLastErrorMessage(), "");
    EXPECT_EQ(big.GetLastErrorReason(), ZELSysZipReasonNone);

    ZELLightXmlInputKelvoArchive missing(ZELUnicodeString(folder.Path("none.kelvo").c_str()),
                                         ZELUnicodeString("a.xml"));
    EXPECT_EQ(missing.Open(), 0);
    EXPECT_STREQ(missing.GetLastErrorMessage(), std::strerror(ENOENT));
    EXPECT_EQ(missing.GetLastErrorReason(), ZELSysZipReasonSystemError);
    EXPECT_EQ(missing.GetLastSystemError(), ENOENT);
}
