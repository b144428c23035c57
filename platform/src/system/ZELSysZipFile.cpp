#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include "file/ZELFileAccess.h"
#include "zip/ZELZipDeflate.h"
#include "zip/ZELZipDirectory.h"
#include "zip/ZELZipNames.h"
#include "zip/ZELZipStreamIo.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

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
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
constexpr std::size_t kInflateInputSize = std::size_t{1} << 16;
// stdio's default buffer is far smaller than minizip's reads and writes of 16 to 64 KiB.
constexpr std::size_t kStreamBufferSize = std::size_t{1} << 18;
// Sizes from this on need the Zip64 form.
constexpr unsigned long long kZip64Size = 0xFFFFFFFFull;

// The entry time in minizip's form: local time, clamped to what the zip's DOS date can hold.
zip_fileinfo EntryInfo(unsigned long time) {
    zip_fileinfo info;
    std::memset(&info, 0, sizeof info);
    info.external_fa = kRegularFileAttributes;
    const std::time_t seconds = time == 0 ? std::time(nullptr) : static_cast<std::time_t>(time);
    std::tm local;
    if (!ZELFileAccess::LocalTime(seconds, local) || local.tm_year < 80) {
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

// Copies the file at path to the end of target.
bool CopyFileInto(const std::string& path, std::FILE* target, std::string& reason) {
    std::FILE* source = ZELFileAccess::OpenForReading(path, reason);
    if (source == nullptr) {
        return false;
    }
    std::vector<char> buffer(kCopyBufferSize);
    bool copied = true;
    while (copied) {
        const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), source);
        if (count > 0 && std::fwrite(buffer.data(), 1, count, target) != count) {
            reason = ZELFileAccess::LastReason();
            copied = false;
        }
        if (count < buffer.size()) {
            if (std::ferror(source) != 0) {
                reason = ZELFileAccess::LastReason();
                copied = false;
            }
            break;
        }
    }
    std::fclose(source);
    return copied;
}

} // namespace

struct ZELSysZipFile::State {
    ZELSysZipOpenMode mode = ZELSysZipRead;
    ZELZipStream stream;
    zlib_filefunc64_def functions = ZELZipStreamFunctions();
    unzFile reader = nullptr;
    zipFile writer = nullptr;
    ZELReplacingFile output; // writing: the temporary that becomes the archive
    std::string targetPath;
    bool entryOpen = false;
    bool failed = false; // writing: something was lost, so Close must not replace the target
    // Reading.
    std::FILE* input = nullptr;                  // the file form's file
    unsigned long long archiveSize = ULLONG_MAX; // bounds the stored data of every entry
    ZELZipDirectory directory;
    // The open entry, read as its stored bytes and inflated here: minizip's own reading goes by
    // the 32-bit sizes, which a Zip64 entry leaves at 0xFFFFFFFF where unsigned long is 64-bit.
    const ZELZipEntry* entry = nullptr;
    unsigned long long entryData = 0;      // where its stored bytes begin
    unsigned long long entryDelivered = 0; // bytes handed out
    unsigned long long rawConsumed = 0;    // stored bytes read from the file
    unsigned long crc = 0;
    bool streamEnded = false; // deflate: the end of the stream was reached
    z_stream inflater{};
    bool inflaterReady = false;
    std::vector<unsigned char> inflateInput; // deflate: stored bytes not inflated yet
    // Writing: the open entry, gathered until it ends, and the names already in the archive.
    std::string pendingName;
    int pendingLevel = 0;
    unsigned long pendingTime = 0;
    unsigned long pendingFlags = 0;
    std::vector<char> pending;
    std::unordered_set<std::string> writtenNames;
    ZELZipDeflate deflate; // whole entries: compressing them, inflating them in one call

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Closes whatever is still open; the temporary of an archive not closed is removed.
    ~State() {
        if (reader != nullptr) {
            EndEntry();
            unzClose(reader);
        }
        if (writer != nullptr) {
            // zipClose frees minizip's state; the archive it completes is thrown away.
            zipClose(writer, nullptr);
        }
        if (input != nullptr) {
            std::fclose(input);
        }
    }

    // Reads the archive from input, which nothing has read yet: the stream holds what it reads
    // ahead, so stdio keeps no buffer of its own.
    long UseInput(std::string& reason) {
        std::setvbuf(input, nullptr, _IONBF, 0);
        if (!ZELZipStreamUseFile(stream, input, false)) {
            reason = "out of memory";
            return E_OUTOFMEMORY;
        }
        return OpenReader(reason);
    }

    // Opens minizip's reader over stream and lists the entries.
    long OpenReader(std::string& reason) {
        reader = unzOpen2_64(&stream, &functions);
        if (reader == nullptr) {
            if (IsEmptyArchive()) {
                return S_OK;
            }
            // An end record with a comment of nearly 64 KiB lies beyond minizip's search: it
            // finds the record when the stream ends with it.
            const unsigned long long record = ZELZipFindDistantEndRecord(stream);
            if (record != ULLONG_MAX && ZELZipStreamEndAt(stream, record + kEndRecordSize)) {
                reader = unzOpen2_64(&stream, &functions);
            }
            if (reader == nullptr) {
                reason = "not a zip archive";
                return E_FAIL;
            }
        }
        const long listed = ZELZipLoadDirectory(reader, stream, directory, reason);
        if (listed == S_OK) {
            archiveSize = ZELZipStreamSize(stream);
        }
        return listed;
    }

    // True when the stream holds an end record alone, with no entry: minizip takes an end record
    // found at offset 0 for none found at all.
    bool IsEmptyArchive() {
        unsigned char record[kEndRecordSize];
        const unsigned long long size = ZELZipStreamSize(stream);
        if (!ZELZipStreamSeekTo(stream, 0) ||
            ZELZipStreamRead(stream, record, sizeof record) !=
                static_cast<long long>(sizeof record) ||
            std::memcmp(record, "PK\x05\x06", 4) != 0) {
            return false;
        }
        const unsigned int entries = record[10] | record[11] << 8;
        const unsigned int commentLength = record[20] | record[21] << 8;
        return entries == 0 && size == sizeof record + commentLength;
    }

    // Reading: opens the entry for its stored bytes. Returns null, or the reason it cannot be.
    const char* BeginEntry(const ZELZipEntry& opened) {
        EndEntry();
        if (opened.encrypted) {
            return "entry is encrypted";
        }
        if (opened.method != 0 && opened.method != Z_DEFLATED) {
            return "unsupported";
        }
        // The stored bytes are read straight from the file: minizip would check the local
        // header's sizes against the central record's 32-bit ones, which differ where another
        // writer defers only the latter to the Zip64 record.
        unsigned long long dataPosition = 0;
        if (!ZELZipLocateData(stream, opened, dataPosition) ||
            !ZELZipStreamSeekTo(stream, dataPosition)) {
            return "entry has no local header where the directory says";
        }
        entry = &opened;
        entryOpen = true;
        entryData = dataPosition;
        entryDelivered = 0;
        rawConsumed = 0;
        crc = crc32(0, nullptr, 0);
        streamEnded = false;
        if (opened.method == Z_DEFLATED) {
            inflateInput.resize(kInflateInputSize);
            inflater = z_stream();
            inflaterReady = inflateInit2(&inflater, -MAX_WBITS) == Z_OK;
            if (!inflaterReady) {
                EndEntry();
                return "out of memory";
            }
        }
        return nullptr;
    }

    void EndEntry() noexcept {
        if (inflaterReady) {
            inflateEnd(&inflater);
            inflaterReady = false;
        }
        entryOpen = false;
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
        const long long read = ZELZipStreamRead(stream, buffer, want);
        if (read < 0) {
            return -1;
        }
        rawConsumed += static_cast<unsigned long long>(read);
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
                    const long read = ReadRaw(inflateInput.data(), inflateInput.size());
                    if (read < 0) {
                        return -1;
                    }
                    inflater.next_in = inflateInput.data();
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

    // Reads the whole deflated entry into buffer (its recorded size) in one call. Returns false,
    // with the entry back at its first byte, when it cannot: the stream is damaged, ends
    // elsewhere, or memory is short. The bytewise reading then finds what is wrong, and where.
    bool InflateWhole(char* buffer) {
        const unsigned long long stored = entry->compressedSize;
        if (stored > archiveSize || entry->size > SIZE_MAX) {
            return false;
        }
        std::vector<unsigned char> copy;
        // Most entries lie within what the stream holds at once (all of them in memory).
        const unsigned char* in = ZELZipStreamTake(stream, static_cast<std::size_t>(stored));
        if (in == nullptr) {
            if (stream.file == nullptr) {
                return false;
            }
            copy.resize(static_cast<std::size_t>(stored));
            if (ZELZipStreamRead(stream, copy.data(), copy.size()) !=
                static_cast<long long>(copy.size())) {
                ZELZipStreamSeekTo(stream, entryData);
                return false;
            }
            in = copy.data();
        }
        const std::size_t size = static_cast<std::size_t>(entry->size);
        if (!deflate.Inflate(in, static_cast<std::size_t>(stored), buffer, size)) {
            ZELZipStreamSeekTo(stream, entryData);
            return false;
        }
        rawConsumed = stored;
        streamEnded = true;
        crc = ZELZipCrc32(0, buffer, size);
        return true;
    }

    // True when the entry, read up to its recorded size, ends there with its recorded checksum.
    bool EntryComplete() {
        char extra = 0;
        const long more = ReadData(&extra, 1);
        return more == 0 && (entry->method == 0 || streamEnded) && crc == entry->crc;
    }

    // Writing: compresses and stores the gathered entry, with the sizes and checksum known.
    // Returns "", or the reason it cannot be stored.
    std::string StoreEntry() {
        entryOpen = false;
        const bool deflated = pendingLevel != 0;
        std::vector<char> compressed;
        if (deflated &&
            !deflate.Compress(pending.data(), pending.size(), pendingLevel, compressed)) {
            failed = true;
            return "out of memory";
        }
        const std::vector<char>& stored = deflated ? compressed : pending;
        const unsigned long crc32 = ZELZipCrc32(0, pending.data(), pending.size());
        const zip_fileinfo info = EntryInfo(pendingTime);
        const int zip64 = pending.size() >= kZip64Size || stored.size() >= kZip64Size ? 1 : 0;
        const int status = zipOpenNewFileInZip4_64(writer, pendingName.c_str(), &info, nullptr, 0,
                                                   nullptr, 0, nullptr, deflated ? Z_DEFLATED : 0,
                                                   deflated ? ZELZipDeflateLevel(pendingLevel) : 0,
                                                   1, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                                   nullptr, 0, kVersionMadeBy, pendingFlags, zip64);
        bool written = status == ZIP_OK && !stream.failed;
        for (std::size_t done = 0; written && done < stored.size();) {
            const std::size_t slice =
                stored.size() - done < kSliceSize ? stored.size() - done : kSliceSize;
            written = zipWriteInFileInZip(writer, stored.data() + done,
                                          static_cast<unsigned>(slice)) == ZIP_OK &&
                      !stream.failed;
            done += slice;
        }
        if (status == ZIP_OK) {
            written = zipCloseFileInZipRaw64(writer, pending.size(), crc32) == ZIP_OK && written &&
                      !stream.failed;
        }
        std::vector<char>().swap(pending);
        if (!written) {
            failed = true;
            return stream.failed ? ZELFileAccess::LastReason() : "the entry cannot be written";
        }
        return std::string();
    }
};

ZELSysZipFile::ZELSysZipFile() noexcept : state_(nullptr) {}

ZELSysZipFile::~ZELSysZipFile() {
    delete state_;
}

long ZELSysZipFile::Fail(long result, const char* reason) noexcept {
    lastError_ = reason;
    return result;
}

long ZELSysZipFile::OpenZip(ZELUnicodeString* path, ZELSysZipOpenMode mode) {
    if (path == nullptr || path->IsEmpty() ||
        (mode != ZELSysZipCreate && mode != ZELSysZipAppend && mode != ZELSysZipRead)) {
        return Fail(E_INVALIDARG, "invalid argument");
    }
    if (state_ != nullptr) {
        return Fail(E_FAIL, "an archive is already open");
    }
    State* state = new (std::nothrow) State;
    if (state == nullptr) {
        return Fail(E_OUTOFMEMORY, "out of memory");
    }
    long result = E_FAIL;
    std::string reason;
    try {
        state->mode = mode;
        state->targetPath.assign(path->ConvertToChar(),
                                 static_cast<std::size_t>(path->GetLengthInByte()));
        if (mode == ZELSysZipRead) {
            state->input = ZELFileAccess::OpenForReading(state->targetPath, reason);
            if (state->input != nullptr) {
                result = state->UseInput(reason);
            }
        } else {
            result = S_OK;
            if (mode == ZELSysZipAppend) {
                // The names already there, so that appending cannot make two entries of one.
                State listing;
                listing.input = ZELFileAccess::OpenForReading(state->targetPath, reason);
                result = listing.input == nullptr ? E_FAIL : listing.UseInput(reason);
                for (const ZELZipEntry& entry : listing.directory.entries) {
                    state->writtenNames.insert(entry.name);
                }
                // minizip cannot append to an archive with no entry: it is written afresh.
                if (result == S_OK && listing.reader == nullptr) {
                    state->mode = ZELSysZipCreate;
                }
            }
            if (result == S_OK && !state->output.Begin(state->targetPath, true, reason)) {
                result = E_FAIL;
            }
            if (result == S_OK) {
                std::FILE* const file = state->output.File();
                std::setvbuf(file, nullptr, _IOFBF, kStreamBufferSize);
                if (state->mode == ZELSysZipAppend &&
                    (!CopyFileInto(state->targetPath, file, reason) || std::fflush(file) != 0)) {
                    result = E_FAIL;
                } else if (!ZELZipStreamUseFile(state->stream, file, true)) {
                    reason = "out of memory";
                    result = E_OUTOFMEMORY;
                }
            }
            if (result == S_OK) {
                state->writer = zipOpen2_64(&state->stream,
                                            state->mode == ZELSysZipAppend ? APPEND_STATUS_ADDINZIP
                                                                           : APPEND_STATUS_CREATE,
                                            nullptr, &state->functions);
                if (state->writer == nullptr) {
                    reason = "not a zip archive";
                    result = E_FAIL;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_FAIL;
    }
    if (result != S_OK) {
        delete state;
        return Fail(result, reason.c_str());
    }
    state_ = state;
    lastError_ = "";
    return S_OK;
}

long ZELSysZipFile::OpenZipInMemory(const char* bytes, std::size_t size) {
    if (bytes == nullptr) {
        return Fail(E_INVALIDARG, "invalid argument");
    }
    if (state_ != nullptr) {
        return Fail(E_FAIL, "an archive is already open");
    }
    State* state = new (std::nothrow) State;
    if (state == nullptr) {
        return Fail(E_OUTOFMEMORY, "out of memory");
    }
    std::string reason;
    long result = E_OUTOFMEMORY;
    try {
        state->stream.memory = reinterpret_cast<const unsigned char*>(bytes);
        state->stream.memorySize = size;
        result = state->OpenReader(reason);
    } catch (...) {
        reason = "out of memory";
    }
    if (result != S_OK) {
        delete state;
        return Fail(result, reason.c_str());
    }
    state_ = state;
    lastError_ = "";
    return S_OK;
}

long ZELSysZipFile::OpenFileInZip(ZELUnicodeString* name, int level, unsigned long time) {
    if (name == nullptr) {
        return Fail(E_INVALIDARG, "invalid argument");
    }
    if (state_ == nullptr) {
        return Fail(E_FAIL, "no archive is open");
    }
    const std::string_view bytes(name->ConvertToChar(),
                                 static_cast<std::size_t>(name->GetLengthInByte()));
    if (state_->mode == ZELSysZipRead) {
        state_->EndEntry();
        const auto found = state_->directory.byName.find(bytes);
        if (found == state_->directory.byName.end()) {
            return Fail(E_FAIL, "no such entry");
        }
        const ZELZipEntry& entry = state_->directory.entries[found->second];
        try {
            const char* refused = state_->BeginEntry(entry);
            if (refused == nullptr) {
                return S_OK;
            }
            if (std::strcmp(refused, "unsupported") != 0) {
                return Fail(E_FAIL, refused);
            }
            const std::string reason = "compression method " + std::to_string(entry.method) + " (" +
                                       ZELZipMethodName(entry.method) + ") is not supported";
            return Fail(E_FAIL, reason.c_str());
        } catch (...) {
            state_->EndEntry();
            return Fail(E_OUTOFMEMORY, "out of memory");
        }
    }

    bool ascii = true;
    if (level < -1 || level > 9) {
        return Fail(E_INVALIDARG, "compression level out of range (-1 to 9)");
    }
    if (bytes.size() > kMaxNameBytes || std::memchr(bytes.data(), 0, bytes.size()) != nullptr ||
        !ZELZipIsUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), ascii)) {
        return Fail(E_INVALIDARG, "invalid entry name");
    }
    if (state_->failed) {
        return Fail(E_FAIL, "an earlier write of the archive failed");
    }
    try {
        if (state_->writtenNames.count(std::string(bytes)) != 0) {
            return Fail(E_INVALIDARG, "the archive already has an entry of that name");
        }
        if (state_->entryOpen && CloseFileInZip() != S_OK) {
            return E_FAIL;
        }
        state_->pendingName.assign(bytes.data(), bytes.size());
        state_->pendingLevel = level;
        state_->pendingTime = time;
        state_->pendingFlags = ascii ? 0 : kUtf8NameFlag;
        state_->writtenNames.emplace(bytes);
        state_->entryOpen = true;
    } catch (...) {
        // Only the bookkeeping of names can throw; the archive is unaffected.
        return Fail(E_OUTOFMEMORY, "out of memory");
    }
    return S_OK;
}

long ZELSysZipFile::AddBufferInZip(const char* buffer, std::size_t size) {
    if ((buffer == nullptr && size != 0) || size > static_cast<std::size_t>(PTRDIFF_MAX)) {
        return Fail(E_INVALIDARG, "invalid argument");
    }
    if (state_ == nullptr || state_->writer == nullptr || !state_->entryOpen) {
        return Fail(E_FAIL, "no entry is being written");
    }
    if (state_->failed) {
        return Fail(E_FAIL, "an earlier write of the archive failed");
    }
    try {
        state_->pending.insert(state_->pending.end(), buffer, buffer + size);
    } catch (...) {
        state_->failed = true;
        return Fail(E_OUTOFMEMORY, "out of memory");
    }
    return S_OK;
}

long ZELSysZipFile::ReadBufferInZip(char* buffer, std::size_t size, std::size_t* count) {
    if (count != nullptr) {
        *count = 0;
    }
    if (buffer == nullptr && size != 0) {
        return Fail(E_INVALIDARG, "invalid argument");
    }
    if (state_ == nullptr || state_->mode != ZELSysZipRead || !state_->entryOpen) {
        return Fail(E_FAIL, "no entry is open for reading");
    }
    std::size_t done = 0;
    long result = S_OK;
    // The whole of a deflated entry at once, the way archives are read: one call to inflate.
    if (state_->entryDelivered == 0 && state_->entry->method == Z_DEFLATED &&
        size >= state_->entry->size && state_->entry->size != 0) {
        try {
            if (state_->InflateWhole(buffer)) {
                done = static_cast<std::size_t>(state_->entry->size);
                state_->entryDelivered = state_->entry->size;
            }
        } catch (const std::bad_alloc&) {
            ZELZipStreamSeekTo(state_->stream, state_->entryData); // read it bytewise instead
        }
    }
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
            result = Fail(E_FAIL, read < 0 ? "entry data is damaged"
                                           : "entry data ends before its recorded size");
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
        return Fail(E_FAIL, "no entry is open");
    }
    if (state_->mode == ZELSysZipRead) {
        // An entry read to its recorded size must end there with its checksum; one left earlier
        // is not checked.
        const bool complete =
            state_->entryDelivered != state_->entry->size || state_->EntryComplete();
        state_->EndEntry();
        return complete ? S_OK : Fail(E_FAIL, "entry does not match its recorded checksum");
    }
    try {
        const std::string refused = state_->StoreEntry();
        return refused.empty() ? S_OK : Fail(E_FAIL, refused.c_str());
    } catch (...) {
        state_->failed = true;
        return Fail(E_OUTOFMEMORY, "out of memory");
    }
}

long ZELSysZipFile::Close() {
    if (state_ == nullptr) {
        return Fail(E_FAIL, "no archive is open");
    }
    long result = S_OK;
    if (state_->writer != nullptr) {
        if (state_->entryOpen && CloseFileInZip() != S_OK) {
            result = E_FAIL;
        }
        const int status = zipClose(state_->writer, nullptr);
        state_->writer = nullptr;
        std::string reason;
        if (result == S_OK && (status != ZIP_OK || state_->failed || state_->stream.failed)) {
            reason = ZELFileAccess::LastReason();
            result = E_FAIL;
        }
        if (result == S_OK && !state_->output.Commit(reason)) {
            result = E_FAIL;
        }
        if (result != S_OK && !reason.empty()) {
            Fail(result, reason.c_str());
        }
    }
    delete state_;
    state_ = nullptr;
    return result;
}

unsigned int ZELSysZipFile::GetEntryCount() const noexcept {
    return state_ == nullptr ? 0 : static_cast<unsigned int>(state_->directory.entries.size());
}

long ZELSysZipFile::GetEntry(unsigned int index, ZELUnicodeString* name, unsigned long long* size,
                             unsigned long long* compressedSize) const {
    if (state_ == nullptr || state_->mode != ZELSysZipRead) {
        return E_FAIL;
    }
    if (index >= state_->directory.entries.size()) {
        return E_INVALIDARG;
    }
    const ZELZipEntry& entry = state_->directory.entries[index];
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

long ZELSysZipFile::GetEntryMethod(unsigned int index, unsigned int* method,
                                   bool* encrypted) const {
    if (state_ == nullptr || state_->mode != ZELSysZipRead) {
        return E_FAIL;
    }
    if (index >= state_->directory.entries.size()) {
        return E_INVALIDARG;
    }
    const ZELZipEntry& entry = state_->directory.entries[index];
    if (method != nullptr) {
        *method = static_cast<unsigned int>(entry.method);
    }
    if (encrypted != nullptr) {
        *encrypted = entry.encrypted;
    }
    return S_OK;
}

const char* ZELSysZipFile::GetMethodName(unsigned int method) noexcept {
    return ZELZipMethodName(method);
}

unsigned int ZELSysZipFile::GetDuplicateNameCount() const noexcept {
    return state_ == nullptr ? 0 : state_->directory.duplicateCount;
}

long ZELSysZipFile::FindEntry(const ZELUnicodeString& name, unsigned int* index) const {
    if (index == nullptr) {
        return E_INVALIDARG;
    }
    if (state_ == nullptr || state_->mode != ZELSysZipRead) {
        return E_FAIL;
    }
    const auto found = state_->directory.byName.find(
        std::string_view(name.ConvertToChar(), static_cast<std::size_t>(name.GetLengthInByte())));
    if (found == state_->directory.byName.end()) {
        return S_FALSE;
    }
    *index = found->second;
    return S_OK;
}

unsigned long long ZELSysZipFile::GetEntryReadLimit(unsigned int index) const noexcept {
    if (state_ == nullptr || state_->mode != ZELSysZipRead ||
        index >= state_->directory.entries.size()) {
        return 0;
    }
    const ZELZipEntry& entry = state_->directory.entries[index];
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
    if (state_ == nullptr || state_->mode != ZELSysZipRead) {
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
