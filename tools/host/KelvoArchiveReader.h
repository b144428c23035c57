#ifndef KelvoArchiveReader_h
#define KelvoArchiveReader_h

// Reading the documents of a Kelvo archive the way a host does: one zip file opened for
// reading, its entry list taken once, and each document read through a zip-form
// ZELLightXmlInputKelvoArchive (so entry and resource names resolve by the archive's own rule)
// and parsed by the XML reader. Used by the kelvo tool and the Python module alike.

#include "KelvoReason.h"

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ZELLightXmlInputKelvoArchive;

// Entries larger than this are refused unless the host raises the limit: a small archive can
// hold an entry of gigabytes, which would be read whole into memory.
constexpr unsigned long long KELVO_DEFAULT_MAX_ENTRY_SIZE = 256ull << 20;
// The largest limit a host may set: the archive streams read at most 32-bit sizes.
constexpr unsigned long long KELVO_LARGEST_MAX_ENTRY_SIZE = 4294967295ull;

// A zip archive open for reading, with its entry list.
class KelvoArchiveReader {
public:
    KelvoArchiveReader() = default;
    ~KelvoArchiveReader() = default;
    KelvoArchiveReader(const KelvoArchiveReader&) = delete;
    KelvoArchiveReader& operator=(const KelvoArchiveReader&) = delete;

    // Opens the archive and lists its entries. Returns false with "path: reason" in error, and
    // the reason in LastReason.
    bool Open(const std::string& path, std::string& error);

    // Opens the archive that other has open, sharing its zip directory and entry list, which
    // neither changes, instead of reading them again: each thread that reads an archive takes a
    // reader of its own opened so over the one that opened it. Takes other's limit on entry
    // sizes. other may be in use on another thread meanwhile: only what its Open set, which
    // stays as it is until other is destroyed, is read. Returns false with "path: reason" in
    // error, and the reason in LastReason.
    bool OpenSharing(const KelvoArchiveReader& other, std::string& error);

    // The path the archive was opened from, as Open was given it.
    const std::string& Path() const { return path_; }

    // The limit on entry sizes (1 to KELVO_LARGEST_MAX_ENTRY_SIZE), for another reader of the
    // same archive.
    unsigned long long MaxEntrySize() const { return maxEntrySize_; }
    void SetMaxEntrySize(unsigned long long bytes) { maxEntrySize_ = bytes; }

    // The names that more than one entry has, in archive order, each with its number of
    // entries: only the first of them is read, and other tools read another.
    std::vector<std::pair<std::string, unsigned int>> DuplicateNames() const;

    // The disagreements between the archive's records that it is read in spite of ("the end
    // record counts 2 entries, the central directory holds 3"), in the zip file's words: other
    // tools may read the archive otherwise.
    std::vector<std::string> DirectoryWarnings() const;

    // Reads the document named by documentPath whole. An entry whose own name is documentPath
    // is read as it is named; otherwise documentPath is a resource name and the archive's rule
    // gives the entry ("urn:KELVO:Representation:loc:Part.3DRep" names "Part.3DRep"). Returns
    // false with "document: problem" in error (LastProblem), and the reason in LastReason
    // (EntryEmpty for an entry of no bytes: a host that takes empty documents branches on it).
    bool ReadDocument(const std::string& documentPath, std::string& bytes, std::string& error);
    // Parses the document named by documentPath, found as ReadDocument finds it. Returns false
    // with "document: problem" or "document:line:column: message" in error, and the reason in
    // LastReason (NotWellFormed for XML text that is not well formed); result, when given,
    // receives the reader's outcome (StreamFailed when the document cannot be had).
    bool ParseDocument(const std::string& documentPath, ZELLightXmlElement& root,
                       std::string& error, ZELLightXmlParseResult* result = nullptr);

    // Why the last Open, ReadDocument or ParseDocument failed; None when it did not.
    KelvoReason LastReason() const { return reason_; }
    // The system's error number (errno) when LastReason is SystemError; 0 otherwise.
    int LastSystemError() const { return systemError_; }
    // The message of the last failure, as the libraries word it: "no such entry", "entry is
    // empty", "entry is larger than N bytes", "No such file or directory" ...; "" when none.
    const std::string& LastMessage() const { return message_; }
    // What the last failed ReadDocument or ParseDocument says of its document, as messages
    // give it after "document: ": "no such document in ARCHIVE" or "MESSAGE (in ARCHIVE)".
    std::string LastProblem() const;

    // Parses Manifest.xml and gives the main document its Root element names. Returns false
    // with a message.
    bool FindMainDocument(std::string& mainDocument, std::string& error);

    unsigned int EntryCount() const { return count_; }
    // The number of the first entry named name (as the archive lists it) in index. Returns
    // false when there is none. Every reader of the same archive numbers its entries alike.
    bool FindEntry(const ZELUnicodeString& name, unsigned int& index) const;
    // The name of entry index (below EntryCount), as the archive lists it.
    const ZELUnicodeString& EntryName(unsigned int index) const { return names_[index]; }
    // Reads entry index (below EntryCount) whole, as it is stored, for a host that copies entries
    // rather than reading them as documents: an empty entry gives no bytes, and the limit on
    // entry sizes does not apply. One call inflates an entry whose recorded size its stored data
    // can yield (up to 256 MiB); any other is read in pieces, so that a size that is not genuine
    // takes no more memory than the entry holds. Returns false with "cannot be opened: why",
    // "is damaged: why" or "does not match its checksum" in error, the zip file's message in
    // LastMessage and the reason in LastReason.
    bool ReadStoredEntry(unsigned int index, std::string& bytes, std::string& error);
    ZELSysZipFile& Zip() { return zip_; }

private:
    bool Fail(KelvoReason reason, const std::string& message, int systemError = 0);
    bool FailWithZipReason(ZELSysZipReason reason, const char* message, int systemError);
    bool FailFromZip();
    bool FailFromDocument(const ZELLightXmlInputKelvoArchive& document);
    void Succeed();
    // True, with its index, when an entry is named documentPath as it stands and the
    // resource-name rule would name another.
    bool ExactEntry(const std::string& documentPath, unsigned int& index) const;
    // The entry that the resource-name rule gives documentPath ("Part.3DRep" for
    // "urn:KELVO:Representation:loc:Part.3DRep"), with its index.
    bool RuleEntry(const std::string& documentPath, unsigned int& index) const;
    // Opens entry index to be read whole, within the limit on entry sizes; size is its size.
    bool OpenEntry(unsigned int index, std::size_t& size);
    // Reads the entry that OpenEntry opened, its size bytes, into buffer and closes it, which
    // checks its checksum.
    bool ReadOpenEntry(char* buffer, std::size_t size);
    // Reads entry index whole, within the limit on entry sizes.
    bool ReadEntry(unsigned int index, std::string& bytes);
    // Reads entry index whole into text_, its size bytes, as ReadEntry does.
    bool ReadEntryText(unsigned int index, std::size_t& size);

    std::string path_;
    unsigned long long maxEntrySize_ = KELVO_DEFAULT_MAX_ENTRY_SIZE;
    KelvoReason reason_ = KelvoReason::None;
    int systemError_ = 0;
    std::string message_;
    ZELSysZipFile zip_;
    std::unique_ptr<char[]> text_; // the last entry read, textCapacity_ bytes long
    std::size_t textCapacity_ = 0;
    // The entry list, shared by the readers opened over this one (OpenSharing).
    struct EntryList {
        EntryList() = default;
        EntryList(const EntryList&) = delete;
        EntryList& operator=(const EntryList&) = delete;
        ~EntryList();
        ZELUnicodeString* names = nullptr;
        unsigned long long* sizes = nullptr;
    };
    std::shared_ptr<EntryList> entries_;
    ZELUnicodeString* names_ = nullptr;   // entries_'s, or null
    unsigned long long* sizes_ = nullptr; // entries_'s, or null
    unsigned int count_ = 0;
};

#endif
