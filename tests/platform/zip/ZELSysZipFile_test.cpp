/*
 * Exercises reading, writing and appending of zip archives, using files in a scratch folder,
 * copies in memory, stored fixtures and bytes built or patched by hand. Most tests write documents
 * through open, add and close calls, reopen the result and compare entry bytes, header fields or
 * the error reported. Entries need an open archive, and bytes need an open entry; a new archive
 * takes the place of the old file only at Close. The generated contents are fixed for a given
 * size, so a failure repeats with the same bytes.
 */
#include "ZELKelvoArchiveTestFiles.h"
#include "ZELTestProcess.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace zel_archive_test;

namespace {

// Compressible text of the given size.
std::string Text(std::size_t size) {
    std::string text;
    // The ids jump about (0, 919, 838, ...) because 7919 is taken modulo 1000, so the lines are
    // alike but not equal. The loop runs until the text is long enough, and the resize after it
    // cuts the last line wherever the size falls, even inside a tag. A size of 0 gives an empty
    // string.
    for (unsigned int i = 0; text.size() < size; ++i) {
        text += "<Instance id=\"" + std::to_string(i * 7919 % 1000) + "\"/>\n";
    }
    text.resize(size);
    return text;
}

// Bytes deflate cannot shrink.
std::string Noise(std::size_t size) {
    std::string bytes(size, '\0');
    // The fixed seed makes each call start the same sequence, so a shorter result is the beginning
    // of a longer one.
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        // The arithmetic is unsigned and wraps at 32 bits by design. The top byte is taken because
        // the low bits of such a generator repeat after short periods, which deflate could shrink.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// One list of these is used both to write an archive and to check what is read back, so its order
// is also the entry order a test may expect. The name is held as UTF-8 bytes.
struct Document {
    std::string name;
    std::string bytes;
};

// Writes the documents as entries of a new archive at path, each in pieces of at most piece
// bytes. Fails the test when a call fails.
void WriteArchive(const std::string& path, const std::vector<Document>& documents, int level,
                  std::size_t piece = 1 << 16, unsigned long time = 0) {
    ZELSysZipFile zip;
    ZELUnicodeString archivePath(path.c_str());
    // A failed ASSERT returns from this helper alone and the calling test runs on, so the failure
    // is reported here first and may be followed by others in the caller.
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    for (const Document& document : documents) {
        ZELUnicodeString name(document.name.c_str());
        ASSERT_EQ(zip.OpenFileInZip(&name, level, time), S_OK) << document.name;
        // With a piece of 4000, 70000 bytes go in as 17 full pieces and one of 2000. An empty
        // document makes no call at all here, so its entry comes from the open and the close
        // alone.
        for (std::size_t at = 0; at < document.bytes.size(); at += piece) {
            const std::size_t size = std::min(piece, document.bytes.size() - at);
            ASSERT_EQ(zip.AddBufferInZip(document.bytes.data() + at, size), S_OK);
        }
        ASSERT_EQ(zip.CloseFileInZip(), S_OK);
    }
    ASSERT_EQ(zip.Close(), S_OK);
}

// The bytes of the entry named name, read in one call; empty when it cannot be read.
std::string ReadEntry(ZELSysZipFile& zip, const std::string& name, std::size_t expected) {
    ZELUnicodeString entryName(name.c_str());
    if (zip.OpenFileInZip(&entryName, 0, 0) != S_OK) {
        return std::string();
    }
    // The 16 spare bytes let an entry that is longer than expected come back longer, so the
    // caller's comparison fails instead of matching a cut copy. They also give a real buffer when
    // 0 bytes are expected.
    std::string bytes(expected + 16, '\0');
    std::size_t count = 0;
    const long read = zip.ReadBufferInZip(&bytes[0], bytes.size(), &count);
    // The entry is closed even after a failed read, so the same zip file can be asked for the next
    // entry. A failed close counts as a failed read in the result below.
    const long closed = zip.CloseFileInZip();
    bytes.resize(count);
    return read == S_OK && closed == S_OK ? bytes : std::string();
}

// Opens the archive at path, whose bytes are bytes, from its file and in memory, and expects
// each to hold the documents and read them back whole.
void ExpectDocumentsFromFileAndMemory(const std::string& path, const std::string& bytes,
                                      const std::vector<Document>& documents) {
    ZELUnicodeString zipPath(path.c_str());
    ZELSysZipFile file;
    ZELSysZipFile memory;
    ASSERT_EQ(file.OpenZip(&zipPath, ZELSysZipRead), S_OK) << file.GetLastErrorMessage();
    ASSERT_EQ(memory.OpenZipInMemory(bytes.data(), bytes.size()), S_OK);
    // Both readers go through the same checks. A wrong entry count ends the helper, while a wrong
    // content is only noted, so the other entries and the second reader are still compared.
    for (ZELSysZipFile* zip : {&file, &memory}) {
        ASSERT_EQ(zip->GetEntryCount(), documents.size());
        for (const Document& document : documents) {
            EXPECT_EQ(ReadEntry(*zip, document.name, document.bytes.size()), document.bytes);
        }
    }
}

// Gives each test its own scratch folder object and the path of one archive in it, both as a
// string for the file helpers and in the form OpenZip takes.
class ZipFileTest : public ::testing::Test {
protected:
    // The order of these three members matters: they are initialised as declared, the archive path
    // is made from the folder and archivePath from the archive string.
    ScratchFolder folder;
    std::string archive = folder.Path("archive.zip");
    ZELUnicodeString archivePath{archive.c_str()};
};

} // namespace

TEST_F(ZipFileTest, EntriesReadBackAtEveryLevel) {
    // The writer hands the file a MiB of the archive at a time: entries ending before, across and
    // beyond such a run.
    const std::vector<Document> documents = {
        {"Manifest.xml", Text(200000)},       {"empty.xml", ""},
        {"noise.bin", Noise(70000)},          {"across.bin", Noise(900000)},
        {"beyond.bin", Noise((1 << 20) + 5)}, {"last.xml", Text(300)}};
    // Each round writes over the archive of the round before, so the previous reader has to be
    // closed by the end of the loop body.
    for (int level : {-1, 0, 1, 5, 9}) {
        SCOPED_TRACE(level);
        WriteArchive(archive, documents, level, 4000);
        ZELSysZipFile zip;
        ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
        ASSERT_EQ(zip.GetEntryCount(), documents.size());
        for (unsigned int i = 0; i < documents.size(); ++i) {
            ZELUnicodeString name;
            unsigned long long size = 0;
            unsigned long long compressed = 0;
            ASSERT_EQ(zip.GetEntry(i, &name, &size, &compressed), S_OK);
            EXPECT_EQ(std::string(name.ConvertToChar()), documents[i].name);
            EXPECT_EQ(size, documents[i].bytes.size());
            EXPECT_EQ(ReadEntry(zip, documents[i].name, size), documents[i].bytes);
        }
        const std::string bytes = ReadBytes(archive);
        for (const Document& document : documents) {
            // The central header has a two-byte field more than the local one before the shared
            // fields, hence the + 2. Equal values show that the local header holds the real CRC
            // and sizes and does not leave them to be found elsewhere.
            const EntryHeaders headers = FindEntryHeaders(bytes, document.name);
            ASSERT_NE(headers.central, std::string::npos) << document.name;
            for (HeaderField field : {Crc, CompressedSize, Size}) {
                EXPECT_EQ(Get32(bytes, headers.local + field),
                          Get32(bytes, headers.central + field + 2))
                    << document.name << " field " << field;
            }
        }
        unsigned long long size = 0;
        unsigned long long compressed = 0;
        // Entry 0 is the 200000 bytes of text. Stored, it takes 200000 bytes and may give no more
        // than that; deflated, it must take fewer than 50000. The read limit is then 1032 times
        // the compressed size, as deflate cannot expand its input further than that.
        ASSERT_EQ(zip.GetEntry(0, nullptr, &size, &compressed), S_OK);
        if (level == 0) {
            EXPECT_EQ(compressed, size);
            EXPECT_EQ(zip.GetEntryReadLimit(0), compressed);
        } else {
            EXPECT_LT(compressed, size / 4);
            EXPECT_EQ(zip.GetEntryReadLimit(0), compressed * 1032);
        }
        EXPECT_EQ(zip.Close(), S_OK);
    }
}

TEST_F(ZipFileTest, ReadsInPiecesAndStopsAtTheEnd) {
    const std::string bytes = Text(1000);
    WriteArchive(archive, {{"a.xml", bytes}}, 6);
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ZELUnicodeString name("a.xml");
    ASSERT_EQ(zip.OpenFileInZip(&name, 0, 0), S_OK);
    std::string got(700, '\0');
    // Starting from 99 shows that the call sets the count itself.
    std::size_t count = 99;
    ASSERT_EQ(zip.ReadBufferInZip(&got[0], 700, &count), S_OK);
    EXPECT_EQ(count, 700u);
    // The second read asks for 700 bytes again but only 300 of the 1000 are left, so it succeeds
    // with a short count and overwrites just the start of the buffer. Reading at the end is no
    // error either: the third call returns S_OK with a count of 0.
    ASSERT_EQ(zip.ReadBufferInZip(&got[0], 700, &count), S_OK);
    EXPECT_EQ(count, 300u);
    EXPECT_EQ(got.substr(0, 300), bytes.substr(700));
    ASSERT_EQ(zip.ReadBufferInZip(&got[0], 700, &count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(zip.CloseFileInZip(), S_OK);
}

// The reader holds a few hundred KiB of the file at a time: a directory and entries that span
// many such runs, read back out of their order, every entry the same as the file form's twin in
// memory.
TEST_F(ZipFileTest, ManyEntriesReadBackInAnyOrder) {
    std::vector<Document> documents;
    // Twelve entries (7, 507, ... 5507) are noise of just over 300000 bytes, which deflate cannot
    // shrink, and the rest are texts of 40 to 136 bytes. Large and small entries thus lie mixed
    // through the file.
    for (int i = 0; i < 6000; ++i) {
        documents.push_back({"dir/entry-" + std::to_string(i) + ".xml",
                             i % 500 == 7 ? Noise(300000 + i) : Text(40 + i % 97)});
    }
    WriteArchive(archive, documents, 5);
    const std::string bytes = ReadBytes(archive);
    ZELSysZipFile file;
    ZELSysZipFile memory;
    ASSERT_EQ(file.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ASSERT_EQ(memory.OpenZipInMemory(bytes.data(), bytes.size()), S_OK);
    ASSERT_EQ(file.GetEntryCount(), documents.size());
    for (std::size_t step = 0; step < documents.size(); ++step) {
        // 4001 and 6000 have no common factor, so the steps visit each entry exactly once, in the
        // order 0, 4001, 2002, 3 and so on. Neighbouring steps are far apart in the file, which
        // forces the reader to move back and forth.
        const Document& document = documents[(step * 4001) % documents.size()];
        ASSERT_EQ(ReadEntry(file, document.name, document.bytes.size()), document.bytes)
            << document.name;
        ASSERT_EQ(ReadEntry(memory, document.name, document.bytes.size()), document.bytes);
    }
}

// The end record is found from the end of the file back, over comments of every length near
// the most there can be, in an archive larger than what the reader holds at once: a search of
// the last 65535 bytes would miss the record behind a comment of more than 65513 bytes.
TEST_F(ZipFileTest, ReadsArchivesWithTheLongestComments) {
    const std::vector<Document> documents = {{"noise.bin", Noise(400000)}, {"a.xml", Text(5000)}};
    WriteArchive(archive, documents, 0);
    const std::string written = ReadBytes(archive);
    // An end record without a comment is 22 bytes long, so it starts here. The signature check
    // below confirms that the writer added no comment.
    const std::size_t end = written.size() - 22;
    ASSERT_EQ(written.compare(end, 4, "PK\x05\x06"), 0);
    // The sizes lie on both sides of the edge: with a comment of 65513 bytes the record starts
    // 65535 bytes before the end of the file, with 65514 it starts one byte further back. 65535 is
    // the largest length the field can hold.
    for (std::size_t comment : {std::size_t{65512}, std::size_t{65513}, std::size_t{65514},
                                std::size_t{65534}, std::size_t{65535}}) {
        SCOPED_TRACE(comment);
        std::string bytes = written;
        // The comment length is the last field of the record, two bytes with the low one first:
        // 65513 is 0xFFE9 and becomes E9 FF. It must match the bytes added below, or the record
        // would not end where the file does.
        bytes[end + 20] = static_cast<char>(comment & 0xFF);
        bytes[end + 21] = static_cast<char>(comment >> 8);
        bytes += std::string(comment, 'c');
        WriteBytes(archive, bytes);
        ExpectDocumentsFromFileAndMemory(archive, bytes, documents);
    }
}

TEST_F(ZipFileTest, ListsEntriesAndFindsThemByName) {
    // The names are out of alphabetical order, so the list below shows that entries come in the
    // order they were written and not sorted.
    WriteArchive(archive, {{"b", "22"}, {"a", "1"}, {"dir/c", "333"}}, 5);
    ZELSysZipFile zip;
    ZELUnicodeString* names = nullptr;
    unsigned long long* sizes = nullptr;
    unsigned int count = 7;
    // Without an open archive the call fails and leaves the count as it was, here 7.
    EXPECT_EQ(zip.ListEntries(names, sizes, count), E_FAIL);
    EXPECT_EQ(count, 7u);
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ASSERT_EQ(zip.ListEntries(names, sizes, count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_TRUE(names[0] == "b" && names[1] == "a" && names[2] == "dir/c");
    // One sum checks three sizes and their places, since each is a single digit: 2 + 1 * 10 + 3 *
    // 100 = 312. Swapped sizes would give another number.
    EXPECT_EQ(sizes[0] + sizes[1] * 10 + sizes[2] * 100, 312u);
    // ListEntries hands over both arrays, and the caller frees them with delete[].
    delete[] names;
    delete[] sizes;

    unsigned int index = 99;
    EXPECT_EQ(zip.FindEntry(ZELUnicodeString("dir/c"), &index), S_OK);
    EXPECT_EQ(index, 2u);
    // Names are matched whole: "c" does not find "dir/c". A name not found is S_FALSE, not an
    // error code, and the index keeps its last value, so a caller has to look at the result before
    // using it.
    EXPECT_EQ(zip.FindEntry(ZELUnicodeString("c"), &index), S_FALSE);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(zip.GetEntry(3, nullptr, nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(zip.GetEntryReadLimit(3), 0u);
}

TEST_F(ZipFileTest, RefusesBadArgumentsAndCallsOutOfOrder) {
    ZELSysZipFile zip;
    ZELUnicodeString empty;
    ZELUnicodeString name("a.xml");
    char byte = 'x';
    std::size_t count = 0;
    // Neither a refused open nor a call without an archive changes the state: the object still has
    // no entries and can be opened normally below.
    EXPECT_EQ(zip.OpenZip(nullptr, ZELSysZipCreate), E_INVALIDARG);
    EXPECT_EQ(zip.OpenZip(&empty, ZELSysZipCreate), E_INVALIDARG);
    EXPECT_EQ(zip.OpenZip(&archivePath, static_cast<ZELSysZipOpenMode>(0)), E_INVALIDARG);
    EXPECT_EQ(zip.OpenFileInZip(&name, 5, 0), E_FAIL);
    EXPECT_EQ(zip.AddBufferInZip(&byte, 1), E_FAIL);
    EXPECT_EQ(zip.CloseFileInZip(), E_FAIL);
    EXPECT_EQ(zip.Close(), E_FAIL);
    EXPECT_EQ(zip.GetEntryCount(), 0u);

    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    EXPECT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), E_FAIL);
    EXPECT_EQ(zip.AddBufferInZip(&byte, 1), E_FAIL); // no entry open
    // The length is passed because a plain C string would end at the zero. Each of the three names
    // breaks another rule: a zero inside, a byte that starts a UTF-8 sequence with nothing after
    // it, and 65536 bytes where the header's 16-bit length field ends at 65535.
    ZELUnicodeString withZero("a\0b", 3);
    ZELUnicodeString notUtf8("caf\xE9");
    ZELUnicodeString tooLong(std::string(65536, 'n').c_str());
    const struct {
        ZELUnicodeString* name;
        int level;
    } refused[] = {{nullptr, 5},   {&name, 10},   {&name, -2},
                   {&withZero, 5}, {&notUtf8, 5}, {&tooLong, 5}};
    // The level is checked on both sides of its range: 10 is one too high, -2 one too low, and -1
    // is a level other tests use. After these refusals the archive is still open and takes a good
    // name.
    for (const auto& bad : refused) {
        EXPECT_EQ(zip.OpenFileInZip(bad.name, bad.level, 0), E_INVALIDARG) << bad.level;
    }
    ASSERT_EQ(zip.OpenFileInZip(&name, 5, 0), S_OK);
    EXPECT_EQ(zip.AddBufferInZip(nullptr, 1), E_INVALIDARG);
    // The pointer is good but the size is the largest a size_t can hold, so the call has to refuse
    // it before it touches the buffer. The entry stays open and can still be closed.
    EXPECT_EQ(zip.AddBufferInZip(&byte, static_cast<std::size_t>(-1)), E_INVALIDARG);
    EXPECT_EQ(zip.ReadBufferInZip(&byte, 1, &count), E_FAIL);
    EXPECT_EQ(zip.CloseFileInZip(), S_OK);
    EXPECT_EQ(zip.OpenFileInZip(&name, 5, 0), E_INVALIDARG); // the archive has it already
    EXPECT_EQ(zip.Close(), S_OK);

    ZELUnicodeString missing(folder.Path("missing.zip").c_str());
    ZELUnicodeString inMissingFolder(folder.Path("no/such/folder.zip").c_str());
    // This file exists but is no archive. Opening it for append must fail without changing it,
    // which is checked by reading its text again after the calls.
    WriteBytes(folder.Path("text.zip"), "not a zip archive at all");
    ZELUnicodeString notZip(folder.Path("text.zip").c_str());
    // The same object is used for a row of failing opens and then opens the real archive, so a
    // failed open must leave it closed.
    EXPECT_EQ(zip.OpenZip(&missing, ZELSysZipRead), E_FAIL);
    EXPECT_EQ(zip.OpenZip(&missing, ZELSysZipAppend), E_FAIL);
    EXPECT_EQ(zip.OpenZip(&inMissingFolder, ZELSysZipCreate), E_FAIL);
    EXPECT_EQ(zip.OpenZip(&notZip, ZELSysZipRead), E_FAIL);
    EXPECT_EQ(zip.OpenZip(&notZip, ZELSysZipAppend), E_FAIL);
    EXPECT_EQ(ReadBytes(folder.Path("text.zip")), "not a zip archive at all");

    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ZELUnicodeString other("b.xml");
    EXPECT_EQ(zip.OpenFileInZip(&other, 0, 0), E_FAIL);
    EXPECT_EQ(zip.ReadBufferInZip(&byte, 1, &count), E_FAIL); // no entry open
    EXPECT_EQ(zip.AddBufferInZip(&byte, 1), E_FAIL);
    ASSERT_EQ(zip.OpenFileInZip(&name, 0, 0), S_OK);
    EXPECT_EQ(zip.ReadBufferInZip(nullptr, 1, &count), E_INVALIDARG);
}

TEST_F(ZipFileTest, WritingReplacesThePreviousFileOnlyAtClose) {
    WriteBytes(archive, "previous");
    // Made on the heap so that the test chooses when the destructor runs; further down it is run
    // with an archive still being written.
    auto* zip = new ZELSysZipFile;
    ASSERT_EQ(zip->OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    ZELUnicodeString name("a.xml");
    ASSERT_EQ(zip->OpenFileInZip(&name, 5, 0), S_OK);
    ASSERT_EQ(zip->AddBufferInZip("new", 3), S_OK);
    // The bytes of the new archive are not visible under its own path until Close has succeeded,
    // so a reader of that path finds the whole old file until then.
    EXPECT_EQ(ReadBytes(archive), "previous");
    EXPECT_EQ(folder.Files().size(), 2u); // the temporary file is beside the archive
    ASSERT_EQ(zip->Close(), S_OK);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"archive.zip"});
    ASSERT_EQ(zip->OpenZip(&archivePath, ZELSysZipRead), S_OK);
    EXPECT_EQ(ReadEntry(*zip, "a.xml", 3), "new");
    delete zip;

    // Dropped without Close: the previous file stays, and nothing else.
    zip = new ZELSysZipFile;
    const std::string before = ReadBytes(archive);
    ASSERT_EQ(zip->OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    ASSERT_EQ(zip->OpenFileInZip(&name, 5, 0), S_OK);
    ASSERT_EQ(zip->AddBufferInZip("lost", 4), S_OK);
    // Destroying the object with an entry open gives up the new archive: the temporary file is
    // removed and the earlier one is not replaced.
    delete zip;
    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"archive.zip"});
}

TEST_F(ZipFileTest, FailedWriteKeepsThePreviousFile) {
    WriteBytes(archive, "previous");
    // Writes beyond 64 KiB fail (EFBIG) while the limit is lowered.
    long added = E_FAIL;
    // Both results start as the opposite of what is expected at the end. If the archive or the
    // entry could not be opened, the block below is skipped and the test fails instead of passing
    // unnoticed.
    long closed = S_OK;
    std::string reason;
    {
        const ZELFileSizeLimit limit(1 << 16);
        if (!limit.Active()) {
            GTEST_SKIP() << "no limit on the size of written files to make writes fail (Windows "
                            "has none)";
        }
        ZELSysZipFile zip;
        ZELUnicodeString name("noise.bin");
        // Level 0 stores the noise as it is, so 1 MiB has to reach the file, well past the limit
        // of 64 KiB.
        if (zip.OpenZip(&archivePath, ZELSysZipCreate) == S_OK &&
            zip.OpenFileInZip(&name, 0, 0) == S_OK) {
            const std::string noise = Noise(1 << 20);
            added = zip.AddBufferInZip(noise.data(), noise.size());
            // Close also ends the entry that is still open, so the entry's bytes go to the file
            // here. The message is copied into a string that outlives the zip file, which is gone
            // when the checks run.
            closed = zip.Close();
            reason = zip.GetLastErrorMessage();
        }
    }
    // The entry is gathered in memory: the file fails when it is stored, at Close.
    EXPECT_EQ(added, S_OK);
    EXPECT_EQ(closed, E_FAIL);
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_EQ(ReadBytes(archive), "previous");
    EXPECT_EQ(folder.Files(), std::vector<std::string>{"archive.zip"});
}

TEST_F(ZipFileTest, AppendKeepsTheEntriesThere) {
    WriteArchive(archive, {{"first.xml", Text(3000)}}, 9);
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipAppend), S_OK);
    ZELUnicodeString first("first.xml");
    ZELUnicodeString second("second.xml");
    // The check for duplicate names covers the entries already in the archive, not just those
    // added since it was opened. The refusal does not stop the append.
    EXPECT_EQ(zip.OpenFileInZip(&first, 5, 0), E_INVALIDARG);
    ASSERT_EQ(zip.OpenFileInZip(&second, 0, 0), S_OK);
    ASSERT_EQ(zip.AddBufferInZip("appended", 8), S_OK);
    ASSERT_EQ(zip.Close(), S_OK);

    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ASSERT_EQ(zip.GetEntryCount(), 2u);
    EXPECT_EQ(ReadEntry(zip, "first.xml", 3000), Text(3000));
    EXPECT_EQ(ReadEntry(zip, "second.xml", 8), "appended");
}

TEST_F(ZipFileTest, NamesAreUtf8AndFlaggedOnlyWhenNotAscii) {
    // The literal is in two parts because a hex escape takes in every hex digit that follows: \xA8
    // and "ce" written together would be read as one number.
    const std::string accented = "Pi\xC3\xA8"
                                 "ce/\xE2\x82\xAC.3DRep"; // Pièce/€.3DRep
    // 2021-03-04 05:06:08 local time.
    std::tm local = {};
    // Years count from 1900 and months from 0, so 121 and 2 mean March 2021. With tm_isdst at -1,
    // mktime works out daylight saving itself, and the result comes back as the same local time in
    // any time zone.
    local.tm_year = 121;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 8;
    local.tm_isdst = -1;
    const auto time = static_cast<unsigned long>(std::mktime(&local));
    WriteArchive(archive, {{"plain.xml", "a"}, {accented, "b"}}, 5, 1, time);

    const std::string bytes = ReadBytes(archive);
    const EntryHeaders plain = FindEntryHeaders(bytes, "plain.xml");
    const EntryHeaders utf8 = FindEntryHeaders(bytes, accented);
    ASSERT_NE(plain.central, std::string::npos);
    ASSERT_NE(utf8.central, std::string::npos);
    // Bit 11 of the flags (0x800) marks a name as UTF-8. The flags are at offset 8 in the central
    // header and 6 in the local one, and both headers must carry the bit.
    EXPECT_EQ(Get16(bytes, plain.central + 8) & 0x800, 0u);
    EXPECT_EQ(Get16(bytes, utf8.central + 8) & 0x800, 0x800u);
    EXPECT_EQ(Get16(bytes, utf8.local + 6) & 0x800, 0x800u);
    // DOS time and date of the central header: 05:06:08 on 2021-03-04.
    EXPECT_EQ(Get16(bytes, plain.central + 12), (5u << 11) | (6u << 5) | 4u);
    // DOS dates count years from 1980, so 2021 is 41, and months from 1. DOS times count in steps
    // of two seconds, which is why 8 seconds is a 4 above; an odd second could not be kept.
    EXPECT_EQ(Get16(bytes, plain.central + 14), (41u << 9) | (3u << 5) | 4u);

    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    unsigned int index = 0;
    EXPECT_EQ(zip.FindEntry(ZELUnicodeString(accented.c_str()), &index), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(ReadEntry(zip, accented, 1), "b");
}

TEST_F(ZipFileTest, NameWithoutTheUtf8FlagIsCodePage437) {
    // The fixture's only entry is named "caf\x82.txt" without the flag: "café.txt".
    ZELUnicodeString fixture(DataPath("cp437-name.zip").c_str());
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&fixture, ZELSysZipRead), S_OK);
    ZELUnicodeString name;
    ASSERT_EQ(zip.GetEntry(0, &name, nullptr, nullptr), S_OK);
    // Byte 0x82 is é in code page 437 and becomes the two bytes C3 A9 in UTF-8. The entry is then
    // looked up by the converted name, not by the bytes in the file.
    EXPECT_STREQ(name.ConvertToChar(), "caf\xC3\xA9.txt");
    EXPECT_EQ(ReadEntry(zip, "caf\xC3\xA9.txt", 18), "code page 437 name");
}

TEST_F(ZipFileTest, ValuesDeferredToTheZip64RecordAreRead) {
    // Both entries record their size as 0xFFFFFFFF and give it in the central Zip64 extra field,
    // as entries of 4 GiB and more do; the stored one defers its compressed size too, the
    // deflated one the offset of its local header (as an entry starting beyond 4 GiB does).
    ZELUnicodeString fixture(DataPath("zip64-deferred-sizes.zip").c_str());
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&fixture, ZELSysZipRead), S_OK);
    unsigned long long size = 0;
    unsigned long long compressed = 0;
    ASSERT_EQ(zip.GetEntry(0, nullptr, &size, &compressed), S_OK);
    // A reader that took the 32-bit field as it stands would report 4294967295 here. The 11 bytes
    // are the length of the text checked below.
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(compressed, 11u);
    EXPECT_EQ(ReadEntry(zip, "stored.txt", 11), "hello zip64");
    ASSERT_EQ(zip.GetEntry(1, nullptr, &size, &compressed), S_OK);
    // 600 is 40 times the 15 bytes of the repeated text. Reading the entry also needs its deferred
    // header offset, so the comparison below fails if only the sizes are taken from the extra
    // field.
    EXPECT_EQ(size, 600u);
    EXPECT_EQ(compressed, 24u);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        expected += "deflated zip64 ";
    }
    EXPECT_EQ(ReadEntry(zip, "deflated.txt", 600), expected);
}

TEST_F(ZipFileTest, ReadsTheZip64ArchivesOfAnotherWriter) {
    // Each holds a 36-byte deflated README whose directory record defers its sizes to its Zip64
    // field while its local header holds them plainly, and a Zip64 end record.
    for (const char* fixture : {"zip64.zip", "zip64-2.zip"}) {
        SCOPED_TRACE(fixture);
        ZELUnicodeString path(DataPath(fixture).c_str());
        ZELSysZipFile zip;
        ASSERT_EQ(zip.OpenZip(&path, ZELSysZipRead), S_OK) << zip.GetLastErrorMessage();
        unsigned long long size = 0;
        ASSERT_EQ(zip.GetEntry(0, nullptr, &size, nullptr), S_OK);
        EXPECT_EQ(size, 36u);
        EXPECT_EQ(ReadEntry(zip, "README", 36), "This small file is in ZIP64 format.\n");
    }
}

TEST_F(ZipFileTest, EntriesTakeTheZip64FormOnlyWhenTheirSizesNeedIt) {
    WriteArchive(archive, {{"small.xml", Text(5000)}, {"stored.bin", Noise(300)}}, 6);
    const std::string bytes = ReadBytes(archive);
    for (const char* name : {"small.xml", "stored.bin"}) {
        SCOPED_TRACE(name);
        // The two headers put the same fields at different offsets: the length of the extra field
        // is at 28 in the local header and at 30 in the central one.
        const EntryHeaders headers = FindEntryHeaders(bytes, name);
        ASSERT_NE(headers.local, std::string::npos);
        ASSERT_NE(headers.central, std::string::npos);
        // No extra field at all, so no Zip64 field with sizes of 0 beside the real ones.
        EXPECT_EQ(Get16(bytes, headers.local + 28), 0u);
        EXPECT_EQ(Get16(bytes, headers.central + 30), 0u);
        EXPECT_NE(Get32(bytes, headers.local + CompressedSize), 0u);
        EXPECT_EQ(Get32(bytes, headers.local + Size), Get32(bytes, headers.central + Size + 2));
    }
}

TEST_F(ZipFileTest, AnArchiveWithNoEntryIsEmpty) {
    // The 22-byte end record alone, as other writers make it, and one this zip file made.
    ZELSysZipFile written;
    ASSERT_EQ(written.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    ASSERT_EQ(written.Close(), S_OK);
    for (const std::string& path : {DataPath("empty.zip"), archive}) {
        SCOPED_TRACE(path);
        ZELUnicodeString zipPath(path.c_str());
        ZELSysZipFile zip;
        ASSERT_EQ(zip.OpenZip(&zipPath, ZELSysZipRead), S_OK) << zip.GetLastErrorMessage();
        EXPECT_EQ(zip.GetEntryCount(), 0u);
        ZELUnicodeString name("a.xml");
        // The message tells an open archive that lacks the entry from an archive that did not
        // open, as both give E_FAIL for this call.
        EXPECT_EQ(zip.OpenFileInZip(&name, 0, 0), E_FAIL);
        EXPECT_STREQ(zip.GetLastErrorMessage(), "no such entry");
    }
    // Entries can be appended to it.
    WriteBytes(archive, ReadBytes(DataPath("empty.zip")));
    {
        ZELSysZipFile zip;
        ZELUnicodeString name("a.xml");
        ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipAppend), S_OK) << zip.GetLastErrorMessage();
        ASSERT_EQ(zip.OpenFileInZip(&name, 6, 0), S_OK);
        ASSERT_EQ(zip.AddBufferInZip("<a/>", 4), S_OK);
        ASSERT_EQ(zip.Close(), S_OK);
    }
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    EXPECT_EQ(ReadEntry(zip, "a.xml", 4), "<a/>");
}

namespace {

// An archive of count empty stored entries "e0", "e1" ... whose end record gives recorded as
// its entry count, built byte by byte as a writer without Zip64 makes it.
std::string EmptyEntriesArchive(unsigned int count, unsigned int recorded) {
    // Writes the lowest bytes of a value, low byte first, as zip headers need: 65535 in two bytes
    // is FF FF and 0x21 is 21 00. Higher bits are dropped without notice, so a value must fit the
    // width given.
    const auto little = [](std::uint32_t value, int bytes) {
        std::string text;
        for (int i = 0; i < bytes; ++i) {
            text += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return text;
    };
    std::string locals;
    std::string central;
    for (unsigned int i = 0; i < count; ++i) {
        const std::string name = "e" + std::to_string(i);
        // version 20, no flags, stored, a DOS date, CRC and sizes 0, the name, no extra field
        const std::string common = little(20, 2) + little(0, 2) + little(0, 2) + little(0, 2) +
                                   little(0x21, 2) + little(0, 4) + little(0, 4) + little(0, 4) +
                                   little(static_cast<std::uint32_t>(name.size()), 2) +
                                   little(0, 2);
        // This must come before the local header is added, because the size of locals at this
        // moment is the offset of the entry's own local header. For "e0" it is 0; a local header
        // of 30 bytes and a name of 2 then put "e1" at 32.
        central += "PK\x01\x02" + little(20, 2) + common + little(0, 2) + little(0, 2) +
                   little(0, 2) + little(0, 4) +
                   little(static_cast<std::uint32_t>(locals.size()), 4) + name;
        locals += "PK\x03\x04" + common + name;
    }
    // The end record gives the entry count twice, for this disk and for the whole archive, then
    // the size of the directory and its offset, which is the size of all local parts as nothing
    // comes before them. For 10 entries these are 480 and 320.
    return locals + central + "PK\x05\x06" + little(0, 2) + little(0, 2) + little(recorded, 2) +
           little(recorded, 2) + little(static_cast<std::uint32_t>(central.size()), 4) +
           little(static_cast<std::uint32_t>(locals.size()), 4) + little(0, 2);
}

} // namespace

// An end record without Zip64 counts up to 65535 entries: 65535 is an exact count (Python's
// zipfile writes it so) or, from a writer that let the count stop there, stands for more.
TEST_F(ZipFileTest, ACountOf65535IsExactOrStandsForMore) {
    // The second case holds two entries more than the field can count and must list them all. The
    // last claims 65535 while the directory holds 10, which has to be refused: the count may be
    // too low but not too high.
    const struct {
        unsigned int entries;
        unsigned int recorded;
        bool readable;
    } cases[] = {
        {65535, 65535, true}, {65537, 65535, true}, {65534, 65534, true}, {10, 65535, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        const std::string bytes = EmptyEntriesArchive(c.entries, c.recorded);
        ZELSysZipFile zip;
        if (!c.readable) {
            EXPECT_EQ(zip.OpenZipInMemory(bytes.data(), bytes.size()), E_FAIL);
            EXPECT_STREQ(zip.GetLastErrorMessage(),
                         "the end record counts 65535 entries, the central directory holds 10");
            EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonDamagedDirectory);
            continue;
        }
        ASSERT_EQ(zip.OpenZipInMemory(bytes.data(), bytes.size()), S_OK)
            << zip.GetLastErrorMessage();
        EXPECT_EQ(zip.GetEntryCount(), c.entries);
        unsigned int index = 0;
        // Finding the last name at the last index shows that the directory was walked to its end
        // and not just up to the recorded count.
        EXPECT_EQ(
            zip.FindEntry(ZELUnicodeString(("e" + std::to_string(c.entries - 1)).c_str()), &index),
            S_OK);
        EXPECT_EQ(index, c.entries - 1);
    }
}

// Bytes before the archive in its file (a self-extracting program, or a file the archive was
// appended to) leave every recorded offset short by their number, as unzip and Python's zipfile
// allow for.
TEST_F(ZipFileTest, BytesBeforeTheArchiveAreAllowedFor) {
    const std::vector<Document> documents = {{"a.xml", Text(3000)}, {"b.bin", Noise(2000)}};
    WriteArchive(archive, documents, 6);
    // The first entry's local header is recorded at offset 0 but now starts at 1000. The reader
    // has to work out this shift from where the directory really lies and add it to each offset.
    const std::string bytes = std::string(1000, 'x') + ReadBytes(archive);
    WriteBytes(archive, bytes);
    ExpectDocumentsFromFileAndMemory(archive, bytes, documents);
}

TEST_F(ZipFileTest, DuplicateNamesAreCountedAndTheFirstIsRead) {
    ZELUnicodeString fixture(DataPath("duplicate-names.zip").c_str());
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&fixture, ZELSysZipRead), S_OK);
    EXPECT_EQ(zip.GetEntryCount(), 3u);
    // The repeated entry is still one of the three, reachable by its index; a lookup by name leads
    // to the first one written.
    EXPECT_EQ(zip.GetDuplicateNameCount(), 1u);
    EXPECT_EQ(ReadEntry(zip, "a.xml", 8), "<first/>");
}

TEST_F(ZipFileTest, RefusedEntriesAndArchivesSayWhy) {
    WriteArchive(archive, {{"a.xml", Text(100)}}, 0);
    const std::string honest = ReadBytes(archive);
    const EntryHeaders headers = FindEntryHeaders(honest, "a.xml");
    // Sets a 16-bit field of both headers (central offset = local offset + 2).
    auto patched = [&](std::size_t field, std::uint32_t value) {
        // Starts from the unchanged archive each time, so the cases do not add up. Both headers
        // get the same value, so they still agree, and the refusal is due to the value itself.
        // Field 8 is the method and field 6 the flags, counted in the local header.
        std::string bytes = honest;
        for (std::size_t at : {headers.local + field, headers.central + field + 2}) {
            bytes[at] = static_cast<char>(value & 0xFF);
            bytes[at + 1] = static_cast<char>(value >> 8);
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
        // The result expected from OpenZip. An unsupported or encrypted entry does not stop the
        // archive from opening; the error appears only when that entry is opened, so the others
        // could still be read.
        long opened;
        const char* reason;
        ZELSysZipReason value;
    } cases[] = {
        {"bzip2", patched(8, 12), S_OK, "compression method 12 (bzip2) is not supported",
         ZELSysZipReasonUnsupportedMethod},
        {"unknown method", patched(8, 77), S_OK, "compression method 77 (unknown) is not supported",
         ZELSysZipReasonUnsupportedMethod},
        {"encrypted", patched(6, 1), S_OK, "entry is encrypted", ZELSysZipReasonEncrypted},
        {"not a zip", "plain text, not an archive", E_FAIL, "not a zip archive",
         ZELSysZipReasonNotZip},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        WriteBytes(archive, test.bytes);
        ZELSysZipFile zip;
        ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), test.opened);
        if (test.opened == S_OK) {
            ZELUnicodeString name("a.xml");
            EXPECT_EQ(zip.OpenFileInZip(&name, 0, 0), E_FAIL);
        }
        EXPECT_STREQ(zip.GetLastErrorMessage(), test.reason);
        EXPECT_EQ(zip.GetLastErrorReason(), test.value);
    }
    ZELUnicodeString missing(folder.Path("missing.zip").c_str());
    ZELSysZipFile zip;
    EXPECT_EQ(zip.OpenZip(&missing, ZELSysZipRead), E_FAIL);
    EXPECT_STREQ(zip.GetLastErrorMessage(), std::strerror(ENOENT));
    EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonSystemError);
    EXPECT_NE(zip.GetLastSystemError(), 0);
    WriteBytes(archive, honest);
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    // A successful open clears the reason left by the failed one before it, on the same object.
    EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonNone);
    ZELUnicodeString other("other.xml");
    EXPECT_EQ(zip.OpenFileInZip(&other, 0, 0), E_FAIL);
    EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonNoSuchEntry);
    // The system's number is 0 when the error does not come from a system call, so it must be read
    // together with the reason.
    EXPECT_EQ(zip.GetLastSystemError(), 0);
}

TEST_F(ZipFileTest, AnArchiveInMemoryReadsAsFromItsFile) {
    const std::vector<Document> documents = {{"a.xml", Text(70000)}, {"b.bin", Noise(1000)}};
    WriteArchive(archive, documents, 6);
    const std::string bytes = ReadBytes(archive);
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZipInMemory(bytes.data(), bytes.size()), S_OK);
    ASSERT_EQ(zip.GetEntryCount(), 2u);
    for (const Document& document : documents) {
        EXPECT_EQ(ReadEntry(zip, document.name, document.bytes.size()), document.bytes);
    }
    // Cut anywhere, the bytes are refused or read the same as the file cut there.
    for (std::size_t cut : {std::size_t{0}, std::size_t{21}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        // 21 bytes is one less than the smallest possible archive, and the last cut takes away a
        // single byte. No fixed result is expected; what counts is that both ways of opening give
        // the same result and the same message.
        WriteBytes(archive, bytes.substr(0, cut));
        ZELSysZipFile fromMemory;
        ZELSysZipFile fromFile;
        EXPECT_EQ(fromMemory.OpenZipInMemory(bytes.data(), cut),
                  fromFile.OpenZip(&archivePath, ZELSysZipRead));
        EXPECT_STREQ(fromMemory.GetLastErrorMessage(), fromFile.GetLastErrorMessage());
    }
    EXPECT_EQ(zip.OpenZipInMemory(bytes.data(), bytes.size()), E_FAIL); // already open
    ZELSysZipFile other;
    // A null pointer is refused even with a size of 0, whereas a real pointer with size 0, the
    // first cut above, is treated like an empty file.
    EXPECT_EQ(other.OpenZipInMemory(nullptr, 0), E_INVALIDARG);
}

namespace {

// A small file system mounted at a folder while it lives (tmpfs, which only a privileged user
// can mount on Linux); Mounted() tells whether it could be.
class SmallFileSystem {
public:
    // The folder is made in any case, but a mount is tried only where there is a shell, and an
    // error text from mount is thrown away. A failed mount leaves a plain folder, so a test has to
    // ask Mounted() before it relies on the limits.
    SmallFileSystem(const std::string& folder, const char* options) : folder_(folder) {
        std::filesystem::create_directory(folder);
        mounted_ = ZELHaveShell() && RunCommand("mount -t tmpfs -o " + std::string(options) +
                                                " tmpfs " + Quote(folder) + " 2>/dev/null") == 0;
    }
    ~SmallFileSystem() {
        // Unmounts only what this object mounted. An object declared in a test goes before the
        // fixture's scratch folder does, so the mount is gone by then.
        if (mounted_) {
            RunCommand("umount " + Quote(folder_));
        }
    }
    // A copy would unmount the same folder a second time.
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool Mounted() const noexcept { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

} // namespace

// A write that fails says the system's reason, as a message, a value and the system's number,
// where it fails: at OpenZip for what can be known before the work, at Close for the rest.
TEST_F(ZipFileTest, WriteFailuresCarryTheSystemsReason) {
    const std::string readOnly = folder.Path("read-only");
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                               std::filesystem::perms::owner_exec);
    // Whether the folder really refuses writes is found by trying, as the permission bits do not
    // bind a privileged user. The other conditions are found in the same way, and the cases below
    // use the answers to leave out what cannot happen here.
    const bool readOnlyStops = !std::ofstream(readOnly + "/probe").good();
    const bool haveFullDevice = std::ifstream("/dev/full").good();
    const SmallFileSystem full(folder.Path("full"), "size=64k");
    const SmallFileSystem readOnlyMount(folder.Path("ro"), "ro,size=64k");
    const struct {
        const char* what;
        std::string path;
        bool applies;
        bool atClose; // the failure shows at Close, not at OpenZip
        int error;
    } cases[] = {
        {"a missing folder", folder.Path("missing/a.zip"), true, false, ENOENT},
        {"a folder", folder.Path(""), true, false, EISDIR},
        {"a read-only folder", readOnly + "/a.zip", readOnlyStops, false, EACCES},
        {"a full device", "/dev/full", haveFullDevice, true, ENOSPC},
        {"a full file system", folder.Path("full/a.zip"), full.Mounted(), true, ENOSPC},
        {"a read-only file system", folder.Path("ro/a.zip"), readOnlyMount.Mounted(), false, EROFS},
    };
    // 256 KiB of noise stays larger than the 64 KiB file system even when compressed at level 5,
    // so the space is sure to run out.
    const std::string noise = Noise(1 << 18);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        if (!test.applies) {
            continue; // not for every user and system: root writes into read-only folders,
                      // only root mounts, Windows has no /dev/full
        }
        ZELSysZipFile zip;
        ZELUnicodeString path(test.path.c_str());
        long result = zip.OpenZip(&path, ZELSysZipCreate);
        // In these cases the open and the adding succeed because the entry is gathered in memory
        // first. The result of Close replaces that of OpenZip, so the checks below serve both
        // kinds of failure.
        if (test.atClose) {
            ASSERT_EQ(result, S_OK) << zip.GetLastErrorMessage();
            ZELUnicodeString name("Part_331.3DRep");
            ASSERT_EQ(zip.OpenFileInZip(&name, 5, 0), S_OK);
            ASSERT_EQ(zip.AddBufferInZip(noise.data(), noise.size()), S_OK);
            result = zip.Close();
        }
        EXPECT_EQ(result, E_FAIL);
        EXPECT_STREQ(zip.GetLastErrorMessage(), std::strerror(test.error));
        EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonSystemError);
        EXPECT_NE(zip.GetLastSystemError(), 0);
        if (ZELHaveShell()) { // a POSIX system: the number is errno's
            EXPECT_EQ(zip.GetLastSystemError(), test.error);
        }
    }
    // The failed archive must leave no temporary file behind on the full file system. Without the
    // mount nothing is checked.
    EXPECT_TRUE(!full.Mounted() || std::filesystem::is_empty(folder.Path("full")));
    // Gives the write permission back, without which the contents of the folder could not be
    // deleted by an ordinary user.
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_all);
}

// After a write of the archive failed, every later write says so, with the first reason.
TEST_F(ZipFileTest, AFailedWriteIsRepeatedWithItsReason) {
    // The limit lasts to the end of the test, so the later calls run under the same conditions as
    // the first failure.
    const ZELFileSizeLimit limit(1 << 16);
    if (!limit.Active()) {
        GTEST_SKIP() << "no limit on the size of written files to make writes fail";
    }
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    ZELUnicodeString first("noise.bin");
    ZELUnicodeString second("after.xml");
    const std::string noise = Noise(1 << 20);
    ASSERT_EQ(zip.OpenFileInZip(&first, 0, 0), S_OK);
    ASSERT_EQ(zip.AddBufferInZip(noise.data(), noise.size()), S_OK);
    // Ending the entry sends its 1 MiB to the file, which is the first write to pass 64 KiB, so
    // the failure shows here and not when the bytes were added.
    EXPECT_EQ(zip.CloseFileInZip(), E_FAIL);
    EXPECT_STREQ(zip.GetLastErrorMessage(), std::strerror(EFBIG));
    const std::string repeated =
        std::string("an earlier write of the archive failed: ") + std::strerror(EFBIG);
    // The name and level are fine; the call is refused because of the earlier failure. The reason
    // now says so, while the system's number is still that of the first error. Close repeats the
    // same message, without putting the prefix in front twice.
    EXPECT_EQ(zip.OpenFileInZip(&second, 0, 0), E_FAIL);
    EXPECT_EQ(zip.GetLastErrorMessage(), repeated);
    EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonEarlierWriteFailed);
    EXPECT_EQ(zip.GetLastSystemError(), EFBIG);
    EXPECT_EQ(zip.Close(), E_FAIL);
    EXPECT_EQ(zip.GetLastErrorMessage(), repeated);
}

// Entries compressed ahead (on any thread) and added in their order make the archive the
// normal path makes, byte for byte, at every level; the two paths mix in one archive.
TEST_F(ZipFileTest, EntriesCompressedAheadMakeTheSameArchive) {
    const std::vector<Document> documents = {{"Manifest.xml", Text(200000)},
                                             {"empty.xml", ""},
                                             {"noise.bin", Noise(70000)},
                                             {"Pi\xC3\xA8"
                                              "ce/\xE2\x82\xAC.3DRep",
                                              Text(3000)},
                                             {"last.xml", Text(10)}};
    // Both archives need the same time, as it is written into the headers and the files are
    // compared byte for byte.
    const unsigned long time = 1600000000;
    const std::string ahead = folder.Path("ahead.zip");
    for (int level : {-1, 0, 1, 5, 9}) {
        SCOPED_TRACE(level);
        // The archive to compare with is written in pieces of 4000 bytes, while the other takes
        // each document whole, so equal files also show that the size of the pieces leaves no
        // trace in the output.
        WriteArchive(archive, documents, level, 4000, time);
        ZELSysZipFile zip;
        ZELUnicodeString aheadPath(ahead.c_str());
        ASSERT_EQ(zip.OpenZip(&aheadPath, ZELSysZipCreate), S_OK);
        for (std::size_t i = 0; i < documents.size(); ++i) {
            ZELUnicodeString name(documents[i].name.c_str());
            // Entries 1 and 3 take this path and 0, 2 and 4 the other. Each open entry is ended by
            // the AddCompressedEntryInZip that follows it. Entry 1 is empty, so its AddBufferInZip
            // call gets a size of 0 and must still succeed.
            if (i % 2 == 1) { // the normal path, left open for the next entry to end
                ASSERT_EQ(zip.OpenFileInZip(&name, level, time), S_OK);
                ASSERT_EQ(zip.AddBufferInZip(documents[i].bytes.data(), documents[i].bytes.size()),
                          S_OK);
                continue;
            }
            ZELSysZipCompressedEntry entry;
            ASSERT_EQ(ZELSysZipFile::CompressEntry(documents[i].bytes.data(),
                                                   documents[i].bytes.size(), level, entry),
                      S_OK);
            EXPECT_EQ(entry.size, documents[i].bytes.size());
            ASSERT_EQ(zip.AddCompressedEntryInZip(&name, entry, time), S_OK);
        }
        ASSERT_EQ(zip.Close(), S_OK) << zip.GetLastErrorMessage();
        EXPECT_EQ(ReadBytes(ahead), ReadBytes(archive));
    }
}

TEST_F(ZipFileTest, EntriesCompressedAheadAreChecked) {
    ZELSysZipCompressedEntry entry;
    EXPECT_EQ(ZELSysZipFile::CompressEntry(nullptr, 1, 5, entry), E_INVALIDARG);
    EXPECT_EQ(ZELSysZipFile::CompressEntry("a", 1, 10, entry), E_INVALIDARG);
    EXPECT_EQ(ZELSysZipFile::CompressEntry("a", 1, -2, entry), E_INVALIDARG);
    // Refused calls leave the entry as it was, here still empty.
    EXPECT_TRUE(entry.data.empty());
    ASSERT_EQ(ZELSysZipFile::CompressEntry("<a/>", 4, 0, entry), S_OK);
    EXPECT_EQ(entry.data, std::vector<char>({'<', 'a', '/', '>'}));

    ZELUnicodeString name("a.xml");
    ZELSysZipFile zip;
    EXPECT_EQ(zip.AddCompressedEntryInZip(&name, entry, 0), E_FAIL);
    EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonWrongState);
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
    EXPECT_EQ(zip.AddCompressedEntryInZip(nullptr, entry, 0), E_INVALIDARG);
    // At level 0 the data must be exactly as long as the recorded size, so 3 bytes for a size of 4
    // are refused. The refusal does not use up the name: the whole entry is added under it next,
    // and only the second time is it a duplicate.
    ZELSysZipCompressedEntry cut = entry;
    cut.data.pop_back(); // stored bytes that are not the entry's size
    EXPECT_EQ(zip.AddCompressedEntryInZip(&name, cut, 0), E_INVALIDARG);
    ASSERT_EQ(zip.AddCompressedEntryInZip(&name, entry, 0), S_OK);
    EXPECT_EQ(zip.AddCompressedEntryInZip(&name, entry, 0), E_INVALIDARG);
    EXPECT_EQ(zip.GetLastErrorReason(), ZELSysZipReasonDuplicateName);
    ASSERT_EQ(zip.Close(), S_OK);
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    EXPECT_EQ(ReadEntry(zip, "a.xml", 4), "<a/>");
    ZELUnicodeString other("b.xml");
    EXPECT_EQ(zip.AddCompressedEntryInZip(&other, entry, 0), E_FAIL); // read, not written
}

// Hosts compress entries on their own threads: calls at once on different entries give what
// one call alone gives.
TEST(ZipCompressEntry, CallsOnSeveralThreadsAtOnceGiveWhatOneGives) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 12; ++i) {
        // Inputs 0, 3, 6 and 9 are noise and the others text. All twelve differ in size, so a
        // result that got mixed up between threads would not pass for the right one.
        inputs.push_back(i % 3 == 0 ? Noise(20000 + i) : Text(50000 + 997 * i));
    }
    const int levels[] = {1, 5, 9, -1};
    // The results to compare with are made before any thread starts and are only read afterwards,
    // so the threads can share them without a lock.
    std::vector<ZELSysZipCompressedEntry> expected(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        ASSERT_EQ(ZELSysZipFile::CompressEntry(inputs[i].data(), inputs[i].size(), levels[i % 4],
                                               expected[i]),
                  S_OK);
    }
    // Each thread counts in its own element, and the vector does not grow while they run, so no
    // lock is needed. The elements must be separate objects: a vector<bool> packs several into one
    // byte, and the threads would then write to the same memory.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The thread number is captured by value because the loop goes on changing t; the rest is
        // shared by reference and outlives the threads, which are joined below. Nothing may return
        // between here and the joins, since destroying a running std::thread ends the program.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                for (std::size_t k = 0; k < inputs.size(); ++k) {
                    // Thread t starts at input t, so the threads tend to work on different inputs
                    // and levels at the same moment, and each still covers all twelve per round.
                    const std::size_t i = (k + t) % inputs.size();
                    ZELSysZipCompressedEntry entry;
                    const long result = ZELSysZipFile::CompressEntry(
                        inputs[i].data(), inputs[i].size(), levels[i % 4], entry);
                    if (result != S_OK || entry.data != expected[i].data ||
                        entry.crc != expected[i].crc || entry.size != expected[i].size) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

// Appending leaves the archive's bytes as they are, bytes before it and its comment included,
// and counts the entries the directory holds (an end record that counted fewer is corrected).
TEST_F(ZipFileTest, AppendKeepsTheArchiveAsItIs) {
    WriteArchive(archive, {{"first.xml", Text(3000)}}, 6);
    std::string bytes = std::string(1000, 'x') + ReadBytes(archive);
    // The archive was written without a comment, so its last two bytes are the comment length, 0.
    // Setting the low one to 4 has to go with the four bytes added next.
    bytes[bytes.size() - 2] = 4; // a comment of 4 bytes
    bytes += "kept";
    WriteBytes(archive, bytes);
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
        std::string comment;
    } cases[] = {
        {"bytes before and a comment", bytes, {"first.xml"}, "kept"},
        {"an end record counting fewer entries",
         ReadBytes(DataPath("odd/undercounted.zip")),
         {"Manifest.xml", "Product.kelvo", "notes.txt"},
         ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        WriteBytes(archive, test.bytes);
        {
            ZELSysZipFile zip;
            ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipAppend), S_OK)
                << zip.GetLastErrorMessage();
            ZELUnicodeString second("second.xml");
            ASSERT_EQ(zip.OpenFileInZip(&second, 5, 0), S_OK);
            ASSERT_EQ(zip.AddBufferInZip("<second/>", 9), S_OK);
            ASSERT_EQ(zip.Close(), S_OK) << zip.GetLastErrorMessage();
        }
        const std::string appended = ReadBytes(archive);
        // The first central header marks the end of the entries. Everything before it, the 1000
        // leading bytes included, must be the same after the append; the new entry starts where
        // the old directory was.
        const std::size_t directory = test.bytes.find("PK\x01\x02"); // where the entry went
        ASSERT_NE(directory, std::string::npos);
        EXPECT_EQ(appended.compare(0, directory, test.bytes, 0, directory), 0);
        // The file must still end with the comment and its two-byte length, for example 04 00 and
        // "kept". The high byte is 0 because the comments here are shorter than 256 bytes.
        EXPECT_EQ(appended.compare(appended.size() - 2 - test.comment.size(), std::string::npos,
                                   std::string(1, static_cast<char>(test.comment.size())) +
                                       std::string(1, '\0') + test.comment),
                  0);
        ZELSysZipFile zip;
        ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK) << zip.GetLastErrorMessage();
        // The fixture's end record counted too few entries. No warning after the append shows that
        // the new record agrees with the directory.
        EXPECT_EQ(zip.GetDirectoryWarningCount(), 0u);
        std::vector<std::string> names = test.names;
        names.push_back("second.xml");
        ASSERT_EQ(zip.GetEntryCount(), names.size());
        for (unsigned int i = 0; i < names.size(); ++i) {
            ZELUnicodeString name;
            unsigned long long size = 0;
            ASSERT_EQ(zip.GetEntry(i, &name, &size, nullptr), S_OK);
            EXPECT_EQ(name.ConvertToChar(), names[i]);
            // Comparing sizes is enough to catch a failed read, as ReadEntry then returns an empty
            // string and these entries hold bytes.
            EXPECT_EQ(ReadEntry(zip, names[i], size).size(), size) << names[i];
        }
        // Where Python is installed, a second reader checks the archive too. The script must end
        // with 0, refuse nothing and print one line for each entry.
        if (HaveProgram("python3")) {
            std::string python;
            ASSERT_EQ(
                RunCommand("python3 " + Quote(DataPath("zip_tool.py")) + " read " + Quote(archive),
                           &python),
                0);
            EXPECT_EQ(python.find("refused"), std::string::npos) << python;
            EXPECT_EQ(std::count(python.begin(), python.end(), '\n'),
                      static_cast<long>(names.size()));
        }
    }
}

// From 65535 entries on, the count goes to a Zip64 end record, which readers take.
TEST_F(ZipFileTest, ManyEntriesTakeAZip64EndRecord) {
    const unsigned int count = 70000;
    {
        ZELSysZipFile zip;
        ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipCreate), S_OK);
        for (unsigned int i = 0; i < count; ++i) {
            ZELUnicodeString name(("e" + std::to_string(i)).c_str());
            // No bytes are added and no entry is closed by hand: each open ends the entry before
            // it, and Close ends the last one.
            ASSERT_EQ(zip.OpenFileInZip(&name, 0, 1600000000), S_OK);
        }
        ASSERT_EQ(zip.Close(), S_OK);
    }
    const std::string bytes = ReadBytes(archive);
    // This is the signature of the Zip64 end record. The 16-bit count of the plain record cannot
    // hold 70000; cut to 16 bits it would read 4464.
    EXPECT_NE(bytes.find("PK\x06\x06"), std::string::npos);
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK) << zip.GetLastErrorMessage();
    EXPECT_EQ(zip.GetEntryCount(), count);
    EXPECT_EQ(zip.GetDirectoryWarningCount(), 0u);
    unsigned int index = 0;
    EXPECT_EQ(zip.FindEntry(ZELUnicodeString("e69999"), &index), S_OK);
    EXPECT_EQ(index, count - 1);
    if (HaveProgram("python3")) {
        std::string python;
        ASSERT_EQ(
            RunCommand("python3 " + Quote(DataPath("zip_tool.py")) + " read " + Quote(archive),
                       &python),
            0);
        EXPECT_EQ(std::count(python.begin(), python.end(), '\n'), static_cast<long>(count));
    }
}
