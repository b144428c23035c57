// Crafted hostile inputs through the paths a host takes: XML text through the reader, writer,
// codec and readers of the format; zip archives through the zip file access and the input
// archive; pixel images, base64 and binary forms through their readers. Each input has the
// result it must give; none may crash, hang on a recursive walk or allocate beyond what its
// bytes justify (sizes that only a lie could claim are refused before anything is allocated).

#include "ZELKelvoArchiveTestFiles.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELCodePage.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace zel_archive_test;

namespace {

// ---- XML text ---------------------------------------------------------------------------------

std::string Repeat(const std::string& piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

std::string Nested(std::size_t depth) {
    return Repeat("<a>", depth) + "x" + Repeat("</a>", depth);
}

std::string ManyAttributes(std::size_t count) {
    std::string text = "<a";
    for (std::size_t i = 0; i < count; ++i) {
        text += " n" + std::to_string(i) + "=\"\"";
    }
    return text + "/>";
}

// The classic entity amplification: ten levels of ten references each.
std::string EntityAmplification() {
    std::string text = "<!DOCTYPE lolz [<!ENTITY lol0 \"lol\">";
    for (int level = 1; level <= 9; ++level) {
        text += "<!ENTITY lol" + std::to_string(level) + " \"" +
                Repeat("&lol" + std::to_string(level - 1) + ";", 10) + "\">";
    }
    return text + "]><lolz>&lol9;</lolz>";
}

struct XmlCase {
    const char* what;
    std::string text;
    ZELLightXmlParseResult::Status status;
};

std::vector<XmlCase> XmlCases() {
    using S = ZELLightXmlParseResult;
    return {
        {"entity amplification", EntityAmplification(), S::DoctypeRefused},
        {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
         S::DoctypeRefused},
        {"undeclared entity", "<a>&lol9;</a>", S::Malformed},
        {"reference to character 0", "<a>&#0;</a>", S::Malformed},
        // '<' is not allowed in an attribute value, and must not hide what follows it from the
        // checks: a reference to a character XML refuses, or to character 0, which would cut
        // the text short.
        {"'<' in an attribute value", "<a v=\"<\"/>", S::Malformed},
        {"refused character behind '<?' in an attribute value", "<a v=\"<?\">&#1;x</a>",
         S::Malformed},
        {"character 0 behind '<!--' in an attribute value", "<a v=\"<!--\">&#0;x</a>",
         S::Malformed},
        {"cut UTF-8 sequence", "<a>\xC3</a>", S::Malformed},
        {"overlong UTF-8", "<a>\xC0\xAF</a>", S::Malformed},
        {"UTF-8 surrogate", "<a>\xED\xA0\x80</a>", S::Malformed},
        {"UTF-8 beyond U+10FFFF", "<a>\xF4\x90\x80\x80</a>", S::Malformed},
        {"invalid UTF-8 in a name", "<a\xFF/>", S::Malformed},
        {"million-character attribute", "<a v=\"" + std::string(1000000, 'v') + "\"/>", S::Ok},
        {"million-character name", "<" + std::string(1000000, 'n') + "/>", S::Ok},
        {"hundred thousand attributes", ManyAttributes(100000), S::Ok},
        {"million levels of nesting", Nested(1000000), S::Ok},
        {"unclosed million levels", Repeat("<a>", 1000000), S::Malformed},
    };
}

// Without indent: an indented tree a million levels deep is a terabyte of spaces.
std::string Write(const ZELLightXmlElementItf* root) {
    ZELLightXmlMemoryOutputStream stream;
    EXPECT_EQ(ZELLightXmlWriter::Write(root, stream, 0), S_OK);
    return std::string(stream.GetBuffer(), stream.GetLength());
}

// Every accepted document goes on through what a host does with it: the writer and the reader
// again, the codec both ways, and a reader of the format on every element, without recursion
// deep enough to overflow the stack.
void CheckAcceptedDocument(const std::string& text, const ZELLightXmlElement& root) {
    const std::string written = Write(root.GetItf());
    ZELLightXmlElement again;
    ASSERT_EQ(ZELLightXmlReader::ReadBuffer(written.data(), written.size(), again), S_OK);
    EXPECT_EQ(Write(again.GetItf()), written);

    const ZELUnicodeString name("Hostile");
    unsigned char* form = nullptr;
    ASSERT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), form, name),
              S_OK);
    char* decoded = nullptr;
    EXPECT_EQ(ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(form, decoded, name), S_OK);
    delete[] form;
    ZELLightXmlElement fromForm;
    EXPECT_EQ(ZELLightXmlReader::ReadBuffer(decoded, std::strlen(decoded), fromForm), S_OK);
    delete[] decoded;
    EXPECT_EQ(Write(fromForm.GetItf()), written);

    std::vector<ZELLightXmlElementItf*> pending{root.GetItf()};
    while (!pending.empty()) {
        ZELLightXmlElementItf* element = pending.back();
        pending.pop_back();
        ZELMathPoint point;
        ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(element, point);
        ZELXmlPosition position = element->GetFirstChildPosition();
        while (position != 0) {
            pending.push_back(element->GetNextChild(position));
        }
    }
}

TEST(ZELHostileInput, XmlTextGetsItsDocumentedResult) {
    for (const XmlCase& hostile : XmlCases()) {
        SCOPED_TRACE(hostile.what);
        ZELLightXmlElement root;
        ZELLightXmlParseResult outcome;
        const long result =
            ZELLightXmlReader::ReadBuffer(hostile.text.data(), hostile.text.size(), root, &outcome);
        EXPECT_EQ(outcome.status, hostile.status) << outcome.description;
        if (hostile.status != ZELLightXmlParseResult::Ok) {
            EXPECT_EQ(result, E_FAIL);
            continue;
        }
        ASSERT_EQ(result, S_OK);
        CheckAcceptedDocument(hostile.text, root);
    }
}

TEST(ZELHostileInput, TreesBuiltMillionsDeepAreWrittenAndReleased) {
    constexpr int depth = 1000000;
    ZELLightXmlElement root;
    ASSERT_TRUE(root.SetName(ZELUnicodeString("a")));
    ZELLightXmlElement parent = root;
    for (int level = 1; level < depth; ++level) {
        ZELLightXmlElement child;
        ASSERT_TRUE(child.SetName(ZELUnicodeString("a")));
        ASSERT_TRUE(parent.AddChild(child));
        parent = child;
    }
    parent = ZELLightXmlElement();
    const std::string written = Write(root.GetItf());
    ZELLightXmlElement again;
    ASSERT_EQ(ZELLightXmlReader::ReadBuffer(written.data(), written.size(), again), S_OK);
    EXPECT_EQ(Write(again.GetItf()), written);
    // Both trees, a million nodes deep each, are released when the handles go.
}

// ---- Zip archives -----------------------------------------------------------------------------

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// One entry of a hand-made archive: its name and bytes, stored (or deflated as one stored
// deflate block), and the headers' fields, which a case may set to lie.
struct ZipEntry {
    std::string name;
    std::string bytes;
    bool deflated = false;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localOffset = 0;
};

ZipEntry Stored(const std::string& name, const std::string& bytes) {
    ZipEntry entry;
    entry.name = name;
    entry.bytes = bytes;
    entry.crc = Crc32(bytes);
    entry.compressedSize = static_cast<std::uint32_t>(bytes.size());
    entry.size = entry.compressedSize;
    return entry;
}

// Deflated as one stored block: BFINAL, LEN, NLEN and the bytes (at most 65535).
ZipEntry Deflated(const std::string& name, const std::string& bytes) {
    ZipEntry entry = Stored(name, bytes);
    std::string block(1, '\x01');
    Put16(block, static_cast<std::uint32_t>(bytes.size()));
    Put16(block, static_cast<std::uint32_t>(~bytes.size() & 0xFFFF));
    entry.bytes = block + bytes;
    entry.deflated = true;
    entry.compressedSize = static_cast<std::uint32_t>(entry.bytes.size());
    return entry;
}

struct ZipLayout {
    std::vector<ZipEntry> entries; // local headers in this order, central ones too
    std::vector<int> localOf; // per central entry, the local header it points at (-1: as built)
    std::uint32_t claimedCount = 0; // entries the end record claims (0: the real count)
    std::uint32_t directoryOffsetShift = 0;
};

// The fields that a local header and its directory record share, from the flags to the extra
// field's length.
void PutEntryFields(std::string& out, const ZipEntry& entry) {
    Put16(out, 0);
    Put16(out, entry.deflated ? 8 : 0);
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, entry.crc);
    Put32(out, entry.compressedSize);
    Put32(out, entry.size);
    Put16(out, static_cast<std::uint32_t>(entry.name.size()));
    Put16(out, 0);
}

// The bytes of an archive: each entry's local header and data, the central directory, and the
// end record. Local offsets are filled in unless a case set them.
std::string BuildZip(ZipLayout layout) {
    std::string out;
    std::vector<std::uint32_t> offsets;
    for (ZipEntry& entry : layout.entries) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        Put32(out, 0x04034b50);
        Put16(out, 20);
        PutEntryFields(out, entry);
        out += entry.name;
        out += entry.bytes;
    }
    const std::uint32_t directory = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const ZipEntry& entry = layout.entries[i];
        std::uint32_t offset = entry.localOffset != 0 ? entry.localOffset : offsets[i];
        if (i < layout.localOf.size() && layout.localOf[i] >= 0) {
            offset = offsets[static_cast<std::size_t>(layout.localOf[i])];
        }
        Put32(out, 0x02014b50);
        Put16(out, 20);
        Put16(out, 20);
        PutEntryFields(out, entry);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, offset);
        out += entry.name;
    }
    const std::uint32_t directorySize = static_cast<std::uint32_t>(out.size()) - directory;
    const std::uint32_t count = layout.claimedCount != 0
                                    ? layout.claimedCount
                                    : static_cast<std::uint32_t>(layout.entries.size());
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, count);
    Put16(out, count);
    Put32(out, directorySize);
    Put32(out, directory + layout.directoryOffsetShift);
    Put16(out, 0);
    return out;
}

const std::string document = "<?xml version=\"1.0\"?><Doc>ok</Doc>";

ZipLayout OneEntry(ZipEntry entry) {
    ZipLayout layout;
    layout.entries.push_back(entry);
    return layout;
}

ZipEntry Lying(ZipEntry entry, std::uint32_t compressedSize, std::uint32_t size) {
    entry.compressedSize = compressedSize;
    entry.size = size;
    return entry;
}

struct ZipCase {
    const char* what;
    std::string bytes;
    long opened;                   // OpenZip
    std::vector<int> entryResults; // Open of the input archive for each listed entry, in order
};

std::vector<ZipCase> ZipCases() {
    ZipLayout overlapping;
    overlapping.entries = {Stored("a.xml", document), Stored("b.xml", document)};
    overlapping.localOf = {0, 0};
    ZipLayout tooMany = OneEntry(Stored("a.xml", document));
    tooMany.claimedCount = 65535;
    ZipLayout directoryElsewhere = OneEntry(Stored("a.xml", document));
    directoryElsewhere.directoryOffsetShift = 0x10000000;
    ZipEntry farAway = Stored("a.xml", document);
    farAway.localOffset = 0x7FFFFFF0;
    ZipEntry intoDirectory = Stored("a.xml", document);
    intoDirectory.localOffset = 30 + 5 + static_cast<std::uint32_t>(document.size());
    const std::string honest = BuildZip(OneEntry(Stored("a.xml", document)));

    return {
        {"honest stored entry", honest, S_OK, {1}},
        {"honest deflated entry", BuildZip(OneEntry(Deflated("a.xml", document))), S_OK, {1}},
        {"deflated entry claiming 4 GiB",
         BuildZip(OneEntry(Lying(Deflated("a.xml", document),
                                 static_cast<std::uint32_t>(document.size() + 5), 0xFFFFFFFFu))),
         S_OK,
         {0}},
        {"stored entry claiming 4 GiB",
         BuildZip(OneEntry(Lying(Stored("a.xml", document), 0xFFFFFFFEu, 0xFFFFFFFEu))),
         S_OK,
         {0}},
        {"deflated entry claiming 4 GiB of stored data",
         BuildZip(OneEntry(Lying(Deflated("a.xml", document), 0xFFFFFFF0u, 0xFFFFFFF0u))),
         S_OK,
         {0}},
        {"sizes smaller than the data",
         BuildZip(OneEntry(Lying(Stored("a.xml", document), 5, 5))),
         S_OK,
         {0}},
        // Within the file's size (144 bytes), so it is read, and the read runs out of data.
        {"sizes larger than the data",
         BuildZip(OneEntry(Lying(Stored("a.xml", document), 120, 120))),
         S_OK,
         {-1}},
        {"local header beyond the end", BuildZip(OneEntry(farAway)), S_OK, {0}},
        {"local header offset into the directory", BuildZip(OneEntry(intoDirectory)), S_OK, {0}},
        // b.xml's local header is a.xml's, which names a.xml: b.xml is refused.
        {"overlapping entries", BuildZip(overlapping), S_OK, {1, 0}},
        {"end record claiming 65535 entries", BuildZip(tooMany), E_FAIL, {}},
        {"directory offset beyond the end", BuildZip(directoryElsewhere), E_FAIL, {}},
        {"cut in the central directory", honest.substr(0, honest.size() - 30), E_FAIL, {}},
        {"end record alone", honest.substr(honest.size() - 22), E_FAIL, {}},
    };
}

TEST(ZELHostileInput, ZipArchivesGetTheirDocumentedResult) {
    ScratchFolder folder;
    for (const ZipCase& hostile : ZipCases()) {
        SCOPED_TRACE(hostile.what);
        const std::string path = folder.Path("hostile.kelvo");
        WriteBytes(path, hostile.bytes);
        ZELUnicodeString archivePath(path.c_str());
        ZELSysZipFile zip;
        ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), hostile.opened);
        if (hostile.opened != S_OK) {
            ZELLightXmlInputKelvoArchive pathForm(archivePath, ZELUnicodeString("a.xml"));
            EXPECT_EQ(pathForm.Open(), 0);
            continue;
        }
        ZELUnicodeString* names = nullptr;
        unsigned long long* sizes = nullptr;
        unsigned int count = 0;
        ASSERT_EQ(zip.ListEntries(names, sizes, count), S_OK);
        ASSERT_EQ(count, hostile.entryResults.size());
        for (unsigned int i = 0; i < count; ++i) {
            // Whatever the headers claim, an entry can yield no more than deflate makes of the
            // bytes the file holds.
            EXPECT_LE(zip.GetEntryReadLimit(i), 1032u * hostile.bytes.size());
            ZELLightXmlInputKelvoArchive zipForm(&zip, names, sizes, count, names[i]);
            EXPECT_EQ(zipForm.Open(), hostile.entryResults[i]) << names[i].ConvertToChar();
            ZELLightXmlInputKelvoArchive pathForm(archivePath, names[i]);
            EXPECT_EQ(pathForm.Open(), hostile.entryResults[i]) << names[i].ConvertToChar();
            if (hostile.entryResults[i] == 1) {
                char buffer[256];
                EXPECT_EQ(std::string(buffer, zipForm.Read(buffer, sizeof buffer)), document);
            }
        }
        delete[] names;
        delete[] sizes;
    }
}

TEST(ZELHostileInput, EntryNamesAreTakenAsTheyStand) {
    ScratchFolder folder;
    const std::string path = folder.Path("climb.kelvo");
    WriteBytes(path, BuildZip(OneEntry(Stored("../../evil.xml", document))));
    ZELUnicodeString archivePath(path.c_str());
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ZELUnicodeString name;
    ASSERT_EQ(zip.GetEntry(0, &name, nullptr, nullptr), S_OK);
    EXPECT_TRUE(name == "../../evil.xml");
    // Reading an entry never reaches the file system: nothing appears beside or above the
    // archive.
    ZELLightXmlInputKelvoArchive archive(archivePath, name);
    ASSERT_EQ(archive.Open(), 1);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"climb.kelvo"});
    EXPECT_FALSE(std::filesystem::exists(folder.Path("../evil.xml")));
}

// ---- Pixel images, base64 and binary forms --------------------------------------------------

TEST(ZELHostileInput, PixelImagesWhoseSizesOverflowAreRefused) {
    struct Case {
        const char* width;
        const char* height;
        const char* format;
        const char* pixels;
        long expected;
    };
    const Case cases[] = {
        {"1", "1", "RGB", "AQID", S_OK},
        {"65536", "65536", "RGB", "AQID", E_FAIL},
        {"2147483647", "2147483647", "RGBA", "AQID", E_FAIL},
        {"1431655766", "1", "RGB", "AQID", E_FAIL}, // 3 × width passes 32 bits
        {"-1", "-1", "RGB", "AQID", E_FAIL},
        {"4096", "4096", "L", "AQID", E_FAIL}, // 16 MiB claimed, 3 bytes given
        {"1", "1", "RGB", "AQ!D", E_FAIL},
    };
    for (const Case& hostile : cases) {
        SCOPED_TRACE(std::string(hostile.width) + " x " + hostile.height);
        ZELLightXmlElement element;
        element.SetName(ZELUnicodeString("Image"));
        element.AddAttribute(FORMAT_S, ZELUnicodeString(hostile.format));
        element.AddAttribute(WIDTH_S, ZELUnicodeString(hostile.width));
        element.AddAttribute(HEIGHT_S, ZELUnicodeString(hostile.height));
        ZELLightXmlElement pixels;
        pixels.SetName(PIXELS_S);
        pixels.SetValue(ZELUnicodeString(hostile.pixels));
        element.AddChild(pixels);
        ZELPixelImage* image = nullptr;
        EXPECT_EQ(
            ZELKelvoLightTranslatorServices::TranslateKelvoPixelImage(element.GetItf(), &image),
            hostile.expected);
        EXPECT_EQ(image != nullptr, hostile.expected == S_OK);
        if (image != nullptr) {
            image->Destroy();
        }
    }
}

TEST(ZELHostileInput, Base64WithGarbageIsRefused) {
    for (const char* garbage : {"QUJD!", "QU=D", "QUJ", "Q===", "QUJD====", "QUJDRA=", "=QUJ",
                                "QUJD\x80", "QUJD-_==", "QU JD\vQUJD", "\xC3\xA9\xC3\xA9"}) {
        SCOPED_TRACE(garbage);
        static unsigned char marker;
        unsigned char* bytes = &marker;
        unsigned int count = 7;
        EXPECT_EQ(ZELCodePage::ConvertFromBase64(garbage, bytes, count), E_INVALIDARG);
        EXPECT_EQ(bytes, nullptr);
        EXPECT_EQ(count, 0u);
    }
}

TEST(ZELHostileInput, BinaryFormsCutAnywhereAreRefused) {
    const ZELUnicodeString name("Hostile");
    const std::string text = "<?xml version=\"1.0\"?><Extension kind=\"cut\"><Item n=\"1\">one"
                             "</Item><Item n=\"2\">two &amp; more</Item></Extension>";
    unsigned char* form = nullptr;
    ASSERT_EQ(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(text.c_str(), form, name),
              S_OK);
    const std::string whole(reinterpret_cast<const char*>(form));
    delete[] form;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const std::string cut = whole.substr(0, length);
        static char marker;
        char* decoded = &marker;
        EXPECT_EQ(ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(
                      reinterpret_cast<const unsigned char*>(cut.c_str()), decoded, name),
                  E_FAIL)
            << "cut at " << length;
        EXPECT_EQ(decoded, &marker);
    }
}

} // namespace
