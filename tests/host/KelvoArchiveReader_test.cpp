// The archive reader as hosts use it: documents by entry name and resource name, and the reason
// of every failure as a value, the system's error number with it.

#include "KelvoArchiveReader.h"

#include "KelvoTestArchive.h"
#include "ZELScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Writes an archive of the given entries with the platform's zip file.
std::string ZipData(const std::string& name) {
    return std::string(ZEL_TEST_DATA_DIR) + "/zip/" + name;
}

class KelvoArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteTestArchive(Path("a.zip"), {{"doc.xml", "<a><b/></a>"},
                                         {"empty.xml", ""},
                                         {"broken.xml", "<a>\n<b>\n</a>"},
                                         {"big.xml", "<a>" + std::string(100, ' ') + "</a>"},
                                         {"loc:colon.xml", "<exact/>"},
                                         {"colon.xml", "<ruled/>"}});
        std::ofstream(Path("notzip.zip")) << "this is not a zip archive\n";
    }
    std::string Path(const std::string& name) const { return scratch_.Path(name); }

    ScratchFolder scratch_;
};

TEST_F(KelvoArchiveReaderTest, OpeningGivesTheReasonAsAValue) {
    const struct {
        std::string path;
        KelvoReason reason;
        int systemError;
    } cases[] = {
        {Path("a.zip"), KelvoReason::None, 0},
        {Path("missing.zip"), KelvoReason::SystemError, ENOENT},
        {Path("notzip.zip"), KelvoReason::NotAnArchive, 0},
        {ZipData("odd/split-part.zip"), KelvoReason::NotAnArchive, 0},
        {ZipData("odd/directory-offset-past-end.zip"), KelvoReason::NotAnArchive, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        KelvoArchiveReader archive;
        std::string error;
        EXPECT_EQ(archive.Open(c.path, error), c.reason == KelvoReason::None) << error;
        EXPECT_EQ(archive.LastReason(), c.reason) << archive.LastMessage();
        EXPECT_EQ(archive.LastSystemError(), c.systemError);
        if (c.reason != KelvoReason::None) {
            EXPECT_EQ(error.rfind(c.path + ": cannot be opened as a zip archive: ", 0), 0u)
                << error;
            EXPECT_FALSE(archive.LastMessage().empty());
        }
    }
}

// The same from a reader opened over another, sharing its directory and entry list, and its
// limit on entry sizes.
TEST_F(KelvoArchiveReaderTest, ReadingAndParsingGiveTheReasonAsAValue) {
    KelvoArchiveReader opened;
    std::string error;
    ASSERT_TRUE(opened.Open(Path("a.zip"), error)) << error;
    opened.SetMaxEntrySize(64);
    KelvoArchiveReader sharing;
    ASSERT_TRUE(sharing.OpenSharing(opened, error)) << error;
    EXPECT_EQ(sharing.Path(), Path("a.zip"));
    EXPECT_EQ(sharing.MaxEntrySize(), 64u);
    ASSERT_EQ(sharing.EntryCount(), opened.EntryCount());
    for (KelvoArchiveReader* reader : {&opened, &sharing}) {
        SCOPED_TRACE(reader == &opened ? "opened" : "sharing");
        KelvoArchiveReader& archive = *reader;
        const struct {
            const char* document;
            KelvoReason reason;
            const char* bytes; // what ReadDocument gives when it succeeds
            const char* problem;
        } cases[] = {
            {"doc.xml", KelvoReason::None, "<a><b/></a>", ""},
            {"urn:KELVO:Representation:loc:doc.xml", KelvoReason::None, "<a><b/></a>", ""},
            // An entry's own name wins over the resource-name rule; the rule still reaches the
            // entry it names.
            {"loc:colon.xml", KelvoReason::None, "<exact/>", ""},
            {"urn:loc:colon.xml", KelvoReason::None, "<ruled/>", ""},
            {"nothing.xml", KelvoReason::NoSuchEntry, nullptr, "no such document in "},
            {"empty.xml", KelvoReason::EntryEmpty, nullptr, "entry is empty (in "},
            {"big.xml", KelvoReason::EntryTooLarge, nullptr, "entry is larger than 64 bytes (in "},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.document);
            std::string bytes;
            const bool read = archive.ReadDocument(c.document, bytes, error);
            EXPECT_EQ(read, c.bytes != nullptr) << error;
            EXPECT_EQ(archive.LastReason(), c.reason);
            if (read) {
                EXPECT_EQ(bytes, c.bytes);
            } else {
                EXPECT_EQ(archive.LastProblem().rfind(c.problem, 0), 0u) << archive.LastProblem();
                EXPECT_EQ(error, std::string(c.document) + ": " + archive.LastProblem());
            }
            ZELLightXmlElement root;
            ZELLightXmlParseResult result;
            EXPECT_EQ(archive.ParseDocument(c.document, root, error, &result), read) << error;
            EXPECT_EQ(archive.LastReason(), c.reason);
        }
        ZELLightXmlElement root;
        ZELLightXmlParseResult result;
        EXPECT_FALSE(archive.ParseDocument("broken.xml", root, error, &result));
        EXPECT_EQ(archive.LastReason(), KelvoReason::NotWellFormed);
        EXPECT_EQ(error.rfind("broken.xml:3:", 0), 0u) << error;
    }

    // Nothing to share before the other reader is open.
    KelvoArchiveReader closed;
    KelvoArchiveReader overClosed;
    EXPECT_FALSE(overClosed.OpenSharing(closed, error));
    EXPECT_EQ(overClosed.LastMessage(), "no archive is open for reading");
}

// A reader parses each document from a buffer of its own that it keeps for the next one (up to
// a size): a shorter document after a longer one, or one after a document too large to keep,
// is parsed from its own bytes alone.
TEST_F(KelvoArchiveReaderTest, EachDocumentIsParsedFromItsOwnBytesWhateverCameBefore) {
    const std::string large(3u << 19, 'x'); // above what a reader keeps
    WriteTestArchive(Path("sizes.zip"), {{"long.xml", "<long>" + std::string(300, 'y') + "</long>"},
                                         {"short.xml", "<s>z</s>"},
                                         {"large.xml", "<large>" + large + "</large>"}});
    KelvoArchiveReader archive;
    std::string error;
    ASSERT_TRUE(archive.Open(Path("sizes.zip"), error)) << error;
    const struct {
        const char* document;
        const char* name;
        std::string value;
    } cases[] = {{"long.xml", "long", std::string(300, 'y')},
                 {"short.xml", "s", "z"},
                 {"large.xml", "large", large},
                 {"short.xml", "s", "z"},
                 {"long.xml", "long", std::string(300, 'y')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        ZELLightXmlElement root;
        ASSERT_TRUE(archive.ParseDocument(c.document, root, error)) << error;
        EXPECT_STREQ(root.GetItf()->GetName().ConvertToChar(), c.name);
        EXPECT_EQ(std::string(root.GetItf()->GetValue().ConvertToChar()), c.value);
    }
}

// A stored entry is read as it is, whatever its size and the limit on documents, by a reader
// opened or sharing; one that cannot be read says why, as ReadDocument would.
TEST_F(KelvoArchiveReaderTest, StoredEntriesAreReadWholeWhateverTheirSize) {
    KelvoArchiveReader opened;
    std::string error;
    ASSERT_TRUE(opened.Open(Path("a.zip"), error)) << error;
    opened.SetMaxEntrySize(64);
    KelvoArchiveReader sharing;
    ASSERT_TRUE(sharing.OpenSharing(opened, error)) << error;
    for (KelvoArchiveReader* archive : {&opened, &sharing}) {
        SCOPED_TRACE(archive == &opened ? "opened" : "sharing");
        const std::pair<const char*, std::string> cases[] = {
            {"doc.xml", "<a><b/></a>"},
            {"empty.xml", ""},
            {"big.xml", "<a>" + std::string(100, ' ') + "</a>"},
        };
        for (const auto& [name, expected] : cases) {
            SCOPED_TRACE(name);
            unsigned int index = 0;
            ASSERT_TRUE(archive->FindEntry(ZELUnicodeString(name), index));
            std::string bytes = "left over";
            EXPECT_TRUE(archive->ReadStoredEntry(index, bytes, error)) << error;
            EXPECT_EQ(bytes, expected);
            EXPECT_EQ(archive->LastReason(), KelvoReason::None);
        }
    }
    KelvoArchiveReader odd;
    ASSERT_TRUE(odd.Open(ZipData("odd/local-name-differs.zip"), error)) << error;
    unsigned int index = 0;
    ASSERT_TRUE(odd.FindEntry(ZELUnicodeString("Product.kelvo"), index));
    std::string bytes;
    EXPECT_FALSE(odd.ReadStoredEntry(index, bytes, error));
    EXPECT_EQ(odd.LastReason(), KelvoReason::Damaged);
    EXPECT_EQ(error, "cannot be opened: " + odd.LastMessage());
    EXPECT_TRUE(bytes.empty());
}

// An entry whose local header names another entry is refused, not read as another tool would
// read something else.
TEST_F(KelvoArchiveReaderTest, AnEntryWhoseLocalHeaderDisagreesIsDamaged) {
    KelvoArchiveReader archive;
    std::string error;
    ASSERT_TRUE(archive.Open(ZipData("odd/local-name-differs.zip"), error)) << error;
    std::string bytes;
    EXPECT_FALSE(archive.ReadDocument("Product.kelvo", bytes, error));
    EXPECT_EQ(archive.LastReason(), KelvoReason::Damaged) << archive.LastMessage();
    EXPECT_NE(error.find("\"Other.kelvo\""), std::string::npos) << error;
    EXPECT_TRUE(archive.ReadDocument("Manifest.xml", bytes, error)) << error;
}

} // namespace
