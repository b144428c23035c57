#include "zip/ZELZipStreamIo.h"

#include "file/ZELFileAccess.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

ZELZipStream& StreamOf(voidpf stream) {
    return *static_cast<ZELZipStream*>(stream);
}

// The position a seek from origin by minizip's offset reaches, which passes a backward relative
// seek as a negative number converted to ZPOS64_T. As in a file, a position may lie beyond the
// end (reads there give nothing), never before the start. Returns false for such a position.
bool Target(const ZELZipStream& stream, ZPOS64_T offset, int origin, unsigned long long& position) {
    if (origin != ZLIB_FILEFUNC_SEEK_CUR && origin != ZLIB_FILEFUNC_SEEK_END) {
        position = offset;
        return position <= SIZE_MAX;
    }
    const unsigned long long base =
        origin == ZLIB_FILEFUNC_SEEK_CUR ? stream.memoryPosition : stream.memorySize;
    if (offset > static_cast<ZPOS64_T>(LLONG_MAX)) {
        const unsigned long long back = ~offset + 1;
        if (back > base) {
            return false;
        }
        position = base - back;
        return true;
    }
    position = base + offset;
    return position >= base && position <= SIZE_MAX;
}

// The run of pending bytes: large enough for the entries of a usual document and their local
// headers, so that minizip's return to a header seldom reaches the file.
constexpr std::size_t kPendingCapacity = std::size_t{1} << 20;

bool Buffered(const ZELZipStream& stream) {
    return stream.pending != nullptr;
}

// Moves the file itself to position, unless it is there.
bool SeekFile(ZELZipStream& stream, unsigned long long position) {
    if (stream.filePosition == position) {
        return true;
    }
    if (position > static_cast<unsigned long long>(LLONG_MAX) ||
        !ZELFileAccess::Seek(stream.file, static_cast<long long>(position), SEEK_SET)) {
        stream.failed = true;
        return false;
    }
    stream.filePosition = position;
    return true;
}

// Writes size bytes to the file at the stream's position, past the run.
std::size_t WriteThrough(ZELZipStream& stream, const void* buffer, std::size_t size) {
    if (!SeekFile(stream, stream.position)) {
        return 0;
    }
    const std::size_t written = std::fwrite(buffer, 1, size, stream.file);
    stream.filePosition += written;
    stream.position += written;
    if (written != size) {
        stream.failed = true;
    }
    return written;
}

std::size_t WriteBuffered(ZELZipStream& stream, const void* buffer, std::size_t size) {
    if (stream.pendingSize == 0) {
        stream.pendingStart = stream.position;
    }
    const unsigned long long runEnd = stream.pendingStart + stream.pendingSize;
    const bool inRun = stream.position >= stream.pendingStart && stream.position <= runEnd &&
                       stream.position - stream.pendingStart <= stream.pendingCapacity &&
                       size <= stream.pendingCapacity - (stream.position - stream.pendingStart);
    if (!inRun) {
        if (!ZELZipStreamFlushPending(stream)) {
            return 0;
        }
        if (size >= stream.pendingCapacity) {
            return WriteThrough(stream, buffer, size);
        }
        stream.pendingStart = stream.position;
    }
    const auto offset = static_cast<std::size_t>(stream.position - stream.pendingStart);
    std::memcpy(stream.pending.get() + offset, buffer, size);
    if (offset + size > stream.pendingSize) {
        stream.pendingSize = offset + size;
    }
    stream.position += size;
    return size;
}

// The buffered form's end: the file's own, once the run is in it.
bool MoveToEnd(ZELZipStream& stream, long long offset) {
    if (!ZELZipStreamFlushPending(stream) || !ZELFileAccess::Seek(stream.file, offset, SEEK_END)) {
        return false;
    }
    const long long position = ZELFileAccess::Tell(stream.file);
    if (position < 0) {
        return false;
    }
    stream.position = stream.filePosition = static_cast<unsigned long long>(position);
    return true;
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
        zipStream.failed = true;
        return 0;
    }
    if (Buffered(zipStream)) {
        return static_cast<uLong>(WriteBuffered(zipStream, buffer, size));
    }
    const std::size_t written = std::fwrite(buffer, 1, size, zipStream.file);
    if (written != size) {
        zipStream.failed = true;
    }
    return static_cast<uLong>(written);
}

static ZPOS64_T StreamTell(voidpf, voidpf stream) {
    ZELZipStream& zipStream = StreamOf(stream);
    if (zipStream.file == nullptr) {
        return zipStream.memoryPosition;
    }
    if (Buffered(zipStream)) {
        return zipStream.position;
    }
    return static_cast<ZPOS64_T>(ZELFileAccess::Tell(zipStream.file));
}

static long StreamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    ZELZipStream& zipStream = StreamOf(stream);
    if (zipStream.file == nullptr) {
        unsigned long long position = 0;
        if (!Target(zipStream, offset, origin, position)) {
            return -1;
        }
        zipStream.memoryPosition = static_cast<std::size_t>(position);
        return 0;
    }
    int whence = SEEK_SET;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        whence = SEEK_CUR;
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        whence = SEEK_END;
    }
    long long signedOffset = 0;
    if (whence == SEEK_SET) {
        if (offset > static_cast<ZPOS64_T>(LLONG_MAX)) {
            return -1;
        }
        signedOffset = static_cast<long long>(offset);
    } else {
        signedOffset = offset > static_cast<ZPOS64_T>(LLONG_MAX)
                           ? -static_cast<long long>(~offset) - 1
                           : static_cast<long long>(offset);
    }
    if (Buffered(zipStream)) {
        if (whence == SEEK_END) {
            return MoveToEnd(zipStream, signedOffset) ? 0 : -1;
        }
        const unsigned long long base = whence == SEEK_SET ? 0 : zipStream.position;
        if (signedOffset < 0 && static_cast<unsigned long long>(-(signedOffset + 1)) >= base) {
            return -1;
        }
        zipStream.position = base + static_cast<unsigned long long>(signedOffset);
        return 0;
    }
    return ZELFileAccess::Seek(zipStream.file, signedOffset, whence) ? 0 : -1;
}

// The file itself is closed by its owner; a written one must have reached it whole.
static int StreamClose(voidpf, voidpf stream) {
    ZELZipStream& zipStream = StreamOf(stream);
    if (zipStream.file != nullptr &&
        (!ZELZipStreamFlushPending(zipStream) || std::fflush(zipStream.file) != 0)) {
        zipStream.failed = true;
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

long long ZELZipStreamRead(ZELZipStream& stream, void* buffer, std::size_t size) noexcept {
    if (stream.file == nullptr) {
        const std::size_t left = stream.memoryPosition < stream.memorySize
                                     ? stream.memorySize - stream.memoryPosition
                                     : 0;
        const std::size_t count = size < left ? size : left;
        if (count != 0) {
            std::memcpy(buffer, stream.memory + stream.memoryPosition, count);
        }
        stream.memoryPosition += count;
        return static_cast<long long>(count);
    }
    // A buffered stream reads what minizip appends after: the pending bytes are in the file
    // first, and the file is moved to the stream's position.
    if (Buffered(stream) &&
        (!ZELZipStreamFlushPending(stream) || !SeekFile(stream, stream.position))) {
        return -1;
    }
    const std::size_t read = std::fread(buffer, 1, size, stream.file);
    if (read < size && std::ferror(stream.file) != 0) {
        stream.failed = true;
        return -1;
    }
    if (Buffered(stream)) {
        // stdio wants a seek between a read and a write: the next write makes one.
        stream.filePosition = ULLONG_MAX;
        stream.position += read;
    }
    return static_cast<long long>(read);
}

bool ZELZipStreamSeekTo(ZELZipStream& stream, unsigned long long position) noexcept {
    if (stream.file == nullptr) {
        if (position > SIZE_MAX) {
            return false;
        }
        stream.memoryPosition = static_cast<std::size_t>(position);
        return true;
    }
    if (Buffered(stream)) {
        stream.position = position;
        return true;
    }
    return position <= static_cast<unsigned long long>(LLONG_MAX) &&
           ZELFileAccess::Seek(stream.file, static_cast<long long>(position), SEEK_SET);
}

unsigned long long ZELZipStreamSize(ZELZipStream& stream) noexcept {
    if (stream.file == nullptr) {
        return stream.memorySize;
    }
    if (Buffered(stream)) {
        const unsigned long long position = stream.position;
        if (!MoveToEnd(stream, 0)) {
            return ULLONG_MAX;
        }
        const unsigned long long size = stream.position;
        stream.position = position;
        return size;
    }
    const long long position = ZELFileAccess::Tell(stream.file);
    const bool measured = ZELFileAccess::Seek(stream.file, 0, SEEK_END);
    const long long size = ZELFileAccess::Tell(stream.file);
    ZELFileAccess::Seek(stream.file, position, SEEK_SET);
    return measured && size >= 0 ? static_cast<unsigned long long>(size) : ULLONG_MAX;
}

bool ZELZipStreamBufferWrites(ZELZipStream& stream) noexcept {
    const long long position = ZELFileAccess::Tell(stream.file);
    stream.pending.reset(new (std::nothrow) unsigned char[kPendingCapacity]);
    if (stream.pending == nullptr || position < 0) {
        stream.pending.reset();
        return false;
    }
    stream.pendingCapacity = kPendingCapacity;
    stream.pendingSize = 0;
    stream.position = stream.filePosition = static_cast<unsigned long long>(position);
    return true;
}

bool ZELZipStreamFlushPending(ZELZipStream& stream) noexcept {
    if (stream.pendingSize == 0) {
        return true;
    }
    const std::size_t size = stream.pendingSize;
    stream.pendingSize = 0;
    if (!SeekFile(stream, stream.pendingStart)) {
        return false;
    }
    const std::size_t written = std::fwrite(stream.pending.get(), 1, size, stream.file);
    stream.filePosition += written;
    if (written != size) {
        stream.failed = true;
        return false;
    }
    return true;
}
