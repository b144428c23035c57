#ifndef ZELZipStreamIo_h
#define ZELZipStreamIo_h

// The bytes under minizip: an open file or a block of memory. The zip file opens the file
// itself (through file access: wide paths, temporaries beside their targets) and hands minizip
// a pointer to a ZipStream in place of a file name; these functions serve minizip's calls.

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdio>

struct ZELZipStream {
    std::FILE* file = nullptr;             // the file form; owned by the zip file, not here
    const unsigned char* memory = nullptr; // the memory form (reading only); borrowed
    std::size_t memorySize = 0;
    std::size_t memoryPosition = 0;
    bool failed = false; // a read, write, seek or flush went wrong
};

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
