#include "zip/ZELZipReading.h"

#include "file/ZELFileAccess.h"

#include <climits>
#include <cstdint>
#include <new>

namespace {

// zlib takes 32-bit lengths; larger reads go through in slices.
constexpr std::size_t kSliceSize = std::size_t{1} << 30;
constexpr std::size_t kInflateInputSize = std::size_t{1} << 16;

} // namespace

ZELSysZipFile::Reading::~Reading() {
    DropEntry();
    if (input_ != nullptr) {
        std::fclose(input_);
    }
}

long ZELSysZipFile::Reading::OpenFile(const std::string& path, ZELZipFailure& failure) {
    try {
        path_ = path;
    } catch (const std::bad_alloc&) {
        return failure.OutOfMemory();
    }
    const long opened = UsePath(failure);
    return opened == S_OK ? UseStream(failure) : opened;
}

long ZELSysZipFile::Reading::UsePath(ZELZipFailure& failure) {
    ZELFileAccess::Reason reason;
    input_ = ZELFileAccess::OpenForReading(path_, reason);
    if (input_ == nullptr) {
        return failure.System(reason.text, reason.errorNumber);
    }
    // The stream holds what it reads ahead, so stdio keeps no buffer of its own.
    std::setvbuf(input_, nullptr, _IONBF, 0);
    return ZELZipStreamUseFile(stream_, input_) ? S_OK : failure.OutOfMemory();
}

long ZELSysZipFile::Reading::OpenMemory(const char* bytes, std::size_t size,
                                        ZELZipFailure& failure) {
    stream_.memory = reinterpret_cast<const unsigned char*>(bytes);
    stream_.memorySize = size;
    return UseStream(failure);
}

long ZELSysZipFile::Reading::UseStream(ZELZipFailure& failure) {
    std::shared_ptr<ZELZipDirectory> directory;
    try {
        directory = std::make_shared<ZELZipDirectory>();
    } catch (const std::bad_alloc&) {
        return failure.OutOfMemory();
    }
    const long listed = ZELZipLoadDirectory(stream_, *directory, failure);
    if (listed == S_OK) {
        archiveSize_ = ZELZipStreamSize(stream_);
        directory_ = std::move(directory);
    } else if (stream_.failed && failure.reason != ZELSysZipReasonOutOfMemory) {
        // A read of the file failed: that, not the bytes it did not give, is the reason.
        failure.System(stream_.failure, stream_.systemError);
    }
    return listed;
}

long ZELSysZipFile::Reading::OpenShared(const Reading& other, ZELZipFailure& failure) {
    if (other.input_ == nullptr) {
        stream_.memory = other.stream_.memory;
        stream_.memorySize = other.stream_.memorySize;
    } else {
        path_ = other.path_;
        if (const long opened = UsePath(failure); opened != S_OK) {
            return opened;
        }
        // Another file at the path now is another archive, whose directory this is not.
        if (ZELZipStreamSize(stream_) != other.archiveSize_) {
            return failure.Set(E_FAIL, ZELSysZipReasonSystemError,
                               "the archive changed since its directory was read");
        }
    }
    archiveSize_ = other.archiveSize_;
    directory_ = other.directory_;
    return S_OK;
}

long ZELSysZipFile::Reading::BeginEntry(unsigned int index, ZELZipFailure& failure) {
    DropEntry();
    const ZELZipEntry& opened = directory_->entries[index];
    if (opened.encrypted) {
        return failure.Set(E_FAIL, ZELSysZipReasonEncrypted, "entry is encrypted");
    }
    if (opened.method != 0 && opened.method != Z_DEFLATED) {
        return failure.Set(E_FAIL, ZELSysZipReasonUnsupportedMethod,
                           "compression method " + std::to_string(opened.method) + " (" +
                               ZELZipMethodName(opened.method) + ") is not supported");
    }
    // The stored bytes are read straight from the stream after the local header, whose sizes
    // may differ from the central record's where another writer defers only the latter to the
    // Zip64 record.
    unsigned long long dataPosition = 0;
    if (ZELZipLocateData(stream_, opened, dataPosition, failure) != S_OK) {
        return failure.result;
    }
    if (!ZELZipStreamSeekTo(stream_, dataPosition)) {
        return failure.Set(E_FAIL, ZELSysZipReasonDamagedEntry,
                           "entry has no local header where the directory says");
    }
    entryData_ = dataPosition;
    entryDelivered_ = 0;
    rawConsumed_ = 0;
    crc_ = ZELZipCrc32(0, nullptr, 0);
    streamEnded_ = false;
    if (opened.method == Z_DEFLATED) {
        inflater_ = z_stream();
        inflaterReady_ = inflateInit2(&inflater_, -MAX_WBITS) == Z_OK;
        if (!inflaterReady_) {
            return failure.OutOfMemory();
        }
        try {
            inflateInput_.resize(kInflateInputSize);
        } catch (const std::bad_alloc&) {
            DropEntry();
            return failure.OutOfMemory();
        }
    }
    entry_ = &opened;
    return S_OK;
}

void ZELSysZipFile::Reading::DropEntry() noexcept {
    if (inflaterReady_) {
        inflateEnd(&inflater_);
        inflaterReady_ = false;
    }
    entry_ = nullptr;
}

long ZELSysZipFile::Reading::ReadRaw(void* buffer, std::size_t size) {
    const unsigned long long left = entry_->compressedSize - rawConsumed_;
    const std::size_t want = static_cast<std::size_t>(left < size ? left : size);
    if (want == 0) {
        return 0;
    }
    const long long read = ZELZipStreamRead(stream_, buffer, want);
    if (read < 0) {
        return -1;
    }
    rawConsumed_ += static_cast<unsigned long long>(read);
    return static_cast<long>(read);
}

long ZELSysZipFile::Reading::ReadData(char* buffer, std::size_t size) {
    long produced = 0;
    if (entry_->method == 0) {
        produced = ReadRaw(buffer, size);
    } else if (!streamEnded_) {
        inflater_.next_out = reinterpret_cast<Bytef*>(buffer);
        inflater_.avail_out = static_cast<uInt>(size);
        while (inflater_.avail_out == size) {
            if (inflater_.avail_in == 0) {
                const long read = ReadRaw(inflateInput_.data(), inflateInput_.size());
                if (read < 0) {
                    return -1;
                }
                inflater_.next_in = inflateInput_.data();
                inflater_.avail_in = static_cast<uInt>(read);
            }
            const int status = inflate(&inflater_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                streamEnded_ = true;
                break;
            }
            if (status == Z_BUF_ERROR && inflater_.avail_in == 0) {
                break; // the stored bytes ran out inside the stream
            }
            if (status != Z_OK && status != Z_BUF_ERROR) {
                return -1;
            }
        }
        produced = static_cast<long>(size - inflater_.avail_out);
    }
    if (produced > 0) {
        crc_ = ZELZipCrc32(crc_, buffer, static_cast<std::size_t>(produced));
    }
    return produced;
}

// Reads the whole deflated entry into buffer (its recorded size) in one call. Returns false,
// with the entry back at its first byte, when it cannot: the stream is damaged, ends elsewhere,
// or memory is short. The reading in pieces then finds what is wrong, and where.
bool ZELSysZipFile::Reading::InflateWhole(char* buffer) {
    const unsigned long long stored = entry_->compressedSize;
    if (stored > archiveSize_ || entry_->size > SIZE_MAX) {
        return false;
    }
    std::vector<unsigned char> copy;
    // Most entries lie within what the stream holds at once (all of them in memory).
    const unsigned char* in = ZELZipStreamTake(stream_, static_cast<std::size_t>(stored));
    if (in == nullptr) {
        if (stream_.file == nullptr) {
            return false;
        }
        copy.resize(static_cast<std::size_t>(stored));
        if (ZELZipStreamRead(stream_, copy.data(), copy.size()) !=
            static_cast<long long>(copy.size())) {
            ZELZipStreamSeekTo(stream_, entryData_);
            return false;
        }
        in = copy.data();
    }
    const std::size_t size = static_cast<std::size_t>(entry_->size);
    if (!deflate_.Inflate(in, static_cast<std::size_t>(stored), buffer, size)) {
        ZELZipStreamSeekTo(stream_, entryData_);
        return false;
    }
    rawConsumed_ = stored;
    streamEnded_ = true;
    crc_ = ZELZipCrc32(0, buffer, size);
    return true;
}

long ZELSysZipFile::Reading::Read(char* buffer, std::size_t size, std::size_t& count,
                                  ZELZipFailure& failure) {
    count = 0;
    // The whole of a deflated entry at once, the way archives are read: one call to inflate.
    if (entryDelivered_ == 0 && entry_->method == Z_DEFLATED && size >= entry_->size &&
        entry_->size != 0) {
        try {
            if (InflateWhole(buffer)) {
                count = static_cast<std::size_t>(entry_->size);
                entryDelivered_ = entry_->size;
            }
        } catch (const std::bad_alloc&) {
            ZELZipStreamSeekTo(stream_, entryData_); // read it in pieces instead
        }
    }
    while (count < size) {
        // Never beyond the recorded size: bytes past it would not be the entry's.
        const unsigned long long left = entry_->size - entryDelivered_;
        if (left == 0) {
            break;
        }
        std::size_t want = size - count < kSliceSize ? size - count : kSliceSize;
        want = left < want ? static_cast<std::size_t>(left) : want;
        const long read = ReadData(buffer + count, want);
        if (read <= 0) {
            if (stream_.failed) {
                return failure.System(stream_.failure, stream_.systemError);
            }
            return failure.Set(E_FAIL, ZELSysZipReasonDamagedEntry,
                               read < 0 ? "entry data is damaged"
                                        : "entry data ends before its recorded size");
        }
        count += static_cast<std::size_t>(read);
        entryDelivered_ += static_cast<unsigned long long>(read);
    }
    return S_OK;
}

long ZELSysZipFile::Reading::EndEntry(ZELZipFailure& failure) {
    bool complete = true;
    if (entryDelivered_ == entry_->size) {
        char extra = 0;
        const long more = ReadData(&extra, 1);
        complete = more == 0 && (entry_->method == 0 || streamEnded_) && crc_ == entry_->crc;
    }
    DropEntry();
    return complete ? S_OK
                    : failure.Set(E_FAIL, ZELSysZipReasonDamagedEntry,
                                  "entry does not match its recorded checksum");
}
