#ifndef ZELZipStreamIo_h
#define ZELZipStreamIo_h

// The bytes of an archive: an open file or a block of memory. The zip file opens the file itself
// (through file access: wide paths, temporaries beside their targets). Reading goes through
// these functions; writing goes through minizip, handed a pointer to a ZELZipStream in place of a
// file name, whose calls the functions made by ZELZipStreamFunctions serve.

#include <minizip/ioapi.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

struct ZELZipStream {
    std::FILE* file = nullptr;             // the file form; owned by the zip file, not here
    const unsigned char* memory = nullptr; // the memory form (reading only); borrowed
    std::size_t memorySize = 0;
    std::size_t memoryPosition = 0;
    bool failed = false; // a read, write, seek or flush went wrong
    std::string failure; // the system's reason for the first that did
    int systemError = 0; // and its number

    // The file form holds a run of the file's bytes from heldStart on. Writing, they are the
    // bytes not handed to the file yet: minizip goes back to every local header once its entry
    // is written to fill in the CRC and sizes, and a return that lands in the run changes it in
    // memory. Reading, they are bytes read ahead: the directory reads the central
    // records a few dozen bytes at a time, each after a seek. Either way the file sees large
    // reads and writes only, and stdio no seeks that flush its buffer.
    std::unique_ptr<unsigned char[]> held;
    std::size_t heldCapacity = 0;
    std::size_t heldSize = 0;
    unsigned long long heldStart = 0;
    unsigned long long position = 0;     // where the next read or write goes
    unsigned long long filePosition = 0; // where the file itself stands
    unsigned long long fileEnd = 0;      // reading: the file's size (ULLONG_MAX: unknown)
    bool writing = false;
};

// Makes stream the file form over file (opened for reading or for writing, as writing says),
// at the file's present position. Returns false when the memory for its run cannot be had.
bool ZELZipStreamUseFile(ZELZipStream& stream, std::FILE* file, bool writing) noexcept;

// minizip's 64-bit file functions over a ZELZipStream.
zlib_filefunc64_def ZELZipStreamFunctions() noexcept;

// Reads up to size bytes at the stream's position. Returns the count (short at the end), or
// -1 on a read error.
long long ZELZipStreamRead(ZELZipStream& stream, void* buffer, std::size_t size) noexcept;

// The next size bytes of a stream read, in memory until the next call on the stream, the
// position moved past them; null (position kept) when they are more than the stream holds at
// once or than there are.
const unsigned char* ZELZipStreamTake(ZELZipStream& stream, std::size_t size) noexcept;

// Moves the stream to position. Returns false when it cannot be moved there.
bool ZELZipStreamSeekTo(ZELZipStream& stream, unsigned long long position) noexcept;

// The stream's size in bytes, its position kept; ULLONG_MAX when it cannot be told.
unsigned long long ZELZipStreamSize(ZELZipStream& stream) noexcept;

#endif
