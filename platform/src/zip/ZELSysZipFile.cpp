/*
 * Puts one zip archive at a time behind a single object, either for reading or for writing. An
 * open call builds a reading or a writing state, and the entry calls that follow dispatch on
 * whichever of the two pointers is set; the open calls refuse to run while either is set, so the
 * two are never held together. Non-const calls that fail record a message, a reason and a system
 * error through Fail, while the const queries only return a code, zero or null. Close finishes a
 * written archive, then frees the state so that the object can open another.
 */
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include "zip/ZELZipDeflate.h"
#include "zip/ZELZipDirectory.h"
#include "zip/ZELZipFailure.h"
#include "zip/ZELZipReading.h"
#include "zip/ZELZipWriting.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

// Deflate cannot expand a byte of its stream into more than 1032 bytes (a 258-byte match coded
// in two bits), so a deflated entry claiming more is lying about its size.
constexpr unsigned long long kDeflateMaxRatio = 1032;
// The method number of a deflated entry, as ZELZipMethodName lists it.
constexpr unsigned long kDeflated = 8;

// The view copies nothing, so it must not outlive the text or a change to it. Its length comes
// from the byte count, not from a terminator, so a zero byte inside a name does not cut it short.
std::string_view BytesOf(const ZELUnicodeString& text) {
    return std::string_view(text.ConvertToChar(), static_cast<std::size_t>(text.GetLengthInByte()));
}

// A new reading or writing state that open has opened (open records why it failed in failure,
// as does running out of memory); null when it failed.
template <typename State, typename Open>
State* OpenedState(Open open, ZELZipFailure& failure) noexcept {
    State* state = new (std::nothrow) State;
    if (state == nullptr) {
        failure.OutOfMemory();
        return nullptr;
    }
    // Set beforehand so that an open cut short by bad_alloc still counts as failed below, and the
    // half-built state is deleted.
    long result = E_OUTOFMEMORY;
    try {
        result = open(*state);
    } catch (const std::bad_alloc&) {
        failure.OutOfMemory();
    }
    if (result != S_OK) {
        delete state;
        return nullptr;
    }
    return state;
}

} // namespace

// With both pointers null the object is closed, which is the state the open calls require.
ZELSysZipFile::ZELSysZipFile() noexcept
    : reading_(nullptr), writing_(nullptr), lastReason_(ZELSysZipReasonNone), lastSystemError_(0) {}

// Finish is not called here: Close is where a written archive is finished and where a failure to
// do so is reported.
ZELSysZipFile::~ZELSysZipFile() {
    delete reading_;
    delete writing_;
}

// Returns the result it is given, so a caller can record and return in one statement. The open
// calls also pass S_OK with an empty message through it, which clears what an earlier failure
// left; the entry calls return S_OK directly and leave the old record in place.
long ZELSysZipFile::Fail(long result, ZELSysZipReason reason, const char* message,
                         int systemError) noexcept {
    lastError_ = message;
    lastReason_ = reason;
    lastSystemError_ = systemError;
    return result;
}

long ZELSysZipFile::Fail(const ZELZipFailure& failure) noexcept {
    return Fail(failure.result, failure.reason, failure.message.c_str(), failure.systemError);
}

// Arguments are checked before state, so a bad path is reported as such even while an archive is
// open. A failed open leaves both pointers null, and another open may follow.
long ZELSysZipFile::OpenZip(ZELUnicodeString* path, ZELSysZipOpenMode mode) {
    if (path == nullptr || path->IsEmpty() ||
        (mode != ZELSysZipCreate && mode != ZELSysZipAppend && mode != ZELSysZipRead)) {
        return Fail(E_INVALIDARG, ZELSysZipReasonInvalidArgument, "invalid argument");
    }
    if (reading_ != nullptr || writing_ != nullptr) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "an archive is already open");
    }
    try {
        // Copying the path can run out of memory, which is why it happens inside the try.
        const std::string target(BytesOf(*path));
        return mode == ZELSysZipRead ? OpenForReading(target)
                                     : OpenForWriting(target, mode == ZELSysZipAppend);
    } catch (const std::bad_alloc&) {
        return Fail(E_OUTOFMEMORY, ZELSysZipReasonOutOfMemory, "out of memory");
    }
}

long ZELSysZipFile::OpenForReading(const std::string& path) {
    ZELZipFailure failure;
    // Assigned even on failure: OpenedState then returns null, which keeps the object closed.
    reading_ = OpenedState<Reading>(
        [&](Reading& reading) { return reading.OpenFile(path, failure); }, failure);
    return reading_ != nullptr ? Fail(S_OK, ZELSysZipReasonNone, "") : Fail(failure);
}

long ZELSysZipFile::OpenForWriting(const std::string& path, bool append) {
    ZELZipFailure failure;
    writing_ = OpenedState<Writing>(
        [&](Writing& writing) { return writing.Begin(path, append, failure); }, failure);
    return writing_ != nullptr ? Fail(S_OK, ZELSysZipReasonNone, "") : Fail(failure);
}

// Null bytes are refused even with size 0; an empty buffer with a valid pointer goes on to
// OpenMemory, which decides about it.
long ZELSysZipFile::OpenZipInMemory(const char* bytes, std::size_t size) {
    if (bytes == nullptr) {
        return Fail(E_INVALIDARG, ZELSysZipReasonInvalidArgument, "invalid argument");
    }
    if (reading_ != nullptr || writing_ != nullptr) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "an archive is already open");
    }
    ZELZipFailure failure;
    reading_ = OpenedState<Reading>(
        [&](Reading& reading) { return reading.OpenMemory(bytes, size, failure); }, failure);
    return reading_ != nullptr ? Fail(S_OK, ZELSysZipReasonNone, "") : Fail(failure);
}

// The other object must be open for reading, not writing. Sharing with itself fails either way:
// closed, it has no archive to share; open, it cannot open a second.
long ZELSysZipFile::OpenZipSharing(const ZELSysZipFile& other) {
    if (other.reading_ == nullptr) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "no archive is open for reading");
    }
    if (reading_ != nullptr || writing_ != nullptr) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "an archive is already open");
    }
    ZELZipFailure failure;
    reading_ = OpenedState<Reading>(
        [&](Reading& reading) { return reading.OpenShared(*other.reading_, failure); }, failure);
    return reading_ != nullptr ? Fail(S_OK, ZELSysZipReasonNone, "") : Fail(failure);
}

// In reading mode this finds the entry by name, and level and time are ignored. In writing mode it
// starts a new entry with them.
long ZELSysZipFile::OpenFileInZip(ZELUnicodeString* name, int level, unsigned long time) {
    if (name == nullptr) {
        return Fail(E_INVALIDARG, ZELSysZipReasonInvalidArgument, "invalid argument");
    }
    if (reading_ == nullptr && writing_ == nullptr) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "no archive is open");
    }
    const std::string_view bytes = BytesOf(*name);
    ZELZipFailure failure;
    long result = S_OK;
    try {
        if (reading_ != nullptr) {
            // The earlier entry is dropped before the lookup, so it is gone even when the new name
            // is not found.
            reading_->DropEntry(); // an entry left before its end is not checked
            const auto& byName = reading_->Directory().byName;
            const auto found = byName.find(bytes);
            // Where several entries bear the same name, this opens the first: ZELZipLoadDirectory
            // indexes a name once and only counts the later ones.
            result = found == byName.end()
                         ? failure.Set(E_FAIL, ZELSysZipReasonNoSuchEntry, "no such entry")
                         : reading_->BeginEntry(found->second, failure);
        } else {
            // The check comes first, so a refused name or level never reaches StartEntry.
            result = writing_->CheckEntry(bytes, level, failure);
            if (result == S_OK) {
                result = writing_->StartEntry(bytes, level, time, failure);
            }
        }
    } catch (const std::bad_alloc&) {
        // Only the bookkeeping of names can throw; the archive is unaffected.
        result = failure.OutOfMemory();
    }
    return result == S_OK ? S_OK : Fail(failure);
}

long ZELSysZipFile::AddBufferInZip(const char* buffer, std::size_t size) {
    // A null buffer is accepted with size 0. Sizes above PTRDIFF_MAX are refused, as they exceed
    // what a signed pointer difference can express.
    if ((buffer == nullptr && size != 0) || size > static_cast<std::size_t>(PTRDIFF_MAX)) {
        return Fail(E_INVALIDARG, ZELSysZipReasonInvalidArgument, "invalid argument");
    }
    if (writing_ == nullptr || !writing_->EntryOpen()) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "no entry is being written");
    }
    ZELZipFailure failure;
    if (writing_->Add(buffer, size, failure) != S_OK) {
        return Fail(failure);
    }
    return S_OK;
}

// The count is zeroed before any check, so a refused call reports 0 bytes and not a stale number.
long ZELSysZipFile::ReadBufferInZip(char* buffer, std::size_t size, std::size_t* count) {
    if (count != nullptr) {
        *count = 0;
    }
    if (buffer == nullptr && size != 0) {
        return Fail(E_INVALIDARG, ZELSysZipReasonInvalidArgument, "invalid argument");
    }
    if (reading_ == nullptr || !reading_->EntryOpen()) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "no entry is open for reading");
    }
    ZELZipFailure failure;
    std::size_t done = 0;
    // What was read before a failure is still reported through count, so a caller must look at the
    // result as well as the count.
    const long result = reading_->Read(buffer, size, done, failure);
    if (count != nullptr) {
        *count = done;
    }
    return result == S_OK ? S_OK : Fail(failure);
}

// Ends the entry in whichever mode is active. Unlike opening the next entry while reading, which
// drops the current one, this goes through EndEntry and can therefore report a failure.
long ZELSysZipFile::CloseFileInZip() {
    const bool open =
        reading_ != nullptr ? reading_->EntryOpen() : writing_ != nullptr && writing_->EntryOpen();
    if (!open) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "no entry is open");
    }
    ZELZipFailure failure;
    long result = S_OK;
    try {
        result = reading_ != nullptr ? reading_->EndEntry(failure) : writing_->EndEntry(failure);
    } catch (const std::bad_alloc&) {
        result = failure.OutOfMemory();
    }
    return result == S_OK ? S_OK : Fail(failure);
}

// Uses no member, and records no error: the returned code is all a caller gets. The compressor is
// made anew on each call; ZELSysZipEntryCompressor keeps one for many entries.
long ZELSysZipFile::CompressEntry(const char* bytes, std::size_t size, int level,
                                  ZELSysZipCompressedEntry& entry) noexcept {
    ZELZipDeflate deflate;
    return ZELZipCompressEntry(deflate, bytes, size, level, entry);
}

long ZELSysZipFile::AddCompressedEntryInZip(ZELUnicodeString* name,
                                            const ZELSysZipCompressedEntry& entry,
                                            unsigned long time) {
    // At level 0 the data is the content itself, so both sizes must agree: 100 bytes of data with
    // a size of 120 is refused. At other levels they normally differ, and nothing is compared
    // here.
    if (name == nullptr || (entry.level == 0 && entry.data.size() != entry.size)) {
        return Fail(E_INVALIDARG, ZELSysZipReasonInvalidArgument, "invalid argument");
    }
    if (writing_ == nullptr) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "no archive is open for writing");
    }
    const std::string_view bytes = BytesOf(*name);
    ZELZipFailure failure;
    long result = S_OK;
    try {
        // The entry's own level is checked along with the name, just as OpenFileInZip checks the
        // level passed to it.
        result = writing_->CheckEntry(bytes, entry.level, failure);
        if (result == S_OK) {
            result = writing_->AddCompressed(bytes, entry, time, failure);
        }
    } catch (const std::bad_alloc&) {
        result = failure.OutOfMemory();
    }
    return result == S_OK ? S_OK : Fail(failure);
}

// Closes the object whatever Finish returns: a failure is recorded and returned, but the state is
// freed all the same, so Close cannot be repeated to try again.
long ZELSysZipFile::Close() {
    if (reading_ == nullptr && writing_ == nullptr) {
        return Fail(E_FAIL, ZELSysZipReasonWrongState, "no archive is open");
    }
    long result = S_OK;
    if (writing_ != nullptr) {
        ZELZipFailure failure;
        try {
            result = writing_->Finish(failure);
        } catch (const std::bad_alloc&) {
            result = failure.OutOfMemory();
        }
        if (result != S_OK) {
            // The return value is dropped on purpose, since result already holds the code and the
            // states must still be freed.
            Fail(failure);
        }
    }
    delete reading_;
    delete writing_;
    // Null pointers mark the object closed, let it be opened again and keep the destructor from
    // deleting twice.
    reading_ = nullptr;
    writing_ = nullptr;
    return result;
}

// The cast loses nothing, as ZELZipLoadDirectory refuses a directory of more than UINT_MAX
// entries. An archive open for writing counts 0.
unsigned int ZELSysZipFile::GetEntryCount() const noexcept {
    return reading_ == nullptr ? 0
                               : static_cast<unsigned int>(reading_->Directory().entries.size());
}

// Any output pointer may be null when its value is not wanted. The sizes are those the central
// directory claims, not measured ones; GetEntryReadLimit bounds what an entry can really yield.
long ZELSysZipFile::GetEntry(unsigned int index, ZELUnicodeString* name, unsigned long long* size,
                             unsigned long long* compressedSize) const {
    if (reading_ == nullptr) {
        return E_FAIL;
    }
    if (index >= reading_->Directory().entries.size()) {
        return E_INVALIDARG;
    }
    const ZELZipEntry& entry = reading_->Directory().entries[index];
    if (name != nullptr) {
        ZELUnicodeString text;
        // Append returning 0 means failure only for a name that has bytes; an empty name adds
        // none. The text is built apart, so running out of memory leaves all the outputs
        // untouched.
        if (text.Append(entry.name.data(), entry.name.size()) == 0 && !entry.name.empty()) {
            return E_OUTOFMEMORY;
        }
        *name = std::move(text);
    }
    if (size != nullptr) {
        *size = entry.size;
    }
    if (compressedSize != nullptr) {
        *compressedSize = entry.compressedSize;
    }
    return S_OK;
}

// Answers from the directory alone, so it also works for entries whose method is unknown or whose
// data is encrypted.
long ZELSysZipFile::GetEntryMethod(unsigned int index, unsigned int* method,
                                   bool* encrypted) const {
    if (reading_ == nullptr) {
        return E_FAIL;
    }
    if (index >= reading_->Directory().entries.size()) {
        return E_INVALIDARG;
    }
    const ZELZipEntry& entry = reading_->Directory().entries[index];
    if (method != nullptr) {
        *method = static_cast<unsigned int>(entry.method);
    }
    if (encrypted != nullptr) {
        *encrypted = entry.encrypted;
    }
    return S_OK;
}

const char* ZELSysZipFile::GetMethodName(unsigned int method) noexcept {
    return ZELZipMethodName(method);
}

// Counts the entries beyond the first of each name: three entries of one name give 2. Name lookups
// do not reach these, but an index does.
unsigned int ZELSysZipFile::GetDuplicateNameCount() const noexcept {
    return reading_ == nullptr ? 0 : reading_->Directory().duplicateCount;
}

// A missing name is S_FALSE, not an error code, and leaves index untouched. For a repeated name
// the lowest index is given.
long ZELSysZipFile::FindEntry(const ZELUnicodeString& name, unsigned int* index) const {
    if (index == nullptr) {
        return E_INVALIDARG;
    }
    if (reading_ == nullptr) {
        return E_FAIL;
    }
    const auto& byName = reading_->Directory().byName;
    const auto found = byName.find(BytesOf(name));
    if (found == byName.end()) {
        return S_FALSE;
    }
    *index = found->second;
    return S_OK;
}

// An upper bound on the bytes an entry can yield, for judging its claimed size before making room
// for it. It is 0 when nothing is open for reading, the index is out of range, or the entry is
// encrypted or uses a method other than 0 and 8.
unsigned long long ZELSysZipFile::GetEntryReadLimit(unsigned int index) const noexcept {
    if (reading_ == nullptr || index >= reading_->Directory().entries.size()) {
        return 0;
    }
    const ZELZipEntry& entry = reading_->Directory().entries[index];
    if (entry.encrypted) {
        return 0;
    }
    // A compressed size that the file cannot hold is a lie: only what the file holds counts.
    const unsigned long long archiveSize = reading_->ArchiveSize();
    // A claim of 5000000 compressed bytes in an archive of 1000 counts as 1000, which allows 1000
    // bytes for a stored entry and 1032000 for a deflated one.
    const unsigned long long stored =
        entry.compressedSize < archiveSize ? entry.compressedSize : archiveSize;
    if (entry.method == 0) {
        return stored;
    }
    if (entry.method == kDeflated) {
        // Dividing first keeps the product from wrapping round to a small limit; where it would
        // overflow, the limit is ULLONG_MAX.
        return stored > ULLONG_MAX / kDeflateMaxRatio ? ULLONG_MAX : stored * kDeflateMaxRatio;
    }
    return 0;
}

// Hands over two new arrays of count elements, which the caller frees with delete[]. An empty
// archive gives null arrays and S_OK. The outputs are set only once everything has succeeded, so a
// failure leaves them as they were.
long ZELSysZipFile::ListEntries(ZELUnicodeString*& names, unsigned long long*& sizes,
                                unsigned int& count) const {
    if (reading_ == nullptr) {
        return E_FAIL;
    }
    const unsigned int total = GetEntryCount();
    if (total == 0) {
        names = nullptr;
        sizes = nullptr;
        count = 0;
        return S_OK;
    }
    ZELUnicodeString* newNames = new (std::nothrow) ZELUnicodeString[total];
    unsigned long long* newSizes = new (std::nothrow) unsigned long long[total];
    long result = newNames != nullptr && newSizes != nullptr ? S_OK : E_OUTOFMEMORY;
    for (unsigned int i = 0; i < total && result == S_OK; ++i) {
        result = GetEntry(i, &newNames[i], &newSizes[i], nullptr);
    }
    if (result != S_OK) {
        // Either array may be null here when only one allocation failed; delete[] accepts that.
        delete[] newNames;
        delete[] newSizes;
        return result;
    }
    names = newNames;
    sizes = newSizes;
    count = total;
    return S_OK;
}

unsigned int ZELSysZipFile::GetDirectoryWarningCount() const noexcept {
    return reading_ == nullptr ? 0
                               : static_cast<unsigned int>(reading_->Directory().warnings.size());
}

// The text belongs to the open directory, so the pointer must not be used after Close.
const char* ZELSysZipFile::GetDirectoryWarning(unsigned int index) const noexcept {
    if (reading_ == nullptr || index >= reading_->Directory().warnings.size()) {
        return nullptr;
    }
    return reading_->Directory().warnings[index].c_str();
}

// The reason's numeric value is the index, so the names must stay in the order of the enumeration,
// and a new reason needs its name at the same place.
const char* ZELSysZipFile::GetReasonName(ZELSysZipReason reason) noexcept {
    static const char* const names[] = {"none",
                                        "invalid argument",
                                        "wrong state",
                                        "out of memory",
                                        "system error",
                                        "not a zip archive",
                                        "damaged directory",
                                        "spans several disks",
                                        "no such entry",
                                        "entry is empty",
                                        "entry too large",
                                        "local name mismatch",
                                        "damaged entry",
                                        "unsupported method",
                                        "encrypted",
                                        "duplicate name",
                                        "earlier write failed"};
    const auto index = static_cast<std::size_t>(reason);
    // With 17 names, 0 to 16 are found. A negative value becomes a huge index in the cast and ends
    // as "unknown" too.
    return index < sizeof names / sizeof names[0] ? names[index] : "unknown";
}
