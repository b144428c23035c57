#include "zip/ZELZipStreamIo.h"

#include "file/ZELFileAccess.h"

#include <climits>
#include <cstdint>
#include <cstring>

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
    return ZELFileAccess::Seek(zipStream.file, signedOffset, whence) ? 0 : -1;
}

// The file itself is closed by its owner; a written one must have reached it whole.
static int StreamClose(voidpf, voidpf stream) {
    ZELZipStream& zipStream = StreamOf(stream);
    if (zipStream.file != nullptr && std::fflush(zipStream.file) != 0) {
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
    const std::size_t read = std::fread(buffer, 1, size, stream.file);
    if (read < size && std::ferror(stream.file) != 0) {
        stream.failed = true;
        return -1;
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
    return position <= static_cast<unsigned long long>(LLONG_MAX) &&
           ZELFileAccess::Seek(stream.file, static_cast<long long>(position), SEEK_SET);
}

unsigned long long ZELZipStreamSize(ZELZipStream& stream) noexcept {
    if (stream.file == nullptr) {
        return stream.memorySize;
    }
    const long long position = ZELFileAccess::Tell(stream.file);
    const bool measured = ZELFileAccess::Seek(stream.file, 0, SEEK_END);
    const long long size = ZELFileAccess::Tell(stream.file);
    ZELFileAccess::Seek(stream.file, position, SEEK_SET);
    return measured && size >= 0 ? static_cast<unsigned long long>(size) : ULLONG_MAX;
}
