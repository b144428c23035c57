#include "zip/ZELZipStreamIo.h"

#include "file/ZELFileAccess.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The runs held in memory. Writing: large enough for the entries of a usual document and their
// local headers, so that minizip's return to a header seldom reaches the file. Reading: a few
// thousand central records, or dozens of usual entries, per read of the file.
constexpr std::size_t kWriteRunSize = std::size_t{1} << 20;
constexpr std::size_t kReadRunSize = std::size_t{1} << 18;

// Records the first failed call of the file with the system's reason for it.
void MarkFailed(ZELZipStream& stream) noexcept {
    if (stream.failed) {
        return;
    }
    stream.failed = true;
    stream.systemError = ZELFileAccess::LastErrorNumber();
    try {
        stream.failure = ZELFileAccess::LastReason();
    } catch (...) {
        stream.failure.clear();
    }
}

ZELZipStream& StreamOf(voidpf stream) {
    return *static_cast<ZELZipStream*>(stream);
}

// The position a seek from origin by minizip's offset reaches from base, which passes a
// backward relative seek as a negative number converted to ZPOS64_T. As in a file, a position
// may lie beyond the end (reads there give nothing), never before the start. Returns false for
// such a position.
bool Target(unsigned long long base, ZPOS64_T offset, unsigned long long& position) {
    if (offset > static_cast<ZPOS64_T>(LLONG_MAX)) {
        const unsigned long long back = ~offset + 1;
        if (back > base) {
            return false;
        }
        position = base - back;
        return true;
    }
    position = base + offset;
    return position >= base;
}

// Moves the file itself to position, unless it stands there.
bool SeekFile(ZELZipStream& stream, unsigned long long position) {
    if (stream.filePosition == position) {
        return true;
    }
    if (position > static_cast<unsigned long long>(LLONG_MAX) ||
        !ZELFileAccess::Seek(stream.file, static_cast<long long>(position), SEEK_SET)) {
        MarkFailed(stream);
        return false;
    }
    stream.filePosition = position;
    return true;
}

// Writing: hands the held bytes to the file.
bool FlushHeld(ZELZipStream& stream) {
    if (!stream.writing || stream.heldSize == 0) {
        return true;
    }
    const std::size_t size = stream.heldSize;
    stream.heldSize = 0;
    if (!SeekFile(stream, stream.heldStart)) {
        return false;
    }
    const std::size_t written = std::fwrite(stream.held.get(), 1, size, stream.file);
    stream.filePosition += written;
    if (written != size) {
        MarkFailed(stream);
        return false;
    }
    return true;
}

// The size of the file with the held bytes in it, the position kept; ULLONG_MAX when it
// cannot be told.
unsigned long long FileSize(ZELZipStream& stream) {
    if (!stream.writing && stream.fileEnd != ULLONG_MAX) {
        return stream.fileEnd;
    }
    if (!FlushHeld(stream) || !ZELFileAccess::Seek(stream.file, 0, SEEK_END)) {
        return ULLONG_MAX;
    }
    const long long size = ZELFileAccess::Tell(stream.file);
    if (size < 0) {
        stream.filePosition = ULLONG_MAX; // unknown: the next use seeks
        return ULLONG_MAX;
    }
    stream.filePosition = static_cast<unsigned long long>(size);
    return stream.filePosition;
}

std::size_t WriteFile(ZELZipStream& stream, const void* buffer, std::size_t size) {
    if (!stream.writing) {
        MarkFailed(stream);
        return 0;
    }
    if (stream.heldSize == 0) {
        stream.heldStart = stream.position;
    }
    const bool inRun = stream.position >= stream.heldStart &&
                       stream.position - stream.heldStart <= stream.heldSize &&
                       size <= stream.heldCapacity - (stream.position - stream.heldStart);
    if (!inRun) {
        if (!FlushHeld(stream)) {
            return 0;
        }
        if (size >= stream.heldCapacity) {
            if (!SeekFile(stream, stream.position)) {
                return 0;
            }
            const std::size_t written = std::fwrite(buffer, 1, size, stream.file);
            stream.filePosition += written;
            stream.position += written;
            if (written != size) {
                MarkFailed(stream);
            }
            return written;
        }
        stream.heldStart = stream.position;
    }
    const auto offset = static_cast<std::size_t>(stream.position - stream.heldStart);
    std::memcpy(stream.held.get() + offset, buffer, size);
    if (offset + size > stream.heldSize) {
        stream.heldSize = offset + size;
    }
    stream.position += size;
    return size;
}

// Reading: fills the run with bytes that hold the wanted ones from the position on (wanted at
// most the run's size). Returns false on a read error.
bool ReadAhead(ZELZipStream& stream, std::size_t wanted) {
    unsigned long long start = stream.position;
    if (stream.heldSize != 0 && stream.position < stream.heldStart) {
        // A step back (from the end records to the directory, from there to a local header): the
        // run ends where the wanted bytes do, so that the next steps back find theirs held.
        const unsigned long long end = stream.position + wanted;
        start = end > stream.heldCapacity ? end - stream.heldCapacity : 0;
    }
    stream.heldStart = start;
    stream.heldSize = 0;
    // Nothing is asked of the file beyond its end: hostile archives point there again and again.
    const std::size_t want = start >= stream.fileEnd ? 0
                             : stream.fileEnd - start < stream.heldCapacity
                                 ? static_cast<std::size_t>(stream.fileEnd - start)
                                 : stream.heldCapacity;
    if (want == 0 || !SeekFile(stream, start)) {
        return want == 0;
    }
    const std::size_t read = std::fread(stream.held.get(), 1, want, stream.file);
    stream.filePosition += read;
    stream.heldSize = read;
    if (read < want && std::ferror(stream.file) != 0) {
        MarkFailed(stream);
        return false;
    }
    return true;
}

// The bytes held from the position on (0 when it lies outside the run).
std::size_t HeldFromPosition(const ZELZipStream& stream) {
    if (stream.writing || stream.position < stream.heldStart ||
        stream.position - stream.heldStart >= stream.heldSize) {
        return 0;
    }
    return stream.heldSize - static_cast<std::size_t>(stream.position - stream.heldStart);
}

long long ReadFile(ZELZipStream& stream, void* buffer, std::size_t size) {
    // A stream written reads what minizip appends after: the held bytes go to the file first,
    // and stdio wants a seek between a write and a read (the next write seeks again too).
    if (stream.writing) {
        if (!FlushHeld(stream) || !SeekFile(stream, stream.position)) {
            return -1;
        }
        const std::size_t read = std::fread(buffer, 1, size, stream.file);
        stream.filePosition = ULLONG_MAX;
        if (read < size && std::ferror(stream.file) != 0) {
            MarkFailed(stream);
            return -1;
        }
        stream.position += read;
        return static_cast<long long>(read);
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size && stream.position < stream.fileEnd) {
        std::size_t available = HeldFromPosition(stream);
        if (available == 0) {
            if (size - done >= stream.heldCapacity) {
                // Large reads (whole entries) go straight to the caller.
                if (!SeekFile(stream, stream.position)) {
                    return -1;
                }
                const std::size_t want = size - done;
                const std::size_t read = std::fread(out + done, 1, want, stream.file);
                stream.filePosition += read;
                stream.position += read;
                done += read;
                if (read < want && std::ferror(stream.file) != 0) {
                    MarkFailed(stream);
                    return -1;
                }
                break;
            }
            if (!ReadAhead(stream, size - done)) {
                return -1;
            }
            available = HeldFromPosition(stream);
            if (available == 0) {
                break; // the end of the file
            }
        }
        const std::size_t count = available < size - done ? available : size - done;
        std::memcpy(out + done, stream.held.get() + (stream.position - stream.heldStart), count);
        stream.position += count;
        done += count;
    }
    return static_cast<long long>(done);
}

extern "C" {
static voidpf StreamOpen(voidpf, const void* stream, int) {
    return const_cast<void*>(stream);
}

static uLong StreamRead(voidpf, voidpf stream, void* buffer, uLong size) {
    const long long read = ZELZipStreamRead(StreamOf(stream), buffer, size);
    return read < 0 ? 0 : static_cast<uLong>(read);
}

static uLong StreamWrite(voidpf, voidpf stream, const void* buffer, uLong size) {
    ZELZipStream& zipStream = StreamOf(stream);
    if (zipStream.file == nullptr) {
        MarkFailed(zipStream);
        return 0;
    }
    return static_cast<uLong>(WriteFile(zipStream, buffer, size));
}

static ZPOS64_T StreamTell(voidpf, voidpf stream) {
    ZELZipStream& zipStream = StreamOf(stream);
    return zipStream.file == nullptr ? zipStream.memoryPosition : zipStream.position;
}

static long StreamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ZELZipStream& zipStream = StreamOf(stream);
    const bool inMemory = zipStream.file == nullptr;
    unsigned long long base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        base = inMemory ? zipStream.memoryPosition : zipStream.position;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        base = inMemory ? zipStream.memorySize : FileSize(zipStream);
        if (base == ULLONG_MAX) {
            return -1;
        }
    }
    unsigned long long position = 0;
    if (!Target(base, offset, position) || position > static_cast<unsigned long long>(LLONG_MAX) ||
        (inMemory && position > SIZE_MAX)) {
        return -1;
    }
    if (inMemory) {
        zipStream.memoryPosition = static_cast<std::size_t>(position);
    } else {
        zipStream.position = position;
    }
    return 0;
}

// The file itself is closed by its owner; a written one must have reached it whole.
static int StreamClose(voidpf, voidpf stream) {
    ZELZipStream& zipStream = StreamOf(stream);
    if (zipStream.file != nullptr && zipStream.writing && FlushHeld(zipStream) &&
        std::fflush(zipStream.file) != 0) {
        MarkFailed(zipStream);
    }
    return zipStream.failed ? -1 : 0;
}

static int StreamError(voidpf, voidpf stream) {
    ZELZipStream& zipStream = StreamOf(stream);
    return zipStream.failed || (zipStream.file != nullptr && std::ferror(zipStream.file) != 0);
}
}

} // namespace

zlib_filefunc64_def ZELZipStreamFunctions() noexcept {
    zlib_filefunc64_def functions;
    functions.zopen64_file = StreamOpen;
    functions.zread_file = StreamRead;
    functions.zwrite_file = StreamWrite;
    functions.ztell64_file = StreamTell;
    functions.zseek64_file = StreamSeek;
    functions.zclose_file = StreamClose;
    functions.zerror_file = StreamError;
    functions.opaque = nullptr;
    return functions;
}

bool ZELZipStreamUseFile(ZELZipStream& stream, std::FILE* file, bool writing) noexcept {
    const long long position = ZELFileAccess::Tell(file);
    const std::size_t capacity = writing ? kWriteRunSize : kReadRunSize;
    stream.held.reset(new (std::nothrow) unsigned char[capacity]);
    if (stream.held == nullptr || position < 0) {
        stream.held.reset();
        return false;
    }
    stream.file = file;
    stream.writing = writing;
    stream.heldCapacity = capacity;
    stream.heldSize = 0;
    stream.heldStart = 0;
    stream.position = stream.filePosition = static_cast<unsigned long long>(position);
    stream.fileEnd = ULLONG_MAX;
    if (!writing) {
        const unsigned long long end = FileSize(stream);
        if (SeekFile(stream, stream.position)) {
            stream.fileEnd = end;
        }
    }
    return true;
}

long long ZELZipStreamRead(ZELZipStream& stream, void* buffer, std::size_t size) noexcept {
    if (stream.file != nullptr) {
        return ReadFile(stream, buffer, size);
    }
    const std::size_t left =
        stream.memoryPosition < stream.memorySize ? stream.memorySize - stream.memoryPosition : 0;
    const std::size_t count = size < left ? size : left;
    if (count != 0) {
        std::memcpy(buffer, stream.memory + stream.memoryPosition, count);
    }
    stream.memoryPosition += count;
    return static_cast<long long>(count);
}

const unsigned char* ZELZipStreamTake(ZELZipStream& stream, std::size_t size) noexcept {
    if (stream.file == nullptr) {
        if (stream.memoryPosition > stream.memorySize ||
            size > stream.memorySize - stream.memoryPosition) {
            return nullptr;
        }
        const unsigned char* bytes = stream.memory + stream.memoryPosition;
        stream.memoryPosition += size;
        return bytes;
    }
    if (stream.writing || size > stream.heldCapacity) {
        return nullptr;
    }
    if (HeldFromPosition(stream) < size && !ReadAhead(stream, size)) {
        return nullptr;
    }
    if (HeldFromPosition(stream) < size) {
        return nullptr; // the file ends sooner
    }
    const unsigned char* bytes = stream.held.get() + (stream.position - stream.heldStart);
    stream.position += size;
    return bytes;
}

bool ZELZipStreamSeekTo(ZELZipStream& stream, unsigned long long position) noexcept {
    if (position > static_cast<unsigned long long>(LLONG_MAX)) {
        return false;
    }
    if (stream.file == nullptr) {
        if (position > SIZE_MAX) {
            return false;
        }
        stream.memoryPosition = static_cast<std::size_t>(position);
        return true;
    }
    stream.position = position;
    return true;
}

unsigned long long ZELZipStreamSize(ZELZipStream& stream) noexcept {
    return stream.file == nullptr ? stream.memorySize : FileSize(stream);
}
