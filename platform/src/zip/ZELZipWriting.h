#ifndef ZELZipWriting_h
#define ZELZipWriting_h

// What a zip file open for writing holds: the temporary file that becomes the archive, the entry
// being gathered, the central records written so far and the names already in the archive.
// Entries are compressed whole (ZELZipDeflate), so that each local header is written once with
// the entry's sizes and checksum, and the file is written from start to end without a step back.

#include <ZELPlatform/ZELSysZipFile.h>

#include "file/ZELFileAccess.h"
#include "zip/ZELZipDeflate.h"
#include "zip/ZELZipFailure.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ZELSysZipFile::Writing {
public:
    Writing() = default;
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;

    // Starts the archive at path: afresh, or after the entries of the archive there (append).
    // Returns S_OK; otherwise failure's result.
    long Begin(const std::string& path, bool append, ZELZipFailure& failure);

    // Checks a new entry's name and level. Returns S_OK; otherwise failure's result.
    long CheckEntry(std::string_view name, int level, ZELZipFailure& failure) const;

    // Starts gathering the entry named name (checked), ending the one open, if any.
    long StartEntry(std::string_view name, int level, unsigned long time, ZELZipFailure& failure);
    bool EntryOpen() const noexcept { return entryOpen_; }

    // Appends bytes to the open entry. Returns S_OK; otherwise failure's result.
    long Add(const char* bytes, std::size_t size, ZELZipFailure& failure);

    // Compresses and stores the open entry. Returns S_OK; otherwise failure's result.
    long EndEntry(ZELZipFailure& failure);

    // Stores an entry compressed ahead, named name (checked), ending the one open, if any.
    long AddCompressed(std::string_view name, const ZELSysZipCompressedEntry& entry,
                       unsigned long time, ZELZipFailure& failure);

    // Completes the archive and puts it at its path. Returns S_OK; otherwise failure's result.
    long Finish(ZELZipFailure& failure);

private:
    long Store(const std::string& name, unsigned long time, const ZELSysZipCompressedEntry& entry,
               ZELZipFailure& failure);
    long Write(const void* bytes, std::size_t size, ZELZipFailure& failure);
    long Lose(ZELZipFailure& failure); // records failure as the archive's loss, returns it
    long Lost(ZELZipFailure& failure) const;
    bool Failed() const noexcept { return lost_.result != S_OK; }

    ZELReplacingFile output_;            // the temporary that becomes the archive
    unsigned long long position_ = 0;    // bytes written to it
    unsigned long long writtenBack_ = 0; // bytes the system was last asked to put on the disk
    unsigned long long bytesBefore_ = 0; // appending: bytes before the archive in its file
    std::string central_;                // the central records, those kept first
    unsigned long long entryCount_ = 0;
    std::string comment_; // appending: the archive's comment, kept
    ZELZipFailure lost_;  // the first failure that lost the archive
    // The open entry, gathered until it ends, and the names already in the archive.
    bool entryOpen_ = false;
    std::string pendingName_;
    int pendingLevel_ = 0;
    unsigned long pendingTime_ = 0;
    std::vector<char> pending_;
    std::unordered_set<std::string> names_;
    ZELZipDeflate deflate_; // one compressor for every entry
};

#endif
