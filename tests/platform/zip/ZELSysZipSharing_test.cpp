#include "ZELKelvoArchiveTestFiles.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zel_archive_test;

// Readers that share one directory, and reads that jump from entry to entry the way threads
// sharing out an archive's entries do.

namespace {

std::string Little(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return text;
}

// Bytes of a given size that deflate shrinks, different for each seed.
std::string Content(std::size_t size, unsigned int seed) {
    std::string text;
    for (unsigned int i = 0; text.size() < size; ++i) {
        text += "<Point id=\"" + std::to_string((i * 7919 + seed) % 5000) + "\"/>\n";
    }
    text.resize(size);
    return text;
}

struct Entry {
    std::string name;
    std::string bytes;
    int level;              // 0 stored, 6 deflated
    std::size_t localExtra; // bytes of the local header's extra field
};

// An archive of the entries, built byte by byte, whose local headers carry extra fields of the
// given sizes (the central records carry none, as some writers do).
std::string ArchiveOf(const std::vector<Entry>& entries) {
    std::string locals;
    std::string central;
    for (const Entry& entry : entries) {
        ZELSysZipCompressedEntry compressed;
        EXPECT_EQ(ZELSysZipFile::CompressEntry(entry.bytes.data(), entry.bytes.size(), entry.level,
                                               compressed),
                  S_OK);
        const std::string data(compressed.data.begin(), compressed.data.end());
        const auto common = [&](std::size_t extra) {
            return Little(20, 2) + Little(0, 2) + Little(entry.level == 0 ? 0 : 8, 2) +
                   Little(0, 2) + Little(0x21, 2) + Little(compressed.crc, 4) +
                   Little(data.size(), 4) + Little(entry.bytes.size(), 4) +
                   Little(entry.name.size(), 2) + Little(extra, 2);
        };
        central += "PK\x01\x02" + Little(20, 2) + common(0) + Little(0, 2) + Little(0, 2) +
                   Little(0, 2) + Little(0, 4) + Little(locals.size(), 4) + entry.name;
        // An extra field of unknown id (0x5A5A) holding the rest of the size.
        std::string extra;
        if (entry.localExtra >= 4) {
            extra = Little(0x5A5A, 2) + Little(entry.localExtra - 4, 2) +
                    std::string(entry.localExtra - 4, 'x');
        }
        locals += "PK\x03\x04" + common(extra.size()) + entry.name + extra + data;
    }
    return locals + central + "PK\x05\x06" + Little(0, 2) + Little(0, 2) +
           Little(entries.size(), 2) + Little(entries.size(), 2) + Little(central.size(), 4) +
           Little(locals.size(), 4) + Little(0, 2);
}

// The bytes of the entry named name, read in one call; "(refused)" when it cannot be read.
std::string Read(ZELSysZipFile& zip, const std::string& name, std::size_t size) {
    ZELUnicodeString entryName(name.c_str());
    if (zip.OpenFileInZip(&entryName, 0, 0) != S_OK) {
        return "(refused)";
    }
    std::string bytes(size, '\0');
    std::size_t count = 0;
    const long read = zip.ReadBufferInZip(&bytes[0], bytes.size(), &count);
    const long closed = zip.CloseFileInZip();
    bytes.resize(count);
    return read == S_OK && closed == S_OK ? bytes : "(refused)";
}

// Entries far apart (a large stored entry between each two), stored and deflated, with local
// extra fields of no bytes, of the size the reader reads ahead for, just over it and far over
// it, so that the bytes a jump to an entry reads first do or do not hold all of it.
std::vector<Entry> JumpingEntries() {
    std::vector<Entry> entries;
    const std::size_t extras[] = {0, 64, 65, 1000, 40000};
    unsigned int seed = 0;
    for (int level : {0, 6}) {
        for (std::size_t extra : extras) {
            const std::string name = "part-" + std::to_string(++seed) + ".xml";
            entries.push_back({name, Content(3000 + 997 * seed, seed), level, extra});
            entries.push_back({"gap-" + std::to_string(seed), Content(400000, seed), 0, 0});
        }
    }
    return entries;
}

class ZipSharingTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::string archive = folder.Path("archive.zip");
    ZELUnicodeString archivePath{archive.c_str()};
};

} // namespace

TEST_F(ZipSharingTest, EntriesReadBackWhateverTheJumpsBetweenThem) {
    const std::vector<Entry> entries = JumpingEntries();
    WriteBytes(archive, ArchiveOf(entries));
    ZELSysZipFile zip;
    ASSERT_EQ(zip.OpenZip(&archivePath, ZELSysZipRead), S_OK) << zip.GetLastErrorMessage();
    // Backwards, then forwards skipping the gaps, then every entry in turn.
    std::vector<std::size_t> order;
    for (std::size_t i = entries.size(); i-- > 0;) {
        order.push_back(i);
    }
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        order.push_back(i);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        order.push_back(i);
    }
    for (std::size_t index : order) {
        const Entry& entry = entries[index];
        ASSERT_EQ(Read(zip, entry.name, entry.bytes.size()), entry.bytes)
            << entry.name << ": " << zip.GetLastErrorMessage();
    }
}

TEST_F(ZipSharingTest, ASharingObjectReadsWhatTheOtherReadsAndOutlivesIt) {
    const std::vector<Entry> entries = JumpingEntries();
    const std::string bytes = ArchiveOf(entries);
    WriteBytes(archive, bytes);
    for (bool inMemory : {false, true}) {
        SCOPED_TRACE(inMemory ? "memory" : "file");
        auto first = std::make_unique<ZELSysZipFile>();
        ASSERT_EQ(inMemory ? first->OpenZipInMemory(bytes.data(), bytes.size())
                           : first->OpenZip(&archivePath, ZELSysZipRead),
                  S_OK);
        ZELSysZipFile second;
        ASSERT_EQ(second.OpenZipSharing(*first), S_OK) << second.GetLastErrorMessage();
        ASSERT_EQ(second.GetEntryCount(), entries.size());
        unsigned int index = 0;
        ASSERT_EQ(second.FindEntry(ZELUnicodeString("part-3.xml"), &index), S_OK);
        EXPECT_EQ(index, 4u);
        // Turn about, each at its own place in the archive.
        for (std::size_t i = 0; i < entries.size(); i += 2) {
            const Entry& entry = entries[i];
            const Entry& other = entries[entries.size() - 2 - i];
            EXPECT_EQ(Read(*first, entry.name, entry.bytes.size()), entry.bytes);
            EXPECT_EQ(Read(second, other.name, other.bytes.size()), other.bytes);
        }
        first.reset();
        for (const Entry& entry : entries) {
            ASSERT_EQ(Read(second, entry.name, entry.bytes.size()), entry.bytes) << entry.name;
        }
        EXPECT_EQ(second.Close(), S_OK);
    }
}

TEST_F(ZipSharingTest, SharingIsRefusedWithoutAnOpenArchiveOrWhenTheFileChanged) {
    const std::vector<Entry> entries = JumpingEntries();
    WriteBytes(archive, ArchiveOf(entries));
    ZELSysZipFile closed;
    ZELSysZipFile sharing;
    EXPECT_EQ(sharing.OpenZipSharing(closed), E_FAIL);
    EXPECT_EQ(sharing.GetLastErrorReason(), ZELSysZipReasonWrongState);

    ZELSysZipFile open;
    ASSERT_EQ(open.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    ZELSysZipFile busy;
    ASSERT_EQ(busy.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    EXPECT_EQ(busy.OpenZipSharing(open), E_FAIL);
    EXPECT_EQ(busy.GetLastErrorReason(), ZELSysZipReasonWrongState);
    EXPECT_EQ(open.OpenZipSharing(open), E_FAIL);

    // Another archive at the path now: its directory is not the one read. (Where the system
    // keeps a file that is open from being replaced or removed, there is nothing to refuse.)
    const std::vector<Entry> fewer(entries.begin(), entries.begin() + 2);
    const std::string other = ArchiveOf(fewer);
    WriteBytes(archive, other);
    if (ReadBytes(archive) == other) {
        ZELSysZipFile changed;
        EXPECT_EQ(changed.OpenZipSharing(open), E_FAIL);
        EXPECT_STREQ(changed.GetLastErrorMessage(),
                     "the archive changed since its directory was read");
        EXPECT_EQ(changed.GetEntryCount(), 0u);
    }
    if (std::remove(archive.c_str()) == 0) {
        ZELSysZipFile gone;
        EXPECT_EQ(gone.OpenZipSharing(open), E_FAIL);
        EXPECT_EQ(gone.GetLastErrorReason(), ZELSysZipReasonSystemError);
    }
}

TEST_F(ZipSharingTest, ThreadsReadOneArchiveAtOnceOverOneDirectory) {
    const std::vector<Entry> entries = JumpingEntries();
    WriteBytes(archive, ArchiveOf(entries));
    ZELSysZipFile shared;
    ASSERT_EQ(shared.OpenZip(&archivePath, ZELSysZipRead), S_OK);
    constexpr int kThreads = 4;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            ZELSysZipFile own;
            if (own.OpenZipSharing(shared) != S_OK) {
                wrong[t] = -1;
                return;
            }
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const Entry& entry = entries[(i * 7 + t) % entries.size()];
                wrong[t] += Read(own, entry.name, entry.bytes.size()) != entry.bytes;
            }
        });
    }
    // The object shared reads meanwhile too.
    int mine = 0;
    for (const Entry& entry : entries) {
        mine += Read(shared, entry.name, entry.bytes.size()) != entry.bytes;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mine, 0);
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}
