#ifndef ZELZipStreamIo_h
#define ZELZipStreamIo_h

// The bytes of an archive read: an open file or a block of memory. The zip file opens the file
// itself (through file access: wide paths, the system's reasons).

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

struct ZELZipStream {
    std::FILE* file = nullptr;             // the file form; owned by the zip file, not here
    const unsigned char* memory = nullptr; // the memory form; borrowed
    std::size_t memorySize = 0;
    std::size_t memoryPosition = 0;
    bool failed = false; // a read or seek of the file went wrong
    std::string failure; // the system's reason for the first that did
    int systemError = 0; // and its number

    // The file form holds a run of the file's bytes read ahead, from heldStart on: the directory
    // reads the central records a few dozen bytes at a time, each after a seek, and the file sees
    // large reads only.
    std::unique_ptr<unsigned char[]> held;
    std::size_t heldCapacity = 0;
    std::size_t heldSize = 0;
    unsigned long long heldStart = 0;
    unsigned long long position = 0;     // where the next read goes
    unsigned long long filePosition = 0; // where the file itself stands
    unsigned long long fileEnd = 0;      // the file's size (ULLONG_MAX: unknown)
    std::size_t expected = 0;            // see ZELZipStreamExpect; 0 when not known
};

// Makes stream the file form over file, opened for reading, at the file's present position.
// Returns false when the memory for its run cannot be had.
bool ZELZipStreamUseFile(ZELZipStream& stream, std::FILE* file) noexcept;

// Reads up to size bytes at the stream's position. Returns the count (short at the end), or
// -1 on a read error.
long long ZELZipStreamRead(ZELZipStream& stream, void* buffer, std::size_t size) noexcept;

// The next size bytes of the stream, in memory until the next call on the stream, the position
// moved past them; null (position kept) when they are more than the stream holds at once or
// than there are.
const unsigned char* ZELZipStreamTake(ZELZipStream& stream, std::size_t size) noexcept;

// Tells the file form that the reads from the position on need about size bytes (an entry's
// local header and stored data), so that a jump away from the run reads those rather than a
// whole run: readers that take entries far apart (threads sharing out an archive's entries)
// would otherwise read many times the archive. Reads that go on through the run still read whole
// runs. Holds for the next read of the stream only.
void ZELZipStreamExpect(ZELZipStream& stream, std::size_t size) noexcept;

// Moves the stream to position. Returns false when it cannot be moved there.
bool ZELZipStreamSeekTo(ZELZipStream& stream, unsigned long long position) noexcept;

// The stream's size in bytes, its position kept; ULLONG_MAX when it cannot be told.
unsigned long long ZELZipStreamSize(ZELZipStream& stream) noexcept;

#endif
