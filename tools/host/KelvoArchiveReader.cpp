/*
 * Opens a zip archive, takes its entry list, and serves entries as stored bytes, as document bytes
 * or as a parsed XML tree. Reads go through the single zip_ member, one entry open at a time, so a
 * path that opens an entry also closes it before returning. Failures are recorded as a reason, a
 * message and a system error number, which Succeed clears at the start of a public open or read.
 * The arrays behind names_ and sizes_ belong to the shared entry list, and count_ bounds the
 * indexes into both.
 */
#include "KelvoArchiveReader.h"
#include "KelvoStructure.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELResult.h>

#include <climits>
#include <cstdint>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// The largest buffer of entry text that a reader keeps for the next document.
constexpr std::size_t KEPT_TEXT = std::size_t{1} << 20;

} // namespace

// Runs when the last reader sharing the list lets go of it. A list that was never filled holds
// null pointers, which delete[] accepts.
KelvoArchiveReader::EntryList::~EntryList() {
    delete[] names;
    delete[] sizes;
}

// The result is false in every case, so that a caller can record a failure and return it in one
// statement. A system error number given with any other reason is dropped, which keeps
// LastSystemError at 0 for it.
bool KelvoArchiveReader::Fail(KelvoReason reason, const std::string& message, int systemError) {
    reason_ = reason;
    message_ = message;
    systemError_ = reason == KelvoReason::SystemError ? systemError : 0;
    return false;
}

bool KelvoArchiveReader::FailWithZipReason(ZELSysZipReason reason, const char* message,
                                           int systemError) {
    // A failure that recorded no reason (an entry shorter than listed) is damaged data.
    const KelvoReason kelvoReason =
        reason == ZELSysZipReasonNone ? KelvoReason::Damaged : KelvoReasonOfZip(reason);
    return Fail(kelvoReason, message, systemError);
}

bool KelvoArchiveReader::FailFromZip() {
    return FailWithZipReason(zip_.GetLastErrorReason(), zip_.GetLastErrorMessage(),
                             zip_.GetLastSystemError());
}

// The document stream keeps an error state of its own, so a failed document.Open is read from
// there and not from zip_.
bool KelvoArchiveReader::FailFromDocument(const ZELLightXmlInputKelvoArchive& document) {
    return FailWithZipReason(document.GetLastErrorReason(), document.GetLastErrorMessage(),
                             document.GetLastSystemError());
}

void KelvoArchiveReader::Succeed() {
    reason_ = KelvoReason::None;
    message_.clear();
    systemError_ = 0;
}

bool KelvoArchiveReader::Open(const std::string& path, std::string& error) {
    path_ = path;
    Succeed();
    ZELUnicodeString zipPath(path.c_str());
    if (zip_.OpenZip(&zipPath, ZELSysZipRead) < 0) {
        // Must come before the error text is built, because that text takes message_, which this
        // call sets.
        FailFromZip();
        error = path + ": cannot be opened as a zip archive: " + message_;
        return false;
    }
    // Held locally until the listing succeeds: on failure the list is destroyed here with whatever
    // was put in it, and the members are not left pointing at freed arrays.
    auto entries = std::make_shared<EntryList>();
    unsigned int count = 0;
    if (zip_.ListEntries(entries->names, entries->sizes, count) < 0) {
        Fail(KelvoReason::OutOfMemory, "out of memory");
        error = path + ": cannot list the entries";
        return false;
    }
    entries_ = std::move(entries);
    names_ = entries_->names;
    sizes_ = entries_->sizes;
    count_ = count;
    return true;
}

bool KelvoArchiveReader::OpenSharing(const KelvoArchiveReader& other, std::string& error) {
    path_ = other.path_;
    maxEntrySize_ = other.maxEntrySize_;
    Succeed();
    if (zip_.OpenZipSharing(other.zip_) < 0) {
        FailFromZip();
        error = path_ + ": cannot be opened as a zip archive: " + message_;
        return false;
    }
    // Copying the shared pointer keeps the arrays behind names_ and sizes_ alive even if other is
    // destroyed first.
    entries_ = other.entries_;
    names_ = other.names_;
    sizes_ = other.sizes_;
    count_ = other.count_;
    return true;
}

std::vector<std::string> KelvoArchiveReader::DirectoryWarnings() const {
    std::vector<std::string> warnings;
    for (unsigned int index = 0; index < zip_.GetDirectoryWarningCount(); ++index) {
        if (const char* warning = zip_.GetDirectoryWarning(index)) {
            warnings.emplace_back(warning);
        }
    }
    return warnings;
}

std::vector<std::pair<std::string, unsigned int>> KelvoArchiveReader::DuplicateNames() const {
    if (zip_.GetDuplicateNameCount() == 0) {
        return {}; // counted when the directory was read
    }
    std::unordered_map<std::string, unsigned int> copies;
    std::vector<std::string> order;
    for (unsigned int index = 0; index < count_; ++index) {
        const std::string name = names_[index].ConvertToChar();
        // Testing for exactly 2 adds a name once, at its second appearance, however many copies
        // follow. Entries a, b, b, a, b give b with 3 and then a with 2.
        if (++copies[name] == 2) {
            order.push_back(name);
        }
    }
    std::vector<std::pair<std::string, unsigned int>> duplicates;
    for (const std::string& name : order) {
        duplicates.emplace_back(name, copies[name]);
    }
    return duplicates;
}

std::string KelvoArchiveReader::LastProblem() const {
    if (reason_ == KelvoReason::NoSuchEntry) {
        return "no such document in " + path_;
    }
    return (message_.empty() ? std::string("cannot be read") : message_) + " (in " + path_ + ")";
}

// A name without a colon gives false here even when such an entry exists, so callers must go on to
// the rule's lookup. index is written only when the result is true.
bool KelvoArchiveReader::ExactEntry(const std::string& documentPath, unsigned int& index) const {
    // Only a name that the resource-name rule would take apart needs looking up as it stands.
    return documentPath.find(':') != std::string::npos &&
           FindEntry(ZELUnicodeString(documentPath.c_str()), index);
}

bool KelvoArchiveReader::RuleEntry(const std::string& documentPath, unsigned int& index) const {
    return FindEntry(
        ZELLightXmlInputKelvoArchive::EntryNameOf(ZELUnicodeString(documentPath.c_str())), index);
}

bool KelvoArchiveReader::FindEntry(const ZELUnicodeString& name, unsigned int& index) const {
    unsigned int found = 0;
    // Any result but S_OK counts as not found, other success codes included. The check against
    // count_ keeps the index valid for names_ and sizes_, and refuses everything while no list has
    // been taken.
    if (zip_.FindEntry(name, &found) != S_OK || found >= count_) {
        return false;
    }
    index = found;
    return true;
}

// On success the entry is left open, and the caller must close it, normally through ReadOpenEntry.
// On failure nothing stays open.
bool KelvoArchiveReader::OpenEntry(unsigned int index, std::size_t& size) {
    const unsigned long long listed = sizes_[index];
    // Refusing empty entries here also means that the buffers filled later have at least one byte.
    if (listed == 0) {
        return Fail(KelvoReason::EntryEmpty, "entry is empty");
    }
    if (listed > maxEntrySize_) {
        return Fail(KelvoReason::EntryTooLarge,
                    "entry is larger than " + std::to_string(maxEntrySize_) + " bytes");
    }
    // Method and encryption are refused before the size is weighed against the stored data.
    ZELUnicodeString name = names_[index];
    if (zip_.OpenFileInZip(&name, 0, 0) < 0) {
        return FailFromZip();
    }
    if (listed > zip_.GetEntryReadLimit(index)) {
        // The entry is already open at this point, unlike at the two size checks above, so it has
        // to be closed before the refusal.
        zip_.CloseFileInZip();
        return Fail(KelvoReason::EntryTooLarge, "entry is larger than its stored data can yield");
    }
    size = static_cast<std::size_t>(listed);
    return true;
}

bool KelvoArchiveReader::ReadOpenEntry(char* buffer, std::size_t size) {
    std::size_t count = 0;
    // Exactly size bytes must arrive: with 100 listed and 60 delivered, whole is false even if the
    // read reports no error. The close stands first in the test below because || would otherwise
    // skip it after a short read and leave the entry open.
    const bool whole = zip_.ReadBufferInZip(buffer, size, &count) >= 0 && count == size;
    // Closing an entry read whole checks its checksum; the failure of a read stays the last.
    if (zip_.CloseFileInZip() < 0 || !whole) {
        return FailFromZip();
    }
    return true;
}

bool KelvoArchiveReader::ReadEntry(unsigned int index, std::string& bytes) {
    std::size_t size = 0;
    if (!OpenEntry(index, size)) {
        return false;
    }
    bytes.resize(size);
    if (!ReadOpenEntry(&bytes[0], size)) {
        bytes.clear();
        return false;
    }
    return true;
}

// The buffer is reused when it is large enough, so bytes of an earlier document may follow the
// current text. Nothing terminates the text either: only the first size bytes count.
bool KelvoArchiveReader::ReadEntryText(unsigned int index, std::size_t& size) {
    if (!OpenEntry(index, size)) {
        return false;
    }
    if (size > textCapacity_) {
        // The old buffer is released before the new one is requested, so the two are never held
        // together. The capacity goes to 0 with it, so that a failed allocation does not leave a
        // null buffer that claims room.
        text_.reset();
        textCapacity_ = 0;
        text_.reset(new (std::nothrow) char[size]);
        if (text_ == nullptr) {
            zip_.CloseFileInZip();
            return Fail(KelvoReason::OutOfMemory, "out of memory");
        }
        textCapacity_ = size;
    }
    return ReadOpenEntry(text_.get(), size);
}

bool KelvoArchiveReader::ReadStoredEntry(unsigned int index, std::string& bytes,
                                         std::string& error) {
    // A recorded size up to this is taken at its word once its stored data can yield it.
    constexpr unsigned long long wholeLimit = 256ull << 20;
    Succeed();
    bytes.clear();
    ZELUnicodeString name = names_[index];
    if (zip_.OpenFileInZip(&name, 0, 0) < 0) {
        FailFromZip();
        error = "cannot be opened: " + message_;
        return false;
    }
    // A whole read asks for one byte more than recorded, so that an entry longer than its
    // record is not cut short unseen: the checksum at the close tells it.
    const unsigned long long recorded = sizes_[index];
    const bool whole = recorded <= wholeLimit && recorded <= zip_.GetEntryReadLimit(index);
    // The extra byte lets a single read also show the end: 100 recorded bytes are asked for as
    // 101, and a count of 100 is short, which stops the loop. If the entry really held 150, the
    // first read would fill all 101 and a second would bring the other 49. It also makes the chunk
    // 1 for a recorded size of 0, so &bytes[start] is valid.
    std::size_t chunk = whole ? static_cast<std::size_t>(recorded) + 1 : std::size_t{1} << 16;
    for (;;) {
        const std::size_t start = bytes.size();
        bytes.resize(start + chunk);
        std::size_t count = 0;
        const long read = zip_.ReadBufferInZip(&bytes[start], chunk, &count);
        // Trims the buffer to what arrived, so the next round appends directly after the last real
        // byte.
        bytes.resize(start + count);
        if (read < 0) {
            // Recorded before the close, so the message kept is that of the read, whatever the
            // close reports.
            FailFromZip();
            error = "is damaged: " + message_;
            zip_.CloseFileInZip();
            bytes.clear();
            return false;
        }
        if (count < chunk) {
            break;
        }
        chunk = std::size_t{1} << 16;
    }
    if (zip_.CloseFileInZip() < 0) {
        FailFromZip();
        // The error text is fixed here, while the zip file's own message remains available through
        // LastMessage.
        error = "does not match its checksum";
        bytes.clear();
        return false;
    }
    return true;
}

bool KelvoArchiveReader::ReadDocument(const std::string& documentPath, std::string& bytes,
                                      std::string& error) {
    Succeed();
    bytes.clear();
    unsigned int exact = 0;
    if (ExactEntry(documentPath, exact)) {
        if (!ReadEntry(exact, bytes)) {
            error = documentPath + ": " + LastProblem();
            return false;
        }
        return true;
    }
    ZELLightXmlInputKelvoArchive document(&zip_, names_, sizes_, count_,
                                          ZELUnicodeString(documentPath.c_str()));
    document.SetMaxEntrySize(maxEntrySize_);
    if (document.Open() != 1) {
        FailFromDocument(document);
        error = documentPath + ": " + LastProblem();
        return false;
    }
    // Made at the entry's size, so that the bytes are not copied again as they grow.
    unsigned int index = 0;
    // The reservation only saves copying, so a failed lookup is no error. The size test keeps a
    // recorded size above the limit from claiming memory.
    if (RuleEntry(documentPath, index) && sizes_[index] <= maxEntrySize_) {
        bytes.reserve(static_cast<std::size_t>(sizes_[index]));
    }
    char chunk[65536];
    for (unsigned int count; (count = document.Read(chunk, sizeof chunk)) != 0;) {
        bytes.append(chunk, count);
    }
    document.Close();
    return true;
}

bool KelvoArchiveReader::ParseDocument(const std::string& documentPath, ZELLightXmlElement& root,
                                       std::string& error, ZELLightXmlParseResult* result) {
    Succeed();
    ZELLightXmlParseResult outcome;
    long parsed = 0;
    // The entry is inflated whole into this reader's buffer, kept for the next document, and
    // parsed from there: read through a document stream, it would be copied to the parser in
    // growing pieces.
    unsigned int index = 0;
    std::size_t size = 0;
    if (!ExactEntry(documentPath, index) && !RuleEntry(documentPath, index)) {
        Fail(KelvoReason::NoSuchEntry, "no such entry");
        // StreamFailed marks a failure that came before the parser ran. The end of the method uses
        // it to choose the form of the error, and result passes it to the caller.
        outcome.status = ZELLightXmlParseResult::StreamFailed;
        parsed = E_FAIL;
    } else if (ReadEntryText(index, size)) {
        parsed = ZELLightXmlReader::ReadBuffer(text_.get(), size, root, &outcome);
    } else {
        outcome.status = ZELLightXmlParseResult::StreamFailed;
        parsed = E_FAIL;
    }
    // Only a buffer the size of most documents is kept, whether its read succeeded or not: one
    // of a large main document would stay as long as the reader.
    if (textCapacity_ > KEPT_TEXT) {
        text_.reset();
        // Has to be reset together with the buffer: a capacity left over would make the next
        // ReadEntryText skip its allocation and read into null.
        textCapacity_ = 0;
    }
    if (result != nullptr) {
        *result = outcome;
    }
    if (parsed >= 0) {
        return true;
    }
    if (outcome.status == ZELLightXmlParseResult::StreamFailed) {
        error = documentPath + ": " + LastProblem();
    } else {
        Fail(KelvoReason::NotWellFormed, outcome.description);
        error = documentPath + ":" + std::to_string(outcome.line) + ":" +
                std::to_string(outcome.column) + ": " + outcome.description;
    }
    return false;
}

// An unreadable or malformed manifest passes on ParseDocument's error and reason. If it parses but
// names no main document, only error tells of it: LastReason stays None, since the parse
// succeeded.
bool KelvoArchiveReader::FindMainDocument(std::string& mainDocument, std::string& error) {
    ZELLightXmlElement manifest;
    if (!ParseDocument(MANIFEST_S.ConvertToChar(), manifest, error)) {
        return false;
    }
    if (!KelvoMainDocumentOf(manifest.GetItf(), mainDocument)) {
        error = std::string(MANIFEST_S.ConvertToChar()) + ": no " +
                ROOT_MANIFEST_TAG_S.ConvertToChar() + " element names the main document";
        return false;
    }
    return true;
}
