#ifndef ZELZipWriting_h
#define ZELZipWriting_h

// What a zip file open for writing holds: the temporary file that becomes the archive, minizip's
// writer over it, the entry being gathered and the names already in the archive. Entries are
// compressed whole (ZELZipDeflate) and stored with minizip's raw mode, their sizes and checksum
// known before their local header is written.

#include <ZELPlatform/ZELSysZipFile.h>

#include "file/ZELFileAccess.h"
#include "zip/ZELZipDeflate.h"
#include "zip/ZELZipFailure.h"
#include "zip/ZELZipStreamIo.h"

#include <minizip/zip.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ZELSysZipFile::Writing {
public:
    Writing() = default;
    ~Writing();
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

    // The failure that makes the archive lost, repeated by every later call that writes.
    long Lost(ZELZipFailure& failure) const;
    bool Failed() const noexcept { return lost_.result != S_OK; }

private:
    long Store(const std::string& name, unsigned long time, const ZELSysZipCompressedEntry& entry,
               ZELZipFailure& failure);
    long Lose(ZELZipFailure& failure); // records failure as the archive's loss, returns it

    ZELZipStream stream_;
    zlib_filefunc64_def functions_ = ZELZipStreamFunctions();
    zipFile writer_ = nullptr;
    ZELReplacingFile output_; // the temporary that becomes the archive
    std::string path_;
    ZELZipFailure lost_; // the first failure that lost the archive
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
