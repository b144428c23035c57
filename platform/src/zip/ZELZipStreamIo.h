#ifndef ZELZipStreamIo_h
#define ZELZipStreamIo_h

// The bytes under minizip: an open file or a block of memory. The zip file opens the file
// itself (through file access: wide paths, temporaries beside their targets) and hands minizip
// a pointer to a ZipStream in place of a file name; these functions serve minizip's calls.

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdio>
#include <memory>

struct ZELZipStream {
    std::FILE* file = nullptr;             // the file form; owned by the zip file, not here
    const unsigned char* memory = nullptr; // the memory form (reading only); borrowed
    std::size_t memorySize = 0;
    std::size_t memoryPosition = 0;
    bool failed = false; // a read, write, seek or flush went wrong

    // Writing a file: bytes not yet handed to the file, a run of it from pendingStart on.
    // minizip goes back to every local header once its entry is written to fill in the CRC and
    // sizes; through stdio each such return costs a flush, a seek and a read of the block. Here
    // a return that lands in the run changes it in memory, and the file sees large writes only.
    std::unique_ptr<unsigned char[]> pending;
    std::size_t pendingCapacity = 0;
    std::size_t pendingSize = 0;
    unsigned long long pendingStart = 0;
    unsigned long long position = 0;     // where the next write or read goes
    unsigned long long filePosition = 0; // where the file itself stands
};

// Gives a file stream opened for writing the run of pending bytes above, its position that of
// the file. Returns false when the memory cannot be had.
bool ZELZipStreamBufferWrites(ZELZipStream& stream) noexcept;

// Hands the pending bytes to the file (not flushing stdio). Returns false when that fails.
bool ZELZipStreamFlushPending(ZELZipStream& stream) noexcept;

// minizip's 64-bit file functions over a ZELZipStream.
zlib_filefunc64_def ZELZipStreamFunctions() noexcept;

// Reads up to size bytes at the stream's position. Returns the count (short at the end), or
// -1 on a read error.
long long ZELZipStreamRead(ZELZipStream& stream, void* buffer, std::size_t size) noexcept;

// Moves the stream to position. Returns false when it cannot be moved there.
bool ZELZipStreamSeekTo(ZELZipStream& stream, unsigned long long position) noexcept;

// The stream's size in bytes, its position kept; ULLONG_MAX when it cannot be told.
unsigned long long ZELZipStreamSize(ZELZipStream& stream) noexcept;

#endif
