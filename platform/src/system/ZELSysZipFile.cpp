#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include "string/ZELUtf8.h"
#include "xml/ZELLightXmlText.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// General purpose flag bits of a zip entry.
constexpr unsigned long kEncryptedFlag = 0x1;
constexpr unsigned long kUtf8NameFlag = 0x800;
// Entries are made by "Unix" (host 3) with zip 4.5 (Zip64), as regular files readable by all and
// writable by their owner. A DOS host would make readers take every name as code page 437, the
// UTF-8 flag notwithstanding, and a Unix host needs the mode bits.
constexpr unsigned long kVersionMadeBy = (3u << 8) | 45u;
constexpr unsigned long kRegularFileAttributes = 0100644ul << 16;
// Deflate cannot expand a byte of its stream into more than 1032 bytes (a 258-byte match coded
// in two bits), so a deflated entry claiming more is lying about its size.
constexpr unsigned long long kDeflateMaxRatio = 1032;
// minizip and zlib take 32-bit lengths; larger buffers go through in slices.
constexpr std::size_t kSliceSize = std::size_t{1} << 30;
constexpr std::size_t kMaxNameBytes = 0xFFFF;
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
constexpr std::size_t kInflateInputSize = std::size_t{1} << 16;
// stdio's default buffer is far smaller than minizip's reads and writes of 16 to 64 KiB.
constexpr std::size_t kStreamBufferSize = std::size_t{1} << 18;

// Code page 437, bytes 0x80 to 0xFF: the name encoding of entries without the UTF-8 flag.
constexpr char16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The file under minizip. We open it ourselves (exclusive creation of the temporary file, wide
// paths on Windows) and hand minizip a pointer to this record in place of a file name.
struct ZipStream {
    std::FILE* file = nullptr;
    bool syncOnClose = false; // written archives reach the disk before they are renamed
    bool failed = false;      // a write, seek, flush or close went wrong
};

// ---- operating-system file access ----

#ifdef _WIN32
// The UTF-16 form of a UTF-8 path; empty when it is not UTF-8 or memory cannot be had.
std::wstring WidePath(const std::string& path) noexcept {
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    try {
        std::wstring wide(static_cast<std::size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], length);
        wide.resize(static_cast<std::size_t>(length - 1));
        return wide;
    } catch (...) {
        return std::wstring();
    }
}

std::FILE* OpenForReading(const std::string& path) {
    const std::wstring wide = WidePath(path);
    std::FILE* file = nullptr;
    if (wide.empty() || _wfopen_s(&file, wide.c_str(), L"rb") != 0) {
        return nullptr;
    }
    return file;
}

// Creates path, failing when it exists; alreadyExists tells that case from the others.
std::FILE* CreateExclusive(const std::string& path, int /*permissions*/, bool& alreadyExists) {
    alreadyExists = false;
    const std::wstring wide = WidePath(path);
    int descriptor = -1;
    if (wide.empty() || _wsopen_s(&descriptor, wide.c_str(),
                                  _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                  _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
        alreadyExists = errno == EEXIST;
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "w+b");
    if (file == nullptr) {
        _close(descriptor);
        _wremove(wide.c_str());
    }
    return file;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::string& path) {
    _wremove(WidePath(path).c_str());
}

bool SyncFile(std::FILE* file) {
    return _commit(_fileno(file)) == 0;
}

bool SeekFile(std::FILE* file, long long offset, int origin) {
    return _fseeki64(file, offset, origin) == 0;
}

ZPOS64_T TellFile(std::FILE* file) {
    return static_cast<ZPOS64_T>(_ftelli64(file));
}

int TargetPermissions(const std::string&) {
    return 0;
}
#else
std::FILE* OpenForReading(const std::string& path) {
    return std::fopen(path.c_str(), "rb");
}

// Creates path with the given permission bits, failing when it exists; alreadyExists tells that
// case from the others.
std::FILE* CreateExclusive(const std::string& path, int permissions, bool& alreadyExists) {
    alreadyExists = false;
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        alreadyExists = errno == EEXIST;
        return nullptr;
    }
    // The archive that replaces a file keeps that file's permissions.
    if (permissions >= 0) {
        (void)::fchmod(descriptor, static_cast<mode_t>(permissions));
    }
    std::FILE* file = ::fdopen(descriptor, "w+b");
    if (file == nullptr) {
        ::close(descriptor);
        ::unlink(path.c_str());
    }
    return file;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
}

bool SyncFile(std::FILE* file) {
    return ::fsync(::fileno(file)) == 0;
}

bool SeekFile(std::FILE* file, long long offset, int origin) {
    if (offset > std::numeric_limits<off_t>::max() || offset < std::numeric_limits<off_t>::min()) {
        return false;
    }
    return ::fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

ZPOS64_T TellFile(std::FILE* file) {
    return static_cast<ZPOS64_T>(::ftello(file));
}

// The permission bits of the file at path, or -1 when there is none.
int TargetPermissions(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return -1;
    }
    return static_cast<int>(status.st_mode & 07777);
}
#endif

// ---- minizip file functions over ZipStream ----

extern "C" {
static voidpf ZipStreamOpen(voidpf, const void* stream, int) {
    return const_cast<void*>(stream);
}

static uLong ZipStreamRead(voidpf, voidpf stream, void* buffer, uLong size) {
    return static_cast<uLong>(std::fread(buffer, 1, size, static_cast<ZipStream*>(stream)->file));
}

static uLong ZipStreamWrite(voidpf, voidpf stream, const void* buffer, uLong size) {
    ZipStream* zipStream = static_cast<ZipStream*>(stream);
    const std::size_t written = std::fwrite(buffer, 1, size, zipStream->file);
    if (written != size) {
        zipStream->failed = true;
    }
    return static_cast<uLong>(written);
}

static ZPOS64_T ZipStreamTell(voidpf, voidpf stream) {
    return TellFile(static_cast<ZipStream*>(stream)->file);
}

static long ZipStreamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        whence = SEEK_CUR;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        whence = SEEK_END;
    }
    // minizip passes a backward relative seek as a negative number converted to ZPOS64_T.
    long long signedOffset = 0;
    if (whence == SEEK_SET) {
        if (offset > static_cast<ZPOS64_T>(LLONG_MAX)) {
            return -1;
        }
        signedOffset = static_cast<long long>(offset);
    } else {
        signedOffset = offset > static_cast<ZPOS64_T>(LLONG_MAX)
                           ? -static_cast<long long>(~offset) - 1
                           : static_cast<long long>(offset);
    }
    return SeekFile(static_cast<ZipStream*>(stream)->file, signedOffset, whence) ? 0 : -1;
}

static int ZipStreamClose(voidpf, voidpf stream) {
    ZipStream* zipStream = static_cast<ZipStream*>(stream);
    if (zipStream->syncOnClose &&
        (std::fflush(zipStream->file) != 0 || !SyncFile(zipStream->file))) {
        zipStream->failed = true;
    }
    if (std::fclose(zipStream->file) != 0) {
        zipStream->failed = true;
    }
    zipStream->file = nullptr;
    return zipStream->failed ? -1 : 0;
}

static int ZipStreamError(voidpf, voidpf stream) {
    return std::ferror(static_cast<ZipStream*>(stream)->file);
}
}

zlib_filefunc64_def ZipStreamFunctions() {
    zlib_filefunc64_def functions;
    functions.zopen64_file = ZipStreamOpen;
    functions.zread_file = ZipStreamRead;
    functions.zwrite_file = ZipStreamWrite;
    functions.ztell64_file = ZipStreamTell;
    functions.zseek64_file = ZipStreamSeek;
    functions.zclose_file = ZipStreamClose;
    functions.zerror_file = ZipStreamError;
    functions.opaque = nullptr;
    return functions;
}

// Closes the stream if minizip did not (it leaves it open on some of its failures).
void CloseStream(ZipStream& stream) {
    if (stream.file != nullptr) {
        std::fclose(stream.file);
        stream.file = nullptr;
    }
}

// ---- names ----

// The UTF-8 name of an entry as recorded: as it stands with the UTF-8 flag, else code page 437.
std::string DecodeEntryName(const char* bytes, std::size_t length, bool utf8) {
    if (utf8) {
        return std::string(bytes, length);
    }
    std::string name;
    name.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        char encoded[4];
        const char* end = ZELUtf8::Encode(byte < 0x80 ? byte : kCodePage437[byte - 0x80], encoded);
        name.append(encoded, static_cast<std::size_t>(end - encoded));
    }
    return name;
}

// True when the bytes are well-formed UTF-8; allAscii tells whether every byte is below 0x80.
bool IsUtf8(const unsigned char* bytes, std::size_t length, bool& allAscii) {
    allAscii = true;
    for (std::size_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        allAscii = false;
        std::uint32_t codePoint = 0;
        if (!ZELLightXmlText::DecodeUtf8(bytes, length, &i, &codePoint)) {
            return false;
        }
    }
    return true;
}

// The entry time in minizip's form: local time, clamped to what the zip's DOS date can hold.
zip_fileinfo EntryInfo(unsigned long time) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.external_fa = kRegularFileAttributes;
    const std::time_t seconds = time == 0 ? std::time(nullptr) : static_cast<std::time_t>(time);
    std::tm local;
#ifdef _WIN32
    const bool converted = localtime_s(&local, &seconds) == 0;
#else
    const bool converted = localtime_r(&seconds, &local) != nullptr;
#endif
    if (!converted || local.tm_year < 80) {
        info.tmz_date.tm_year = 1980;
        info.tmz_date.tm_mday = 1;
        return info;
    }
    if (local.tm_year > 207) {
        local = std::tm();
        local.tm_year = 207;
        local.tm_mon = 11;
        local.tm_mday = 31;
        local.tm_hour = 23;
        local.tm_min = 59;
        local.tm_sec = 58;
    }
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec > 59 ? 59 : local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
    return info;
}

// A name for the temporary file beside target that no other writer picks.
std::string TemporaryPath(const std::string& target, const void* salt) {
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t value =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    value ^= reinterpret_cast<std::uintptr_t>(salt) * 0x9E3779B97F4A7C15ull;
    value ^= (counter.fetch_add(1, std::memory_order_relaxed) + 1) * 0xBF58476D1CE4E5B9ull;
#ifdef _WIN32
    value ^= static_cast<std::uint64_t>(GetCurrentProcessId()) << 32;
#else
    value ^= static_cast<std::uint64_t>(::getpid()) << 32;
#endif
    value ^= value >> 31;
    value *= 0x94D049BB133111EBull;
    value ^= value >> 29;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(value));
    return target + suffix;
}

struct Entry {
    std::string name;
    unsigned long long size = 0;
    unsigned long long compressedSize = 0;
    unsigned long crc = 0;
    unsigned long method = 0;
    bool encrypted = false;
    unz64_file_pos position{};
    // The local header's offset when the Zip64 record gives it (an entry starting 4 GiB or more
    // into the archive), for the readers of minizip that miss it.
    unsigned long long zip64Offset = 0;
    bool hasZip64Offset = false;
};

std::uint64_t Get64(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Takes the sizes an entry records as 0xFFFFFFFF, and the offset that follows them, from its
// Zip64 extra field. minizip's reader skips that field where unsigned long has 64 bits.
void ApplyZip64Sizes(Entry& entry, const unsigned char* extra, std::size_t length) {
    const unsigned long long kDeferred = 0xFFFFFFFFull;
    for (std::size_t at = 0; at + 4 <= length;) {
        const unsigned int id = extra[at] | extra[at + 1] << 8;
        const std::size_t size = extra[at + 2] | extra[at + 3] << 8;
        const unsigned char* data = extra + at + 4;
        at += 4 + size;
        if (id != 0x0001 || at > length) {
            continue;
        }
        std::size_t used = 0;
        if (entry.size == kDeferred && used + 8 <= size) {
            entry.size = Get64(data + used);
            used += 8;
        }
        if (entry.compressedSize == kDeferred && used + 8 <= size) {
            entry.compressedSize = Get64(data + used);
            used += 8;
        }
        if (used + 8 <= size) {
            entry.zip64Offset = Get64(data + used);
            entry.hasZip64Offset = true;
        }
        return;
    }
}

// Lists the entries of an open reader and indexes them by name (the first of equal names wins).
long LoadEntries(unzFile reader, std::vector<Entry>& entries,
                 std::unordered_map<std::string_view, unsigned int>& byName) {
    unz_global_info64 global;
    if (unzGetGlobalInfo64(reader, &global) != UNZ_OK) {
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
        if (unzGetCurrentFileInfo64(reader, &info, nameBuffer.data(),
                                    static_cast<uLong>(nameBuffer.size()), extraBuffer.data(),
                                    static_cast<uLong>(extraBuffer.size()), nullptr, 0) != UNZ_OK) {
            return E_FAIL;
        }
        Entry entry;
        if (unzGetFilePos64(reader, &entry.position) != UNZ_OK) {
            return E_FAIL;
        }
        const std::size_t nameLength =
            info.size_filename < kMaxNameBytes ? info.size_filename : kMaxNameBytes;
        entry.name =
            DecodeEntryName(nameBuffer.data(), nameLength, (info.flag & kUtf8NameFlag) != 0);
        entry.size = info.uncompressed_size;
        entry.compressedSize = info.compressed_size;
        ApplyZip64Sizes(entry, extraBuffer.data(),
                        info.size_file_extra < extraBuffer.size() ? info.size_file_extra
                                                                  : extraBuffer.size());
        entry.crc = info.crc;
        entry.method = info.compression_method;
        entry.encrypted = (info.flag & kEncryptedFlag) != 0;
        if (entries.size() >= UINT_MAX) {
            return E_FAIL;
        }
        entries.push_back(std::move(entry));
        status = unzGoToNextFile(reader);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        return E_FAIL;
    }
    // Indexed only now: the views point into names whose storage no longer moves.
    byName.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        byName.emplace(entries[i].name, static_cast<unsigned int>(i));
    }
    return S_OK;
}

} // namespace

struct ZELSysZipFile::State {
    ZELSysZipOpenMode mode = ZELSysZipRead;
    ZipStream stream;
    zlib_filefunc64_def functions = ZipStreamFunctions();
    unzFile reader = nullptr;
    zipFile writer = nullptr;
    std::string targetPath;
    std::string temporaryPath;
    bool entryOpen = false;
    bool failed = false; // writing: something was lost, so Close must not replace the target
    // Reading.
    unsigned long long archiveSize = ULLONG_MAX; // bounds the stored data of every entry
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, unsigned int> byName;
    // The open entry, read as its stored bytes and inflated here: minizip's own reading goes by
    // the 32-bit sizes, which a Zip64 entry leaves at 0xFFFFFFFF where unsigned long is 64-bit.
    const Entry* entry = nullptr;
    unsigned long long entryDelivered = 0; // bytes handed out
    unsigned long long rawConsumed = 0;    // stored bytes read from the file
    unsigned long crc = 0;
    bool streamEnded = false; // deflate: the end of the stream was reached
    z_stream inflater{};
    bool inflaterReady = false;
    std::vector<unsigned char> input; // deflate: stored bytes not inflated yet
    // Writing: names already in the archive.
    std::unordered_set<std::string> writtenNames;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Closes whatever is still open and removes a temporary file that was not renamed.
    ~State() {
        if (reader != nullptr) {
            EndEntry();
            unzClose(reader);
        }
        if (writer != nullptr) {
            // zipClose frees minizip's state; the archive it completes is thrown away.
            zipClose(writer, nullptr);
        }
        CloseStream(stream);
        if (!temporaryPath.empty()) {
            RemoveFile(temporaryPath);
        }
    }

    // Reading: opens the entry for its stored bytes. Returns false when it cannot be read.
    bool BeginEntry(const Entry& opened) {
        EndEntry();
        if (opened.encrypted || (opened.method != 0 && opened.method != Z_DEFLATED) ||
            unzGoToFilePos64(reader, &opened.position) != UNZ_OK) {
            return false;
        }
        // The stored bytes are read straight from the file: minizip would refill its buffer by
        // its own idea of the compressed size, which fails near the end of the file when that
        // size is deferred to the Zip64 record.
        int method = 0;
        int level = 0;
        ZPOS64_T dataPosition = 0;
        if (unzOpenCurrentFile2(reader, &method, &level, 1) == UNZ_OK) {
            dataPosition = unzGetCurrentFileZStreamPos64(reader);
        } else if (!opened.hasZip64Offset || !LocateData(opened, dataPosition)) {
            return false;
        }
        entryOpen = true;
        if (dataPosition > static_cast<ZPOS64_T>(LLONG_MAX) ||
            !SeekFile(stream.file, static_cast<long long>(dataPosition), SEEK_SET)) {
            EndEntry();
            return false;
        }
        entry = &opened;
        entryDelivered = 0;
        rawConsumed = 0;
        crc = crc32(0, nullptr, 0);
        streamEnded = false;
        if (opened.method == Z_DEFLATED) {
            input.resize(kInflateInputSize);
            inflater = z_stream();
            inflaterReady = inflateInit2(&inflater, -MAX_WBITS) == Z_OK;
            if (!inflaterReady) {
                EndEntry();
                return false;
            }
        }
        return true;
    }

    // The position of the entry's stored bytes, from the local header at its Zip64 offset,
    // which must carry the entry's name. Returns false when there is no such header.
    bool LocateData(const Entry& located, ZPOS64_T& dataPosition) {
        unsigned char header[30];
        if (located.zip64Offset > static_cast<unsigned long long>(LLONG_MAX) ||
            !SeekFile(stream.file, static_cast<long long>(located.zip64Offset), SEEK_SET) ||
            std::fread(header, 1, sizeof header, stream.file) != sizeof header ||
            std::memcmp(header, "PK\x03\x04", 4) != 0) {
            return false;
        }
        const std::size_t nameLength = header[26] | header[27] << 8;
        const std::size_t extraLength = header[28] | header[29] << 8;
        std::string name(nameLength, '\0');
        if (std::fread(&name[0], 1, nameLength, stream.file) != nameLength ||
            DecodeEntryName(name.data(), nameLength,
                            (header[6] | header[7] << 8) & kUtf8NameFlag) != located.name) {
            return false;
        }
        dataPosition = located.zip64Offset + sizeof header + nameLength + extraLength;
        return true;
    }

    void EndEntry() noexcept {
        if (inflaterReady) {
            inflateEnd(&inflater);
            inflaterReady = false;
        }
        if (entryOpen) {
            unzCloseCurrentFile(reader);
            entryOpen = false;
        }
        entry = nullptr;
    }

    // Stored bytes of the entry, at most size, never beyond its compressed size. Returns the
    // count (0 when there are no more), or -1 when they cannot be read.
    long ReadRaw(void* buffer, std::size_t size) {
        const unsigned long long left = entry->compressedSize - rawConsumed;
        const std::size_t want = static_cast<std::size_t>(left < size ? left : size);
        if (want == 0) {
            return 0;
        }
        const std::size_t read = std::fread(buffer, 1, want, stream.file);
        if (read < want && std::ferror(stream.file) != 0) {
            return -1;
        }
        rawConsumed += read;
        return static_cast<long>(read);
    }

    // The entry's next bytes, at most size (at most kSliceSize): some unless the data has ended.
    // Returns the count, or -1 when the data is damaged.
    long ReadData(char* buffer, std::size_t size) {
        long produced = 0;
        if (entry->method == 0) {
            produced = ReadRaw(buffer, size);
        } else if (!streamEnded) {
            inflater.next_out = reinterpret_cast<Bytef*>(buffer);
            inflater.avail_out = static_cast<uInt>(size);
            while (inflater.avail_out == size) {
                if (inflater.avail_in == 0) {
                    const long read = ReadRaw(input.data(), input.size());
                    if (read < 0) {
                        return -1;
                    }
                    inflater.next_in = input.data();
                    inflater.avail_in = static_cast<uInt>(read);
                }
                const int status = inflate(&inflater, Z_NO_FLUSH);
                if (status == Z_STREAM_END) {
                    streamEnded = true;
                    break;
                }
                if (status == Z_BUF_ERROR && inflater.avail_in == 0) {
                    break; // the stored bytes ran out inside the stream
                }
                if (status != Z_OK && status != Z_BUF_ERROR) {
                    return -1;
                }
            }
            produced = static_cast<long>(size - inflater.avail_out);
        }
        if (produced > 0) {
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(produced));
        }
        return produced;
    }

    // True when the entry, read up to its recorded size, ends there with its recorded checksum.
    bool EntryComplete() {
        char extra = 0;
        const long more = ReadData(&extra, 1);
        return more == 0 && (entry->method == 0 || streamEnded) && crc == entry->crc;
    }
};

namespace {

// Opens a reader over the file at path, taking ownership of the stream.
unzFile OpenReader(const std::string& path, ZipStream& stream, zlib_filefunc64_def& functions) {
    stream.file = OpenForReading(path);
    if (stream.file == nullptr) {
        return nullptr;
    }
    std::setvbuf(stream.file, nullptr, _IOFBF, kStreamBufferSize);
    unzFile reader = unzOpen2_64(&stream, &functions);
    if (reader == nullptr) {
        CloseStream(stream);
    }
    return reader;
}

// The size of an open file, or ULLONG_MAX when it cannot be told; its position is kept.
unsigned long long FileSize(std::FILE* file) {
    const ZPOS64_T position = TellFile(file);
    const bool measured = SeekFile(file, 0, SEEK_END);
    const ZPOS64_T size = TellFile(file);
    SeekFile(file, static_cast<long long>(position), SEEK_SET);
    return measured ? size : ULLONG_MAX;
}

// Copies the file at path to the end of an open stream.
bool CopyFileInto(const std::string& path, std::FILE* target) {
    std::FILE* source = OpenForReading(path);
    if (source == nullptr) {
        return false;
    }
    char* buffer = new (std::nothrow) char[kCopyBufferSize];
    bool copied = buffer != nullptr;
    while (copied) {
        const std::size_t count = std::fread(buffer, 1, kCopyBufferSize, source);
        if (count > 0 && std::fwrite(buffer, 1, count, target) != count) {
            copied = false;
        }
        if (count < kCopyBufferSize) {
            copied = copied && std::ferror(source) == 0;
            break;
        }
    }
    delete[] buffer;
    std::fclose(source);
    return copied && std::fflush(target) == 0;
}

} // namespace

ZELSysZipFile::ZELSysZipFile() noexcept : state_(nullptr) {}

ZELSysZipFile::~ZELSysZipFile() {
    delete state_;
}

long ZELSysZipFile::OpenZip(ZELUnicodeString* path, ZELSysZipOpenMode mode) {
    if (path == nullptr || path->IsEmpty() ||
        (mode != ZELSysZipCreate && mode != ZELSysZipAppend && mode != ZELSysZipRead)) {
        return E_INVALIDARG;
    }
    if (state_ != nullptr) {
        return E_FAIL;
    }
    State* state = new (std::nothrow) State;
    if (state == nullptr) {
        return E_OUTOFMEMORY;
    }
    long result = E_FAIL;
    try {
        state->mode = mode;
        state->targetPath.assign(path->ConvertToChar(),
                                 static_cast<std::size_t>(path->GetLengthInByte()));
        if (mode == ZELSysZipRead) {
            state->reader = OpenReader(state->targetPath, state->stream, state->functions);
            result = state->reader == nullptr
                         ? E_FAIL
                         : LoadEntries(state->reader, state->entries, state->byName);
            if (result == S_OK) {
                state->archiveSize = FileSize(state->stream.file);
            }
        } else {
            result = S_OK;
            if (mode == ZELSysZipAppend) {
                // The names already there, so that appending cannot make two entries of one.
                ZipStream listingStream;
                zlib_filefunc64_def functions = ZipStreamFunctions();
                unzFile listing = OpenReader(state->targetPath, listingStream, functions);
                result = listing == nullptr ? E_FAIL
                                            : LoadEntries(listing, state->entries, state->byName);
                if (listing != nullptr) {
                    unzClose(listing);
                }
                CloseStream(listingStream);
                for (const Entry& entry : state->entries) {
                    state->writtenNames.insert(entry.name);
                }
                state->entries.clear();
                state->byName.clear();
            }
            const int permissions = TargetPermissions(state->targetPath);
            bool exists = true;
            for (int attempt = 0; result == S_OK && exists && attempt < 100; ++attempt) {
                state->temporaryPath = TemporaryPath(state->targetPath, state);
                state->stream.file = CreateExclusive(state->temporaryPath, permissions, exists);
            }
            if (state->stream.file == nullptr) {
                state->temporaryPath.clear();
                result = E_FAIL;
            }
            if (result == S_OK) {
                state->stream.syncOnClose = true;
                std::setvbuf(state->stream.file, nullptr, _IOFBF, kStreamBufferSize);
                if (mode == ZELSysZipAppend &&
                    !CopyFileInto(state->targetPath, state->stream.file)) {
                    result = E_FAIL;
                }
            }
            if (result == S_OK) {
                state->writer = zipOpen2_64(&state->stream,
                                            mode == ZELSysZipAppend ? APPEND_STATUS_ADDINZIP
                                                                    : APPEND_STATUS_CREATE,
                                            nullptr, &state->functions);
                result = state->writer == nullptr ? E_FAIL : S_OK;
            }
        }
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_FAIL;
    }
    if (result != S_OK) {
        delete state;
        return result;
    }
    state_ = state;
    return S_OK;
}

long ZELSysZipFile::OpenFileInZip(ZELUnicodeString* name, int level, unsigned long time) {
    if (name == nullptr) {
        return E_INVALIDARG;
    }
    if (state_ == nullptr) {
        return E_FAIL;
    }
    const std::string_view bytes(name->ConvertToChar(),
                                 static_cast<std::size_t>(name->GetLengthInByte()));
    if (state_->mode == ZELSysZipRead) {
        state_->EndEntry();
        const auto found = state_->byName.find(bytes);
        if (found == state_->byName.end()) {
            return E_FAIL;
        }
        try {
            return state_->BeginEntry(state_->entries[found->second]) ? S_OK : E_FAIL;
        } catch (...) {
            state_->EndEntry();
            return E_OUTOFMEMORY;
        }
    }

    bool ascii = true;
    if (level < -1 || level > 9 || bytes.size() > kMaxNameBytes ||
        std::memchr(bytes.data(), 0, bytes.size()) != nullptr ||
        !IsUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), ascii)) {
        return E_INVALIDARG;
    }
    if (state_->failed) {
        return E_FAIL;
    }
    try {
        if (state_->writtenNames.count(std::string(bytes)) != 0) {
            return E_INVALIDARG;
        }
        if (state_->entryOpen && CloseFileInZip() != S_OK) {
            return E_FAIL;
        }
        const zip_fileinfo info = EntryInfo(time);
        // Zip64 throughout: the size of an entry is not known when it starts.
        const int status = zipOpenNewFileInZip4_64(
            state_->writer, bytes.data(), &info, nullptr, 0, nullptr, 0, nullptr,
            level == 0 ? 0 : Z_DEFLATED, level, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
            nullptr, 0, kVersionMadeBy, ascii ? 0 : kUtf8NameFlag, 1);
        if (status != ZIP_OK || state_->stream.failed) {
            state_->failed = true;
            return E_FAIL;
        }
        state_->entryOpen = true;
        state_->writtenNames.emplace(bytes);
    } catch (...) {
        // Only the bookkeeping of names can throw; the entry in the archive is unaffected.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

long ZELSysZipFile::AddBufferInZip(const char* buffer, std::size_t size) {
    if ((buffer == nullptr && size != 0) || size > static_cast<std::size_t>(PTRDIFF_MAX)) {
        return E_INVALIDARG;
    }
    if (state_ == nullptr || state_->writer == nullptr || !state_->entryOpen || state_->failed) {
        return E_FAIL;
    }
    for (std::size_t done = 0; done < size;) {
        const std::size_t slice = size - done < kSliceSize ? size - done : kSliceSize;
        if (zipWriteInFileInZip(state_->writer, buffer + done, static_cast<unsigned>(slice)) !=
                ZIP_OK ||
            state_->stream.failed) {
            state_->failed = true;
            return E_FAIL;
        }
        done += slice;
    }
    return S_OK;
}

long ZELSysZipFile::ReadBufferInZip(char* buffer, std::size_t size, std::size_t* count) {
    if (count != nullptr) {
        *count = 0;
    }
    if (buffer == nullptr && size != 0) {
        return E_INVALIDARG;
    }
    if (state_ == nullptr || state_->reader == nullptr || !state_->entryOpen) {
        return E_FAIL;
    }
    std::size_t done = 0;
    long result = S_OK;
    while (done < size) {
        // Never beyond the recorded size: bytes past it would not be the entry's.
        const unsigned long long left = state_->entry->size - state_->entryDelivered;
        if (left == 0) {
            break;
        }
        std::size_t want = size - done < kSliceSize ? size - done : kSliceSize;
        want = left < want ? static_cast<std::size_t>(left) : want;
        const long read = state_->ReadData(buffer + done, want);
        if (read <= 0) {
            // Damaged, or the data ran out before the recorded size.
            result = E_FAIL;
            break;
        }
        done += static_cast<std::size_t>(read);
        state_->entryDelivered += static_cast<unsigned long long>(read);
    }
    if (count != nullptr) {
        *count = done;
    }
    return result;
}

long ZELSysZipFile::CloseFileInZip() {
    if (state_ == nullptr || !state_->entryOpen) {
        return E_FAIL;
    }
    if (state_->reader != nullptr) {
        // An entry read to its recorded size must end there with its checksum; one left earlier
        // is not checked.
        const bool complete =
            state_->entryDelivered != state_->entry->size || state_->EntryComplete();
        state_->EndEntry();
        return complete ? S_OK : E_FAIL;
    }
    state_->entryOpen = false;
    if (zipCloseFileInZip(state_->writer) != ZIP_OK || state_->stream.failed) {
        state_->failed = true;
        return E_FAIL;
    }
    return S_OK;
}

long ZELSysZipFile::Close() {
    if (state_ == nullptr) {
        return E_FAIL;
    }
    long result = S_OK;
    if (state_->writer != nullptr) {
        if (state_->entryOpen && CloseFileInZip() != S_OK) {
            result = E_FAIL;
        }
        const int status = zipClose(state_->writer, nullptr);
        state_->writer = nullptr;
        CloseStream(state_->stream);
        if (status != ZIP_OK || state_->failed || state_->stream.failed ||
            !RenameOver(state_->temporaryPath, state_->targetPath)) {
            result = E_FAIL;
        } else {
            state_->temporaryPath.clear();
        }
    }
    delete state_;
    state_ = nullptr;
    return result;
}

unsigned int ZELSysZipFile::GetEntryCount() const noexcept {
    return state_ == nullptr ? 0 : static_cast<unsigned int>(state_->entries.size());
}

long ZELSysZipFile::GetEntry(unsigned int index, ZELUnicodeString* name, unsigned long long* size,
                             unsigned long long* compressedSize) const {
    if (state_ == nullptr || state_->reader == nullptr) {
        return E_FAIL;
    }
    if (index >= state_->entries.size()) {
        return E_INVALIDARG;
    }
    const Entry& entry = state_->entries[index];
    if (name != nullptr) {
        ZELUnicodeString text;
        if (text.Append(entry.name.data(), entry.name.size()) == 0 && !entry.name.empty()) {
            return E_OUTOFMEMORY;
        }
        *name = std::move(text);
    }
    if (size != nullptr) {
        *size = entry.size;
    }
    if (compressedSize != nullptr) {
        *compressedSize = entry.compressedSize;
    }
    return S_OK;
}

long ZELSysZipFile::FindEntry(const ZELUnicodeString& name, unsigned int* index) const {
    if (index == nullptr) {
        return E_INVALIDARG;
    }
    if (state_ == nullptr || state_->reader == nullptr) {
        return E_FAIL;
    }
    const auto found = state_->byName.find(
        std::string_view(name.ConvertToChar(), static_cast<std::size_t>(name.GetLengthInByte())));
    if (found == state_->byName.end()) {
        return S_FALSE;
    }
    *index = found->second;
    return S_OK;
}

unsigned long long ZELSysZipFile::GetEntryReadLimit(unsigned int index) const noexcept {
    if (state_ == nullptr || state_->reader == nullptr || index >= state_->entries.size()) {
        return 0;
    }
    const Entry& entry = state_->entries[index];
    if (entry.encrypted) {
        return 0;
    }
    // A compressed size that the file cannot hold is a lie: only what the file holds counts.
    const unsigned long long stored =
        entry.compressedSize < state_->archiveSize ? entry.compressedSize : state_->archiveSize;
    if (entry.method == 0) {
        return stored;
    }
    if (entry.method == Z_DEFLATED) {
        return stored > ULLONG_MAX / kDeflateMaxRatio ? ULLONG_MAX : stored * kDeflateMaxRatio;
    }
    return 0;
}

long ZELSysZipFile::ListEntries(ZELUnicodeString*& names, unsigned long long*& sizes,
                                unsigned int& count) const {
    if (state_ == nullptr || state_->reader == nullptr) {
        return E_FAIL;
    }
    const unsigned int total = GetEntryCount();
    if (total == 0) {
        names = nullptr;
        sizes = nullptr;
        count = 0;
        return S_OK;
    }
    ZELUnicodeString* newNames = new (std::nothrow) ZELUnicodeString[total];
    unsigned long long* newSizes = new (std::nothrow) unsigned long long[total];
    long result = newNames != nullptr && newSizes != nullptr ? S_OK : E_OUTOFMEMORY;
    for (unsigned int i = 0; i < total && result == S_OK; ++i) {
        result = GetEntry(i, &newNames[i], &newSizes[i], nullptr);
    }
    if (result != S_OK) {
        delete[] newNames;
        delete[] newSizes;
        return result;
    }
    names = newNames;
    sizes = newSizes;
    count = total;
    return S_OK;
}
