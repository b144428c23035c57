#ifndef KelvoArchiveReader_h
#define KelvoArchiveReader_h

// Reading the documents of a Kelvo archive the way a host does: one zip file opened for
// reading, its entry list taken once, and each document read through a zip-form
// ZELLightXmlInputKelvoArchive (so entry and resource names resolve by the archive's own rule)
// and parsed by the XML reader. Used by the kelvo tool and the Python module alike.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <string>
#include <utility>
#include <vector>

// Entries larger than this are refused unless the host raises the limit: a small archive can
// hold an entry of gigabytes, which would be read whole into memory.
constexpr unsigned long long KELVO_DEFAULT_MAX_ENTRY_SIZE = 256ull << 20;
// The largest limit a host may set: the archive streams read at most 32-bit sizes.
constexpr unsigned long long KELVO_LARGEST_MAX_ENTRY_SIZE = 4294967295ull;

// A zip archive open for reading, with its entry list.
class KelvoArchiveReader {
public:
    KelvoArchiveReader() = default;
    ~KelvoArchiveReader();
    KelvoArchiveReader(const KelvoArchiveReader&) = delete;
    KelvoArchiveReader& operator=(const KelvoArchiveReader&) = delete;

    // Opens the archive and lists its entries. Returns false with "path: reason" in error.
    bool Open(const std::string& path, std::string& error);

    // The path the archive was opened from, as Open was given it.
    const std::string& Path() const { return path_; }

    // The limit on entry sizes (1 to KELVO_LARGEST_MAX_ENTRY_SIZE), for another reader of the
    // same archive.
    unsigned long long MaxEntrySize() const { return maxEntrySize_; }
    void SetMaxEntrySize(unsigned long long bytes) { maxEntrySize_ = bytes; }

    // The names that more than one entry has, in archive order, each with its number of
    // entries: only the first of them is read, and other tools read another.
    std::vector<std::pair<std::string, unsigned int>> DuplicateNames() const;

    // Reads the document named by documentPath (an entry name or a resource name) whole.
    // Returns false with "document: reason" in error.
    bool ReadDocument(const std::string& documentPath, std::string& bytes, std::string& error);
    // Parses the document named by documentPath. Returns false with "document: reason" or
    // "document:line:column: message" in error; result, when given, receives the reader's
    // outcome (StreamFailed when the document cannot be had).
    bool ParseDocument(const std::string& documentPath, ZELLightXmlElement& root,
                       std::string& error, ZELLightXmlParseResult* result = nullptr);

    // Why the last ReadDocument or ParseDocument could not have its document: "no such entry",
    // "entry is empty", "entry is larger than N bytes" ...; "" when it could.
    const std::string& LastReason() const { return lastReason_; }

    // Parses Manifest.xml and gives the main document its Root element names. Returns false
    // with a message.
    bool FindMainDocument(std::string& mainDocument, std::string& error);

    unsigned int EntryCount() const { return count_; }
    // The name of entry index (below EntryCount), as the archive lists it.
    const ZELUnicodeString& EntryName(unsigned int index) const { return names_[index]; }
    ZELSysZipFile& Zip() { return zip_; }

private:
    std::string path_;
    unsigned long long maxEntrySize_ = KELVO_DEFAULT_MAX_ENTRY_SIZE;
    std::string lastReason_;
    ZELSysZipFile zip_;
    ZELUnicodeString* names_ = nullptr;
    unsigned long long* sizes_ = nullptr;
    unsigned int count_ = 0;
};

#endif
