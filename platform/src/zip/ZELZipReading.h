#ifndef ZELZipReading_h
#define ZELZipReading_h

// What a zip file open for reading holds: the bytes (a file, or memory borrowed from the
// caller), the directory, and the entry being read, inflated in one call with libdeflate when it
// is read whole, or through zlib's stream in pieces.

#include <ZELPlatform/ZELSysZipFile.h>

#include "zip/ZELZipDeflate.h"
#include "zip/ZELZipDirectory.h"
#include "zip/ZELZipFailure.h"
#include "zip/ZELZipStreamIo.h"

#include <zlib.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class ZELSysZipFile::Reading {
public:
    Reading() = default;
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    // Opens the archive at path, or the one held by size bytes at bytes (borrowed), and reads its
    // directory. Returns S_OK; otherwise failure's result.
    long OpenFile(const std::string& path, ZELZipFailure& failure);
    long OpenMemory(const char* bytes, std::size_t size, ZELZipFailure& failure);
    // Opens the archive that other has open again (the file at its path, or its memory), sharing
    // other's directory rather than reading it. Returns S_OK; otherwise failure's result (E_FAIL
    // for a file that cannot be opened or whose size is no longer the archive's).
    long OpenShared(const Reading& other, ZELZipFailure& failure);

    const ZELZipDirectory& Directory() const noexcept { return *directory_; }
    unsigned long long ArchiveSize() const noexcept { return archiveSize_; }

    // Opens the entry at index for its bytes, leaving the one open, if any, unchecked. Returns
    // S_OK; otherwise failure's result (no entry is open then).
    long BeginEntry(unsigned int index, ZELZipFailure& failure);
    bool EntryOpen() const noexcept { return entry_ != nullptr; }
    // Leaves the open entry, if any, unchecked.
    void DropEntry() noexcept;

    // Reads up to size bytes of the open entry, never beyond its recorded size, and sets count
    // to the number delivered. Returns S_OK; otherwise failure's result.
    long Read(char* buffer, std::size_t size, std::size_t& count, ZELZipFailure& failure);

    // Ends the open entry. Returns S_OK; E_FAIL when the entry, read up to its recorded size, does
    // not end there or does not match its recorded checksum (one left before is not checked).
    long EndEntry(ZELZipFailure& failure);

private:
    long UseStream(ZELZipFailure& failure);
    // Opens the file at path_ and reads it through the stream.
    long UsePath(ZELZipFailure& failure);
    long ReadRaw(void* buffer, std::size_t size);
    long ReadData(char* buffer, std::size_t size);
    bool InflateWhole(char* buffer);

    std::FILE* input_ = nullptr; // the file form's file
    ZELZipStream stream_;
    unsigned long long archiveSize_ = 0; // bounds the stored data of every entry
    std::string path_;                   // the file form's path, for OpenShared
    // Never null once open; shared, unchanged, by the readers that OpenShared made of this one.
    std::shared_ptr<const ZELZipDirectory> directory_;
    ZELZipDeflate deflate_; // inflating whole entries in one call
    // The open entry.
    const ZELZipEntry* entry_ = nullptr;
    unsigned long long entryData_ = 0;      // where its stored bytes begin
    unsigned long long entryDelivered_ = 0; // bytes handed out
    unsigned long long rawConsumed_ = 0;    // stored bytes read from the stream
    unsigned long crc_ = 0;
    bool streamEnded_ = false; // deflate: the end of the stream was reached
    z_stream inflater_{};
    bool inflaterReady_ = false;
    std::vector<unsigned char> inflateInput_; // deflate: stored bytes not inflated yet
};

#endif
