#include "zip/ZELZipStreamIo.h"

#include "file/ZELFileAccess.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The run held in memory: a few thousand central records, or dozens of usual entries, per read
// of the file.
constexpr std::size_t kReadRunSize = std::size_t{1} << 18;

// Records the first failed call of the file with the system's reason for it.
void MarkFailed(ZELZipStream& stream) noexcept {
    if (stream.failed) {
        return;
    }
    stream.failed = true;
    ZELFileAccess::Reason reason;
    ZELFileAccess::TakeLastFailure(reason);
    stream.systemError = reason.errorNumber;
    stream.failure = std::move(reason.text);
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

// The size of the file, the position kept; ULLONG_MAX when it cannot be told.
unsigned long long FileSize(ZELZipStream& stream) {
    if (stream.fileEnd != ULLONG_MAX) {
        return stream.fileEnd;
    }
    if (!ZELFileAccess::Seek(stream.file, 0, SEEK_END)) {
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

// Fills the run with bytes that hold the wanted ones from the position on (wanted at most the
// run's size). Returns false on a read error.
bool ReadAhead(ZELZipStream& stream, std::size_t wanted) {
    unsigned long long start = stream.position;
    std::size_t capacity = stream.heldCapacity;
    const std::size_t expected = stream.expected;
    stream.expected = 0;
    if (expected != 0 && (stream.position < stream.heldStart ||
                          stream.position > stream.heldStart + stream.heldSize)) {
        // A jump to bytes whose extent is known: those, not a whole run.
        capacity = expected > capacity ? capacity : expected < wanted ? wanted : expected;
    } else if (stream.heldSize != 0 && stream.position < stream.heldStart) {
        // A step back (from the end records to the directory, from there to a local header): the
        // run ends where the wanted bytes do, so that the next steps back find theirs held.
        const unsigned long long end = stream.position + wanted;
        start = end > stream.heldCapacity ? end - stream.heldCapacity : 0;
    }
    stream.heldStart = start;
    stream.heldSize = 0;
    // Nothing is asked of the file beyond its end: hostile archives point there again and again.
    const std::size_t want = start >= stream.fileEnd ? 0
                             : stream.fileEnd - start < capacity
                                 ? static_cast<std::size_t>(stream.fileEnd - start)
                                 : capacity;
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
    if (stream.position < stream.heldStart ||
        stream.position - stream.heldStart >= stream.heldSize) {
        return 0;
    }
    return stream.heldSize - static_cast<std::size_t>(stream.position - stream.heldStart);
}

long long ReadFile(ZELZipStream& stream, void* buffer, std::size_t size) {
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

} // namespace

bool ZELZipStreamUseFile(ZELZipStream& stream, std::FILE* file) noexcept {
    const long long position = ZELFileAccess::Tell(file);
    stream.held.reset(new (std::nothrow) unsigned char[kReadRunSize]);
    if (stream.held == nullptr || position < 0) {
        stream.held.reset();
        return false;
    }
    stream.file = file;
    stream.heldCapacity = kReadRunSize;
    stream.heldSize = 0;
    stream.heldStart = 0;
    stream.position = stream.filePosition = static_cast<unsigned long long>(position);
    stream.fileEnd = ULLONG_MAX;
    const unsigned long long end = FileSize(stream);
    if (SeekFile(stream, stream.position)) {
        stream.fileEnd = end;
    }
    return true;
}

long long ZELZipStreamRead(ZELZipStream& stream, void* buffer, std::size_t size) noexcept {
    if (stream.file != nullptr) {
        const long long read = ReadFile(stream, buffer, size);
        stream.expected = 0;
        return read;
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
    stream.expected = 0;
    if (size > stream.heldCapacity) {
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

void ZELZipStreamExpect(ZELZipStream& stream, std::size_t size) noexcept {
    stream.expected = size;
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
