#include "zip/ZELZipDirectory.h"

#include "zip/ZELZipNames.h"

#include <ZELPlatform/ZELResult.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr unsigned long kEncryptedFlag = 0x1;
constexpr unsigned long kUtf8NameFlag = 0x800;
constexpr unsigned long long kDeferred = 0xFFFFFFFFull;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;

std::uint64_t Get(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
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

constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kMaxComment = 0xFFFF;

bool SignatureAt(ZELZipStream& stream, unsigned long long position, const char* signature) {
    unsigned char bytes[4];
    return ZELZipStreamSeekTo(stream, position) &&
           ZELZipStreamRead(stream, bytes, sizeof bytes) == static_cast<long long>(sizeof bytes) &&
           std::memcmp(bytes, signature, sizeof bytes) == 0;
}

// Where the end record lies: the last one whose comment runs to the end of the stream. A comment
// has at most 65535 bytes, so the record lies within the stream's last 65557 bytes; ULLONG_MAX
// when there is none.
unsigned long long FindEndRecord(ZELZipStream& stream) {
    const unsigned long long size = ZELZipStreamSize(stream);
    if (size == ULLONG_MAX || size < kEndRecordSize) {
        return ULLONG_MAX;
    }
    const std::size_t span =
        static_cast<std::size_t>(std::min<unsigned long long>(size, kEndRecordSize + kMaxComment));
    std::vector<unsigned char> tail(span);
    if (!ZELZipStreamSeekTo(stream, size - span) ||
        ZELZipStreamRead(stream, tail.data(), span) != static_cast<long long>(span)) {
        return ULLONG_MAX;
    }
    for (std::size_t at = span - kEndRecordSize + 1; at-- > 0;) {
        if (std::memcmp(tail.data() + at, "PK\x05\x06", 4) == 0 &&
            at + kEndRecordSize + Get(tail.data() + at + 20, 2) == span) {
            return size - span + at;
        }
    }
    return ULLONG_MAX;
}

// The bytes that precede the archive in its file (a self-extracting program, or a file the
// archive was appended to without its offsets being moved), which minizip takes into account:
// where the directory ends, the end record, less where the end record says it ends. 0 where
// none can be told: an archive with a Zip64 end record has none that minizip reads.
unsigned long long BytesBeforeTheArchive(ZELZipStream& stream) {
    const unsigned long long end = FindEndRecord(stream);
    unsigned char record[kEndRecordSize];
    if (end == ULLONG_MAX ||
        (end >= kZip64LocatorSize && SignatureAt(stream, end - kZip64LocatorSize, "PK\x06\x07")) ||
        !ZELZipStreamSeekTo(stream, end) ||
        ZELZipStreamRead(stream, record, sizeof record) != static_cast<long long>(sizeof record)) {
        return 0;
    }
    const unsigned long long recordedEnd = Get(record + 16, 4) + Get(record + 12, 4);
    return end > recordedEnd ? end - recordedEnd : 0;
}

} // namespace

long ZELZipLoadDirectory(unzFile reader, ZELZipStream& stream, ZELZipDirectory& directory,
                         std::string& reason) {
    try {
        unz_global_info64 global;
        if (unzGetGlobalInfo64(reader, &global) != UNZ_OK) {
            reason = "the zip directory cannot be read";
            return E_FAIL;
        }
        if (global.number_entry == 0) {
            return S_OK;
        }
        // minizip found the directory from the end records; its records are read from its
        // start in one pass, each with its name, extra field and comment in one read. Where
        // bytes precede the archive, the directory and every offset it records lie that many
        // bytes farther.
        unz64_file_pos first;
        if (unzGoToFirstFile(reader) != UNZ_OK || unzGetFilePos64(reader, &first) != UNZ_OK) {
            reason = "the zip directory is damaged";
            return E_FAIL;
        }
        const unsigned long long shift =
            SignatureAt(stream, first.pos_in_zip_directory, "PK\x01\x02")
                ? 0
                : BytesBeforeTheArchive(stream);
        if (!ZELZipStreamSeekTo(stream, first.pos_in_zip_directory + shift)) {
            reason = "the zip directory is damaged";
            return E_FAIL;
        }
        // A count of 65535 is exact, or stands for more where a writer let the 16-bit count
        // overflow: the records are then read as long as they follow one another.
        constexpr unsigned long long kCountThatMayOverflow = 0xFFFF;
        const bool countMayOverflow = global.number_entry == kCountThatMayOverflow;
        // Every record takes 46 bytes of the file at least, whatever the count claims.
        const unsigned long long fileSize = ZELZipStreamSize(stream);
        const unsigned long long mostRecords =
            fileSize == ULLONG_MAX ? 0 : fileSize / kCentralHeaderSize;
        directory.entries.reserve(
            static_cast<std::size_t>(std::min(global.number_entry, mostRecords)));
        std::vector<unsigned char> variable; // a record's name, extra field and comment
        for (unsigned long long index = 0; countMayOverflow || index < global.number_entry;
             ++index) {
            unsigned char header[kCentralHeaderSize];
            const bool isRecord = ZELZipStreamRead(stream, header, sizeof header) ==
                                      static_cast<long long>(sizeof header) &&
                                  std::memcmp(header, "PK\x01\x02", 4) == 0;
            if (!isRecord && countMayOverflow && index >= kCountThatMayOverflow) {
                break;
            }
            const std::size_t nameLength = static_cast<std::size_t>(Get(header + 28, 2));
            const std::size_t extraLength = static_cast<std::size_t>(Get(header + 30, 2));
            variable.resize(nameLength + extraLength +
                            static_cast<std::size_t>(Get(header + 32, 2)));
            if (!isRecord ||
                (!variable.empty() && ZELZipStreamRead(stream, variable.data(), variable.size()) !=
                                          static_cast<long long>(variable.size()))) {
                reason = "the zip directory is damaged";
                return E_FAIL;
            }
            if (directory.entries.size() >= UINT_MAX) {
                reason = "the archive has too many entries";
                return E_FAIL;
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
            entry.localHeaderOffset += shift;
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
        reason = "out of memory";
        return E_OUTOFMEMORY;
    }
}

bool ZELZipLocateData(ZELZipStream& stream, const ZELZipEntry& entry,
                      unsigned long long& dataPosition) {
    unsigned char header[kLocalHeaderSize];
    if (!ZELZipStreamSeekTo(stream, entry.localHeaderOffset) ||
        ZELZipStreamRead(stream, header, sizeof header) != static_cast<long long>(sizeof header) ||
        std::memcmp(header, "PK\x03\x04", 4) != 0) {
        return false;
    }
    // The sizes here may differ from the directory's (another writer defers only those to a
    // Zip64 record): the directory's are the ones that count.
    dataPosition =
        entry.localHeaderOffset + sizeof header + Get(header + 26, 2) + Get(header + 28, 2);
    return true;
}

unsigned long long ZELZipFindDistantEndRecord(ZELZipStream& stream) noexcept {
    constexpr std::size_t kMinizipReach = 0xFFFF;
    const unsigned long long size = ZELZipStreamSize(stream);
    if (size == ULLONG_MAX || size < kMinizipReach + 1) {
        return ULLONG_MAX;
    }
    // The records minizip misses start before its reach and end where their comment begins.
    const unsigned long long first =
        size > kEndRecordSize + kMaxComment ? size - kEndRecordSize - kMaxComment : 0;
    const unsigned long long last = size - kMinizipReach - 1;
    unsigned char window[kEndRecordSize + kEndRecordSize];
    const std::size_t span = static_cast<std::size_t>(last - first) + kEndRecordSize;
    if (span > sizeof window || !ZELZipStreamSeekTo(stream, first) ||
        ZELZipStreamRead(stream, window, span) != static_cast<long long>(span)) {
        return ULLONG_MAX;
    }
    for (std::size_t at = 0; at + kEndRecordSize <= span; ++at) {
        const unsigned char* record = window + at;
        if (std::memcmp(record, "PK\x05\x06", 4) == 0 &&
            first + at + kEndRecordSize + Get(record + 20, 2) == size) {
            return first + at;
        }
    }
    return ULLONG_MAX;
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
