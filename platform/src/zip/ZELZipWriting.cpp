#include "zip/ZELZipWriting.h"

#include "zip/ZELZipDirectory.h"
#include "zip/ZELZipNames.h"
#include "zip/ZELZipReading.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr unsigned long kUtf8NameFlag = 0x800;
// Entries are made by "Unix" (host 3) with zip 4.5 (Zip64), as regular files readable by all and
// writable by their owner. A DOS host would make readers take every name as code page 437, the
// UTF-8 flag notwithstanding, and a Unix host needs the mode bits.
constexpr unsigned long kVersionMadeBy = (3u << 8) | 45u;
constexpr unsigned long kRegularFileAttributes = 0100644ul << 16;
// minizip takes 32-bit lengths; larger buffers go through in slices.
constexpr std::size_t kSliceSize = std::size_t{1} << 30;
constexpr std::size_t kMaxNameBytes = 0xFFFF;
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
// stdio's default buffer is far smaller than minizip's writes of 16 to 64 KiB.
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

// Copies the file at path to the end of target. Returns S_OK; otherwise failure's result.
long CopyFileInto(const std::string& path, std::FILE* target, ZELZipFailure& failure) {
    std::string reason;
    std::FILE* source = ZELFileAccess::OpenForReading(path, reason);
    if (source == nullptr) {
        return failure.System(reason, ZELFileAccess::LastErrorNumber());
    }
    std::vector<char> buffer(kCopyBufferSize);
    long result = S_OK;
    while (result == S_OK) {
        const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), source);
        if (count > 0 && std::fwrite(buffer.data(), 1, count, target) != count) {
            result = failure.System(ZELFileAccess::LastReason(), ZELFileAccess::LastErrorNumber());
        } else if (count < buffer.size()) {
            if (std::ferror(source) != 0) {
                result =
                    failure.System(ZELFileAccess::LastReason(), ZELFileAccess::LastErrorNumber());
            }
            break;
        }
    }
    std::fclose(source);
    return result;
}

} // namespace

ZELSysZipFile::Writing::~Writing() {
    if (writer_ != nullptr) {
        zipClose(writer_, nullptr);
    }
    // output_ abandons the temporary file.
}

long ZELSysZipFile::Writing::Begin(const std::string& path, bool append, ZELZipFailure& failure) {
    path_ = path;
    bool appending = append;
    if (append) {
        // The names already there, so that appending cannot make two entries of one.
        Reading listing;
        if (listing.OpenFile(path_, failure) != S_OK) {
            return failure.result;
        }
        for (const ZELZipEntry& entry : listing.Directory().entries) {
            names_.insert(entry.name);
        }
        // minizip cannot append to an archive with no entry: it is written afresh.
        appending = !listing.Directory().entries.empty();
    }
    std::string reason;
    if (!output_.Begin(path_, true, reason)) {
        return failure.System(reason, ZELFileAccess::LastErrorNumber());
    }
    std::FILE* const file = output_.File();
    std::setvbuf(file, nullptr, _IOFBF, kStreamBufferSize);
    if (appending && CopyFileInto(path_, file, failure) != S_OK) {
        return failure.result;
    }
    if (appending && std::fflush(file) != 0) {
        return failure.System(ZELFileAccess::LastReason(), ZELFileAccess::LastErrorNumber());
    }
    if (!ZELZipStreamUseFile(stream_, file, true)) {
        return failure.OutOfMemory();
    }
    writer_ = zipOpen2_64(&stream_, appending ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE,
                          nullptr, &functions_);
    if (writer_ == nullptr) {
        if (stream_.failed) {
            return failure.System(stream_.failure, stream_.systemError);
        }
        return failure.Set(E_FAIL, ZELSysZipReasonNotZip, "not a zip archive");
    }
    return S_OK;
}

long ZELSysZipFile::Writing::Lose(ZELZipFailure& failure) {
    if (lost_.result == S_OK) {
        lost_ = failure;
    }
    return failure.result;
}

long ZELSysZipFile::Writing::Lost(ZELZipFailure& failure) const {
    const std::string why = lost_.message.empty()
                                ? std::string("an earlier write of the archive failed")
                                : "an earlier write of the archive failed: " + lost_.message;
    return failure.Set(E_FAIL, ZELSysZipReasonEarlierWriteFailed, why, lost_.systemError);
}

long ZELSysZipFile::Writing::CheckEntry(std::string_view name, int level,
                                        ZELZipFailure& failure) const {
    bool ascii = true;
    if (level < -1 || level > 9) {
        return failure.Set(E_INVALIDARG, ZELSysZipReasonInvalidArgument,
                           "compression level out of range (-1 to 9)");
    }
    if (name.size() > kMaxNameBytes || std::memchr(name.data(), 0, name.size()) != nullptr ||
        !ZELZipIsUtf8(reinterpret_cast<const unsigned char*>(name.data()), name.size(), ascii)) {
        return failure.Set(E_INVALIDARG, ZELSysZipReasonInvalidArgument, "invalid entry name");
    }
    if (Failed()) {
        return Lost(failure);
    }
    if (names_.count(std::string(name)) != 0) {
        return failure.Set(E_INVALIDARG, ZELSysZipReasonDuplicateName,
                           "the archive already has an entry of that name");
    }
    return S_OK;
}

long ZELSysZipFile::Writing::StartEntry(std::string_view name, int level, unsigned long time,
                                        ZELZipFailure& failure) {
    if (entryOpen_ && EndEntry(failure) != S_OK) {
        return failure.result;
    }
    pendingName_.assign(name.data(), name.size());
    pendingLevel_ = level;
    pendingTime_ = time;
    names_.emplace(name);
    entryOpen_ = true;
    return S_OK;
}

long ZELSysZipFile::Writing::Add(const char* bytes, std::size_t size, ZELZipFailure& failure) {
    if (Failed()) {
        return Lost(failure);
    }
    try {
        pending_.insert(pending_.end(), bytes, bytes + size);
    } catch (...) {
        failure.OutOfMemory();
        return Lose(failure);
    }
    return S_OK;
}

long ZELSysZipFile::Writing::EndEntry(ZELZipFailure& failure) {
    entryOpen_ = false;
    ZELSysZipCompressedEntry entry;
    entry.level = pendingLevel_;
    entry.size = pending_.size();
    entry.crc = ZELZipCrc32(0, pending_.data(), pending_.size());
    if (pendingLevel_ == 0) {
        entry.data.swap(pending_);
    } else if (!deflate_.Compress(pending_.data(), pending_.size(), pendingLevel_, entry.data)) {
        std::vector<char>().swap(pending_);
        failure.OutOfMemory();
        return Lose(failure);
    }
    std::vector<char>().swap(pending_);
    return Store(pendingName_, pendingTime_, entry, failure);
}

long ZELSysZipFile::Writing::AddCompressed(std::string_view name,
                                           const ZELSysZipCompressedEntry& entry,
                                           unsigned long time, ZELZipFailure& failure) {
    if (entryOpen_ && EndEntry(failure) != S_OK) {
        return failure.result;
    }
    std::string stored(name);
    names_.insert(stored);
    return Store(stored, time, entry, failure);
}

long ZELSysZipFile::Writing::Store(const std::string& name, unsigned long time,
                                   const ZELSysZipCompressedEntry& entry, ZELZipFailure& failure) {
    bool ascii = true;
    ZELZipIsUtf8(reinterpret_cast<const unsigned char*>(name.data()), name.size(), ascii);
    const unsigned long flags = ascii ? 0 : kUtf8NameFlag;
    const bool deflated = entry.level != 0;
    const zip_fileinfo info = EntryInfo(time);
    const int zip64 = entry.size >= kZip64Size || entry.data.size() >= kZip64Size ? 1 : 0;
    const int status = zipOpenNewFileInZip4_64(
        writer_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, deflated ? Z_DEFLATED : 0,
        deflated ? ZELZipDeflateLevel(entry.level) : 0, 1, -MAX_WBITS, DEF_MEM_LEVEL,
        Z_DEFAULT_STRATEGY, nullptr, 0, kVersionMadeBy, flags, zip64);
    bool written = status == ZIP_OK && !stream_.failed;
    for (std::size_t done = 0; written && done < entry.data.size();) {
        const std::size_t slice =
            entry.data.size() - done < kSliceSize ? entry.data.size() - done : kSliceSize;
        written = zipWriteInFileInZip(writer_, entry.data.data() + done,
                                      static_cast<unsigned>(slice)) == ZIP_OK &&
                  !stream_.failed;
        done += slice;
    }
    if (status == ZIP_OK) {
        written = zipCloseFileInZipRaw64(writer_, entry.size, entry.crc) == ZIP_OK && written &&
                  !stream_.failed;
    }
    if (!written) {
        if (stream_.failed) {
            failure.System(stream_.failure, stream_.systemError);
        } else {
            failure.Set(E_FAIL, ZELSysZipReasonSystemError, "the entry cannot be written");
        }
        return Lose(failure);
    }
    return S_OK;
}

long ZELSysZipFile::Writing::Finish(ZELZipFailure& failure) {
    long result = S_OK;
    if (entryOpen_) {
        result = EndEntry(failure);
    }
    const int status = zipClose(writer_, nullptr);
    writer_ = nullptr;
    if (result != S_OK) {
        return result;
    }
    if (Failed()) {
        return Lost(failure);
    }
    if (status != ZIP_OK || stream_.failed) {
        return stream_.failed ? failure.System(stream_.failure, stream_.systemError)
                              : failure.Set(E_FAIL, ZELSysZipReasonSystemError,
                                            "the archive cannot be completed");
    }
    std::string reason;
    if (!output_.Commit(reason)) {
        return failure.System(reason, ZELFileAccess::LastErrorNumber());
    }
    return S_OK;
}
