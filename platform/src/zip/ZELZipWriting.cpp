#include "zip/ZELZipWriting.h"

#include "zip/ZELZipDirectory.h"
#include "zip/ZELZipNames.h"
#include "zip/ZELZipReading.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

constexpr unsigned int kUtf8NameFlag = 0x800;
// Entries are made by "Unix" (host 3) with zip 4.5 (Zip64), as regular files readable by all and
// writable by their owner. A DOS host would make readers take every name as code page 437, the
// UTF-8 flag notwithstanding, and a Unix host needs the mode bits.
constexpr unsigned int kVersionMadeBy = (3u << 8) | 45u;
constexpr unsigned int kVersionNeeded = 20;      // deflate
constexpr unsigned int kVersionNeededZip64 = 45; // Zip64 records
constexpr std::uint32_t kRegularFileAttributes = 0100644u << 16;
constexpr unsigned int kDeflated = 8;
constexpr std::size_t kMaxNameBytes = 0xFFFF;
constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
// The file sees large writes only: the records and small entries gather in its buffer.
constexpr std::size_t kFileBufferSize = std::size_t{1} << 20;
// Every time this much more is written, the system is asked to start putting it on the disk, so
// that the archive's completion does not wait for all of it at once.
constexpr unsigned long long kWriteBackStep = 1ull << 20;
// Sizes and offsets from this on, and counts from 0xFFFF on, need the Zip64 form.
constexpr unsigned long long kZip64Size = 0xFFFFFFFFull;
constexpr unsigned long long kZip64Count = 0xFFFF;

void Put(std::string& out, unsigned long long value, int count) {
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// The entry time as the zip's DOS time and date: local time, clamped to what they can hold
// (1980 to 2107).
void DosTime(unsigned long time, unsigned int& dosTime, unsigned int& dosDate) {
    const std::time_t seconds = time == 0 ? std::time(nullptr) : static_cast<std::time_t>(time);
    std::tm local;
    if (!ZELFileAccess::LocalTime(seconds, local) || local.tm_year < 80) {
        dosTime = 0;
        dosDate = (1u << 5) | 1u; // 1980-01-01
        return;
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
    const unsigned int second = static_cast<unsigned int>(local.tm_sec > 59 ? 59 : local.tm_sec);
    dosTime = second / 2 + 32u * static_cast<unsigned int>(local.tm_min) +
              2048u * static_cast<unsigned int>(local.tm_hour);
    dosDate = static_cast<unsigned int>(local.tm_mday) +
              32u * static_cast<unsigned int>(local.tm_mon + 1) +
              512u * static_cast<unsigned int>(local.tm_year - 80);
}

// The general purpose flags of an entry: its name's encoding and, deflated, the option the level
// stands for (maximum from 8 on, fast at 2, super fast at 1).
unsigned int EntryFlags(const std::string& name, int level) {
    bool ascii = true;
    ZELZipIsUtf8(reinterpret_cast<const unsigned char*>(name.data()), name.size(), ascii);
    unsigned int flags = ascii ? 0 : kUtf8NameFlag;
    if (level != 0) {
        const int deflateLevel = ZELZipDeflateLevel(level);
        flags |= deflateLevel >= 8 ? 2u : deflateLevel == 2 ? 4u : deflateLevel == 1 ? 6u : 0u;
    }
    return flags;
}

} // namespace

long ZELSysZipFile::Writing::Begin(const std::string& path, bool append, ZELZipFailure& failure) {
    Reading listing;
    if (append) {
        // The entries there stay where they are: the new ones follow them, and their central
        // records come first in the new directory.
        if (listing.OpenFile(path, failure) != S_OK) {
            return failure.result;
        }
        for (const ZELZipEntry& entry : listing.Directory().entries) {
            names_.insert(entry.name);
        }
    }
    ZELFileAccess::Reason reason;
    if (!output_.Begin(path, true, reason)) {
        return failure.System(reason.text, reason.errorNumber);
    }
    std::setvbuf(output_.File(), nullptr, _IOFBF, kFileBufferSize);
    if (!append) {
        return S_OK;
    }
    const ZELZipDirectory& directory = listing.Directory();
    ZELFileAccess::Reason reasonOfRead;
    std::FILE* source = ZELFileAccess::OpenForReading(path, reasonOfRead);
    if (source == nullptr) {
        return failure.System(reasonOfRead.text, reasonOfRead.errorNumber);
    }
    std::vector<char> buffer(kCopyBufferSize);
    long result = S_OK;
    const unsigned long long keep = directory.directoryStart + directory.directorySize;
    for (unsigned long long copied = 0; result == S_OK && copied < keep;) {
        const std::size_t want =
            static_cast<std::size_t>(keep - copied < buffer.size() ? keep - copied : buffer.size());
        const std::size_t count = std::fread(buffer.data(), 1, want, source);
        if (count == 0) {
            result = std::ferror(source) != 0
                         ? failure.System(ZELFileAccess::LastFailure())
                         : failure.Set(E_FAIL, ZELSysZipReasonDamagedDirectory,
                                       "the archive ends before its central directory");
        } else if (copied < directory.directoryStart) {
            // The bytes before the directory go to the file, the directory's to the records.
            const std::size_t before = static_cast<std::size_t>(
                std::min<unsigned long long>(count, directory.directoryStart - copied));
            result = Write(buffer.data(), before, failure);
            central_.append(buffer.data() + before, count - before);
        } else {
            central_.append(buffer.data(), count);
        }
        copied += count;
    }
    std::fclose(source);
    bytesBefore_ = directory.bytesBefore;
    entryCount_ = directory.entries.size();
    comment_ = directory.comment;
    return result;
}

long ZELSysZipFile::Writing::Write(const void* bytes, std::size_t size, ZELZipFailure& failure) {
    if (size != 0 && std::fwrite(bytes, 1, size, output_.File()) != size) {
        failure.System(ZELFileAccess::LastFailure());
        return Lose(failure);
    }
    position_ += size;
    if (position_ - writtenBack_ >= kWriteBackStep) {
        output_.StartWriteBack();
        writtenBack_ = position_;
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
    if (Failed()) {
        std::vector<char>().swap(pending_);
        return Lost(failure);
    }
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

// The local header, the stored bytes, and the central record kept for the directory. An entry
// takes the Zip64 form only when its sizes need it; its central record defers to its Zip64
// field each value that needs it, its offset included.
long ZELSysZipFile::Writing::Store(const std::string& name, unsigned long time,
                                   const ZELSysZipCompressedEntry& entry, ZELZipFailure& failure) {
    const unsigned long long stored = entry.data.size();
    const bool zip64 = entry.size >= kZip64Size || stored >= kZip64Size;
    const unsigned long long offset = position_ - bytesBefore_;
    unsigned int dosTime = 0;
    unsigned int dosDate = 0;
    DosTime(time, dosTime, dosDate);
    const unsigned int method = entry.level == 0 ? 0 : kDeflated;
    // What the local header and the central record share, from the version needed on.
    std::string common;
    Put(common, zip64 ? kVersionNeededZip64 : kVersionNeeded, 2);
    Put(common, EntryFlags(name, entry.level), 2);
    Put(common, method, 2);
    Put(common, dosTime, 2);
    Put(common, dosDate, 2);
    Put(common, entry.crc, 4);

    std::string local = "PK\x03\x04" + common;
    Put(local, zip64 ? kZip64Size : stored, 4);
    Put(local, zip64 ? kZip64Size : entry.size, 4);
    Put(local, name.size(), 2);
    Put(local, zip64 ? 20 : 0, 2);
    local += name;
    if (zip64) {
        Put(local, 0x0001, 2);
        Put(local, 16, 2);
        Put(local, entry.size, 8);
        Put(local, stored, 8);
    }

    std::string deferred;
    for (unsigned long long value : {entry.size, stored, offset}) {
        if (value >= kZip64Size) {
            Put(deferred, value, 8);
        }
    }
    std::string record = "PK\x01\x02";
    Put(record, kVersionMadeBy, 2);
    record += common;
    Put(record, stored >= kZip64Size ? kZip64Size : stored, 4);
    Put(record, entry.size >= kZip64Size ? kZip64Size : entry.size, 4);
    Put(record, name.size(), 2);
    Put(record, deferred.empty() ? 0 : 4 + deferred.size(), 2);
    Put(record, 0, 2); // comment
    Put(record, 0, 2); // disk
    Put(record, 0, 2); // internal attributes
    Put(record, kRegularFileAttributes, 4);
    Put(record, offset >= kZip64Size ? kZip64Size : offset, 4);
    record += name;
    if (!deferred.empty()) {
        Put(record, 0x0001, 2);
        Put(record, deferred.size(), 2);
        record += deferred;
    }
    if (Write(local.data(), local.size(), failure) != S_OK ||
        Write(entry.data.data(), entry.data.size(), failure) != S_OK) {
        return failure.result;
    }
    central_ += record;
    ++entryCount_;
    return S_OK;
}

long ZELSysZipFile::Writing::Finish(ZELZipFailure& failure) {
    if (entryOpen_ && EndEntry(failure) != S_OK) {
        return failure.result;
    }
    if (Failed()) {
        return Lost(failure);
    }
    const unsigned long long directoryOffset = position_ - bytesBefore_;
    const unsigned long long directorySize = central_.size();
    std::string end;
    if (entryCount_ >= kZip64Count || directoryOffset >= kZip64Size ||
        directorySize >= kZip64Size) {
        end = "PK\x06\x06";
        Put(end, 44, 8); // the record's size after this field
        Put(end, kVersionMadeBy, 2);
        Put(end, kVersionNeededZip64, 2);
        Put(end, 0, 4); // this disk
        Put(end, 0, 4); // the directory's disk
        Put(end, entryCount_, 8);
        Put(end, entryCount_, 8);
        Put(end, directorySize, 8);
        Put(end, directoryOffset, 8);
        end += "PK\x06\x07";
        Put(end, 0, 4); // the Zip64 end record's disk
        Put(end, directoryOffset + directorySize, 8);
        Put(end, 1, 4); // disks
    }
    end += "PK\x05\x06";
    Put(end, 0, 2);
    Put(end, 0, 2);
    Put(end, entryCount_ < kZip64Count ? entryCount_ : kZip64Count, 2);
    Put(end, entryCount_ < kZip64Count ? entryCount_ : kZip64Count, 2);
    Put(end, directorySize < kZip64Size ? directorySize : kZip64Size, 4);
    Put(end, directoryOffset < kZip64Size ? directoryOffset : kZip64Size, 4);
    Put(end, comment_.size(), 2);
    end += comment_;
    if (Write(central_.data(), central_.size(), failure) != S_OK ||
        Write(end.data(), end.size(), failure) != S_OK) {
        return failure.result;
    }
    ZELFileAccess::Reason reason;
    if (!output_.Commit(reason)) {
        return failure.System(reason.text, reason.errorNumber);
    }
    return S_OK;
}
