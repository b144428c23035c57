#include "zip/ZELZipDirectory.h"

#include "zip/ZELZipNames.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr unsigned long kEncryptedFlag = 0x1;
constexpr unsigned long kUtf8NameFlag = 0x800;
constexpr unsigned long long kDeferred = 0xFFFFFFFFull;
constexpr unsigned long long kSaturatedCount = 0xFFFF;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kMaxComment = 0xFFFF;
// Local extra fields seldom hold more than Zip64 sizes and a time stamp or two.
constexpr std::size_t kUsualExtraSize = 64;

std::uint64_t Get(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Reads size bytes at position. Returns false when the stream does not hold them all.
bool ReadAt(ZELZipStream& stream, unsigned long long position, void* bytes, std::size_t size) {
    return ZELZipStreamSeekTo(stream, position) &&
           ZELZipStreamRead(stream, bytes, size) == static_cast<long long>(size);
}

bool SignatureAt(ZELZipStream& stream, unsigned long long position, const char* signature) {
    unsigned char bytes[4];
    return ReadAt(stream, position, bytes, sizeof bytes) &&
           std::memcmp(bytes, signature, sizeof bytes) == 0;
}

// Takes the values the central record gives as 0xFFFFFFFF from its Zip64 extra field, which
// holds them in this order, each only when deferred. The entry must hold the record's own 32-bit
// values: which of them are deferred decides where each 64-bit value lies.
void ApplyZip64Values(ZELZipEntry& entry, const unsigned char* extra, std::size_t length) {
    for (std::size_t at = 0; at + 4 <= length;) {
        const unsigned int id = static_cast<unsigned int>(Get(extra + at, 2));
        const std::size_t size = static_cast<std::size_t>(Get(extra + at + 2, 2));
        const unsigned char* data = extra + at + 4;
        at += 4 + size;
        if (id != 0x0001 || at > length) {
            continue;
        }
        unsigned long long* const deferrable[] = {&entry.size, &entry.compressedSize,
                                                  &entry.localHeaderOffset};
        std::size_t used = 0;
        for (unsigned long long* value : deferrable) {
            if (*value == kDeferred && used + 8 <= size) {
                *value = Get(data + used, 8);
                used += 8;
            }
        }
        return;
    }
}

// The archive as one end record describes it.
struct Layout {
    unsigned long long entryCount = 0;
    bool countMaySaturate = false;         // a 16-bit count of 65535: exact, or more
    unsigned long long directoryStart = 0; // in the stream
    unsigned long long directorySize = 0;
    unsigned long long bytesBefore = 0; // added to every recorded offset
};

constexpr const char* kSpansDisks = "the archive spans several disks, which is not supported";

long Damaged(ZELZipFailure& failure, const std::string& what) {
    return failure.Set(E_FAIL, ZELSysZipReasonDamagedDirectory, what);
}

// Reads the archive's layout from the end record at position at (its 22 bytes at record), with
// its Zip64 records where a locator precedes it. The directory ends where the end records begin:
// the difference to where the records say it ends is the number of bytes before the archive.
long ReadLayout(ZELZipStream& stream, unsigned long long size, unsigned long long at,
                const unsigned char* record, Layout& layout, ZELZipFailure& failure) {
    unsigned long long disk = Get(record + 4, 2);
    unsigned long long directoryDisk = Get(record + 6, 2);
    layout.entryCount = Get(record + 10, 2);
    layout.directorySize = Get(record + 12, 4);
    unsigned long long directoryOffset = Get(record + 16, 4);
    layout.countMaySaturate = layout.entryCount == kSaturatedCount;
    unsigned long long directoryEnd = at;
    unsigned char locator[kZip64LocatorSize];
    if (at >= kZip64LocatorSize &&
        ReadAt(stream, at - kZip64LocatorSize, locator, sizeof locator) &&
        std::memcmp(locator, "PK\x06\x07", 4) == 0) {
        if (Get(locator + 4, 4) != 0 || Get(locator + 16, 4) > 1) {
            return failure.Set(E_FAIL, ZELSysZipReasonSpansDisks, kSpansDisks);
        }
        // The Zip64 end record precedes its locator; where bytes precede the archive, the
        // locator's offset of it falls short by their number.
        const unsigned long long recorded = Get(locator + 8, 8);
        const unsigned long long before = at - kZip64LocatorSize;
        unsigned long long position = ULLONG_MAX;
        if (before >= kZip64EndRecordSize &&
            SignatureAt(stream, before - kZip64EndRecordSize, "PK\x06\x06")) {
            position = before - kZip64EndRecordSize;
        } else if (recorded < before && SignatureAt(stream, recorded, "PK\x06\x06")) {
            position = recorded;
        } else if (recorded >= size) {
            return Damaged(failure,
                           "the Zip64 end locator's offset points past the end of the file");
        } else {
            return Damaged(failure, "the Zip64 end locator points to no Zip64 end record");
        }
        unsigned char zip64[kZip64EndRecordSize];
        if (!ReadAt(stream, position, zip64, sizeof zip64)) {
            return Damaged(failure, "the Zip64 end record runs past the end of the file");
        }
        disk = Get(zip64 + 16, 4);
        directoryDisk = Get(zip64 + 20, 4);
        layout.entryCount = Get(zip64 + 32, 8);
        layout.directorySize = Get(zip64 + 40, 8);
        directoryOffset = Get(zip64 + 48, 8);
        layout.countMaySaturate = false;
        directoryEnd = position;
    }
    if (disk != 0 || directoryDisk != 0) {
        return failure.Set(E_FAIL, ZELSysZipReasonSpansDisks, kSpansDisks);
    }
    if (directoryOffset > size) {
        return Damaged(failure, "the central directory's offset points past the end of the file");
    }
    if (directoryOffset > directoryEnd || layout.directorySize > directoryEnd - directoryOffset) {
        return Damaged(failure, directoryOffset > directoryEnd
                                    ? "the central directory's offset points past the end record"
                                    : "the central directory's size runs past the end record");
    }
    layout.bytesBefore = directoryEnd - directoryOffset - layout.directorySize;
    layout.directoryStart = directoryOffset + layout.bytesBefore;
    if (layout.directorySize == 0 && layout.entryCount != 0) {
        return Damaged(failure, "the end record counts " + std::to_string(layout.entryCount) +
                                    " entries in a central directory of no bytes");
    }
    if (layout.directorySize != 0 && !SignatureAt(stream, layout.directoryStart, "PK\x01\x02")) {
        return Damaged(failure, "the central directory is not where the end record places it");
    }
    return S_OK;
}

// Finds the end record and reads the layout it gives: the last record in the file that gives
// a readable layout, as other readers take it, whether its comment runs to the end of the file
// or bytes follow it. A record in the comment of an earlier one that also gives a readable layout
// (a whole archive held in another's comment) is read, and the other archive warned of.
long FindLayout(ZELZipStream& stream, Layout& layout, ZELZipDirectory& directory,
                ZELZipFailure& failure) {
    const unsigned long long size = ZELZipStreamSize(stream);
    if (size == ULLONG_MAX) {
        return failure.Set(E_FAIL, ZELSysZipReasonSystemError, "the archive's size cannot be told");
    }
    const std::size_t span =
        static_cast<std::size_t>(std::min<unsigned long long>(size, kEndRecordSize + kMaxComment));
    std::vector<unsigned char> tail(span);
    if (span < kEndRecordSize || !ReadAt(stream, size - span, tail.data(), span)) {
        return failure.Set(E_FAIL, ZELSysZipReasonNotZip, "not a zip archive");
    }
    const unsigned long long tailStart = size - span;
    ZELZipFailure first;
    std::size_t chosen = span;
    for (std::size_t at = span - kEndRecordSize + 1; at-- > 0;) {
        if (std::memcmp(tail.data() + at, "PK\x05\x06", 4) != 0) {
            continue;
        }
        ZELZipFailure refused;
        Layout candidate;
        const bool readable =
            ReadLayout(stream, size, tailStart + at, tail.data() + at, candidate, refused) == S_OK;
        if (chosen == span) {
            if (readable) {
                layout = candidate;
                chosen = at;
            } else if (first.result == S_OK) {
                first = refused;
            }
        } else if (readable && at + kEndRecordSize + Get(tail.data() + at + 20, 2) >= span) {
            directory.warnings.push_back("the archive lies in the comment of another archive");
            break;
        }
    }
    if (chosen != span) {
        const std::size_t commentStart = chosen + kEndRecordSize;
        const std::size_t commentLength = static_cast<std::size_t>(
            std::min<unsigned long long>(Get(tail.data() + chosen + 20, 2), span - commentStart));
        directory.comment.assign(reinterpret_cast<const char*>(tail.data()) + commentStart,
                                 commentLength);
        directory.directoryStart = layout.directoryStart;
        directory.directorySize = layout.directorySize;
        directory.bytesBefore = layout.bytesBefore;
        return S_OK;
    }
    if (first.result != S_OK) {
        failure = first;
        return failure.result;
    }
    return failure.Set(E_FAIL, ZELSysZipReasonNotZip, "not a zip archive");
}

} // namespace

long ZELZipLoadDirectory(ZELZipStream& stream, ZELZipDirectory& directory, ZELZipFailure& failure) {
    try {
        Layout layout;
        if (FindLayout(stream, layout, directory, failure) != S_OK) {
            return failure.result;
        }
        // The records are read one after the other as long as the directory's size holds them:
        // the count is checked against them afterwards.
        if (!ZELZipStreamSeekTo(stream, layout.directoryStart)) {
            return Damaged(failure,
                           "the central directory's offset points past the end of the file");
        }
        directory.entries.reserve(static_cast<std::size_t>(
            std::min(layout.entryCount, layout.directorySize / kCentralHeaderSize)));
        std::vector<unsigned char> variable; // a record's name, extra field and comment
        for (unsigned long long used = 0; used < layout.directorySize;) {
            const std::string record = std::to_string(directory.entries.size() + 1);
            unsigned char header[kCentralHeaderSize];
            if (layout.directorySize - used < sizeof header ||
                ZELZipStreamRead(stream, header, sizeof header) !=
                    static_cast<long long>(sizeof header)) {
                return Damaged(failure, "central directory record " + record +
                                            " runs past the directory's size in the end record");
            }
            if (std::memcmp(header, "PK\x01\x02", 4) != 0) {
                return Damaged(failure, "central directory record " + record +
                                            " does not begin where the one before it ends");
            }
            const std::size_t nameLength = static_cast<std::size_t>(Get(header + 28, 2));
            const std::size_t extraLength = static_cast<std::size_t>(Get(header + 30, 2));
            variable.resize(nameLength + extraLength +
                            static_cast<std::size_t>(Get(header + 32, 2)));
            used += sizeof header + variable.size();
            if (used > layout.directorySize ||
                (!variable.empty() && ZELZipStreamRead(stream, variable.data(), variable.size()) !=
                                          static_cast<long long>(variable.size()))) {
                return Damaged(failure, "central directory record " + record +
                                            " runs past the directory's size in the end record");
            }
            if (directory.entries.size() >= UINT_MAX) {
                return Damaged(failure, "the archive has too many entries");
            }
            const unsigned long flag = static_cast<unsigned long>(Get(header + 8, 2));
            ZELZipEntry& entry = directory.entries.emplace_back();
            entry.method = static_cast<unsigned long>(Get(header + 10, 2));
            entry.crc = static_cast<unsigned long>(Get(header + 16, 4));
            entry.compressedSize = Get(header + 20, 4);
            entry.size = Get(header + 24, 4);
            entry.localHeaderOffset = Get(header + 42, 4);
            entry.encrypted = (flag & kEncryptedFlag) != 0;
            entry.name = ZELZipDecodeName(reinterpret_cast<const char*>(variable.data()),
                                          nameLength, (flag & kUtf8NameFlag) != 0);
            ApplyZip64Values(entry, variable.data() + nameLength, extraLength);
            entry.localHeaderOffset += layout.bytesBefore;
        }
        // A count of 65535 without Zip64 is exact, or stands for more where a writer let the
        // 16-bit count stop there. Any other count must be what the directory holds: a count
        // above it means records are missing; one below it is read as the directory has it.
        const unsigned long long held = directory.entries.size();
        const std::string counts = "the end record counts " + std::to_string(layout.entryCount) +
                                   " entries, the central directory holds " + std::to_string(held);
        if (layout.entryCount > held) {
            return Damaged(failure, counts);
        }
        if (layout.entryCount < held && !layout.countMaySaturate) {
            directory.warnings.push_back(counts);
        }
        // Indexed only now: the views point into names whose storage no longer moves.
        directory.byName.reserve(directory.entries.size());
        for (std::size_t i = 0; i < directory.entries.size(); ++i) {
            if (!directory.byName.emplace(directory.entries[i].name, static_cast<unsigned int>(i))
                     .second) {
                ++directory.duplicateCount;
            }
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return failure.OutOfMemory();
    }
}

long ZELZipLocateData(ZELZipStream& stream, const ZELZipEntry& entry,
                      unsigned long long& dataPosition, ZELZipFailure& failure) {
    unsigned char header[kLocalHeaderSize];
    // The header, its name, an extra field of usual size and the stored bytes, read at once.
    const unsigned long long extent =
        kLocalHeaderSize + entry.name.size() + kUsualExtraSize + entry.compressedSize;
    ZELZipStreamExpect(stream, extent < SIZE_MAX ? static_cast<std::size_t>(extent) : SIZE_MAX);
    if (!ReadAt(stream, entry.localHeaderOffset, header, sizeof header) ||
        std::memcmp(header, "PK\x03\x04", 4) != 0) {
        return failure.Set(E_FAIL, ZELSysZipReasonDamagedEntry,
                           "entry has no local header where the directory says");
    }
    // Two readers that take an entry's name from different headers see different archives:
    // the local header must name the entry as its central record does.
    const std::size_t nameLength = static_cast<std::size_t>(Get(header + 26, 2));
    try {
        std::string name(nameLength, '\0');
        if (nameLength != 0 &&
            ZELZipStreamRead(stream, &name[0], nameLength) != static_cast<long long>(nameLength)) {
            return failure.Set(E_FAIL, ZELSysZipReasonDamagedEntry,
                               "entry's local header runs past the end of the file");
        }
        const bool utf8 = (Get(header + 6, 2) & kUtf8NameFlag) != 0;
        const std::string local = ZELZipDecodeName(name.data(), nameLength, utf8);
        if (local != entry.name) {
            return failure.Set(
                E_FAIL, ZELSysZipReasonLocalNameMismatch,
                local.empty() ? "the local header of \"" + entry.name + "\" holds no name"
                              : "the local header names \"" + local +
                                    "\" where the central directory names \"" + entry.name + "\"");
        }
    } catch (const std::bad_alloc&) {
        return failure.OutOfMemory();
    }
    // The sizes here may differ from the directory's (another writer defers only those to a
    // Zip64 record): the directory's are the ones that count.
    dataPosition = entry.localHeaderOffset + sizeof header + nameLength + Get(header + 28, 2);
    return S_OK;
}

const char* ZELZipMethodName(unsigned long method) noexcept {
    static const struct {
        unsigned long method;
        const char* name;
    } names[] = {{0, "stored"},   {1, "shrink"}, {6, "implode"}, {8, "deflate"}, {9, "deflate64"},
                 {12, "bzip2"},   {14, "lzma"},  {93, "zstd"},   {95, "xz"},     {96, "jpeg"},
                 {97, "wavpack"}, {98, "ppmd"},  {99, "aes"}};
    for (const auto& entry : names) {
        if (entry.method == method) {
            return entry.name;
        }
    }
    return "unknown";
}
