#include "zip/ZELZipDirectory.h"

#include "zip/ZELZipNames.h"

#include <ZELPlatform/ZELResult.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr unsigned long kEncryptedFlag = 0x1;
constexpr unsigned long kUtf8NameFlag = 0x800;
constexpr std::size_t kMaxNameBytes = 0xFFFF;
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

// The 32-bit sizes and local header offset of the central record at position, as recorded:
// minizip's own values have the Zip64 ones applied where unsigned long has 32 bits (Windows)
// and not where it has 64.
bool ReadRecordedValues(ZELZipStream& stream, unsigned long long position, ZELZipEntry& entry) {
    unsigned char header[kCentralHeaderSize];
    if (!ZELZipStreamSeekTo(stream, position) ||
        ZELZipStreamRead(stream, header, sizeof header) != static_cast<long long>(sizeof header) ||
        std::memcmp(header, "PK\x01\x02", 4) != 0) {
        return false;
    }
    entry.compressedSize = Get(header + 20, 4);
    entry.size = Get(header + 24, 4);
    entry.localHeaderOffset = Get(header + 42, 4);
    return true;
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
        std::vector<char> nameBuffer(kMaxNameBytes + 1);
        std::vector<unsigned char> extraBuffer(kMaxNameBytes);
        int status = unzGoToFirstFile(reader);
        while (status == UNZ_OK) {
            unz_file_info64 info;
            unz64_file_pos position;
            ZELZipEntry entry;
            if (unzGetCurrentFileInfo64(reader, &info, nameBuffer.data(),
                                        static_cast<uLong>(nameBuffer.size()), extraBuffer.data(),
                                        static_cast<uLong>(extraBuffer.size()), nullptr,
                                        0) != UNZ_OK ||
                unzGetFilePos64(reader, &position) != UNZ_OK ||
                !ReadRecordedValues(stream, position.pos_in_zip_directory, entry)) {
                reason = "the zip directory is damaged";
                return E_FAIL;
            }
            const std::size_t nameLength =
                info.size_filename < kMaxNameBytes ? info.size_filename : kMaxNameBytes;
            entry.name =
                ZELZipDecodeName(nameBuffer.data(), nameLength, (info.flag & kUtf8NameFlag) != 0);
            ApplyZip64Values(entry, extraBuffer.data(),
                             info.size_file_extra < extraBuffer.size() ? info.size_file_extra
                                                                       : extraBuffer.size());
            entry.crc = info.crc;
            entry.method = info.compression_method;
            entry.encrypted = (info.flag & kEncryptedFlag) != 0;
            if (directory.entries.size() >= UINT_MAX) {
                reason = "the archive has too many entries";
                return E_FAIL;
            }
            directory.entries.push_back(std::move(entry));
            status = unzGoToNextFile(reader);
        }
        if (status != UNZ_END_OF_LIST_OF_FILE) {
            reason = "the zip directory is damaged";
            return E_FAIL;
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
    constexpr std::size_t kRecordSize = 22;
    constexpr std::size_t kMaxComment = 0xFFFF;
    constexpr std::size_t kMinizipReach = 0xFFFF;
    const unsigned long long size = ZELZipStreamSize(stream);
    if (size == ULLONG_MAX || size < kMinizipReach + 1) {
        return ULLONG_MAX;
    }
    // The records minizip misses start before its reach and end where their comment begins.
    const unsigned long long first =
        size > kRecordSize + kMaxComment ? size - kRecordSize - kMaxComment : 0;
    const unsigned long long last = size - kMinizipReach - 1;
    unsigned char window[kRecordSize + kRecordSize];
    const std::size_t span = static_cast<std::size_t>(last - first) + kRecordSize;
    if (span > sizeof window || !ZELZipStreamSeekTo(stream, first) ||
        ZELZipStreamRead(stream, window, span) != static_cast<long long>(span)) {
        return ULLONG_MAX;
    }
    for (std::size_t at = 0; at + kRecordSize <= span; ++at) {
        const unsigned char* record = window + at;
        if (std::memcmp(record, "PK\x05\x06", 4) == 0 &&
            first + at + kRecordSize + Get(record + 20, 2) == size) {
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
