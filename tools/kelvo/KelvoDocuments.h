#ifndef KelvoDocuments_h
#define KelvoDocuments_h

// Reading the documents of a Kelvo archive the way a host does: one zip file opened for
// reading, its entry list taken once, and each document read through a zip-form
// ZELLightXmlInputKelvoArchive (so entry and resource names resolve by the archive's own rule)
// and parsed by the XML reader. Also the product structure of a main document, as the
// structure and check commands see it.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <string>
#include <utility>
#include <vector>

struct KelvoArguments;

// Entries larger than this are refused unless --max-entry-size raises the limit: a small
// archive can hold an entry of gigabytes, which would be read whole into memory.
constexpr unsigned long long KELVO_DEFAULT_MAX_ENTRY_SIZE = 256ull << 20;

// The usage text of --max-entry-size, for the commands that take it.
#define KELVO_MAX_ENTRY_SIZE_USAGE                                                                 \
    "  --max-entry-size BYTES   refuses entries larger than BYTES (default 268435456,\n"           \
    "                           256 MiB; at most 4294967295)\n"

// A zip archive open for reading, with its entry list.
class KelvoArchiveReader {
public:
    KelvoArchiveReader() = default;
    ~KelvoArchiveReader();
    KelvoArchiveReader(const KelvoArchiveReader&) = delete;
    KelvoArchiveReader& operator=(const KelvoArchiveReader&) = delete;

    // Opens the archive and lists its entries. Returns false with "path: reason" in error.
    bool Open(const std::string& path, std::string& error);

    // Takes the limit on entry sizes from the value of --max-entry-size, when parsed has one.
    // Returns false with a message in error for a value that is not a whole number of bytes
    // from 1 to 4294967295.
    bool TakeMaxEntrySize(const KelvoArguments& parsed, std::string& error);

    // The limit on entry sizes, for another reader of the same archive.
    unsigned long long MaxEntrySize() const { return maxEntrySize_; }
    void SetMaxEntrySize(unsigned long long bytes) { maxEntrySize_ = bytes; }

    // The names that more than one entry has, in archive order, each with its number of
    // entries: only the first of them is read, and other tools read another.
    std::vector<std::pair<std::string, unsigned int>> DuplicateNames() const;
    // Prints "kelvo: ARCHIVE: duplicate entry name ..." for each of DuplicateNames. Returns
    // their number.
    unsigned int ReportDuplicateNames() const;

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

// The product structure of a main document: its references, instances, representations,
// representation instances and formats, with the line each came from.
struct KelvoStructure {
    struct Item {
        std::string kind;   // element name: "Reference3D", "Instance3D", "ReferenceRep" ...
        std::string id;     // id attribute ("owner" for a RepFormat)
        std::string name;   // name attribute
        std::string parent; // IsAggregatedBy (instances)
        std::string target; // IsInstanceOf (instances)
        std::string format; // format attribute (ReferenceRep, RepFormat)
        std::string file;   // associatedFile attribute (ReferenceRep, RepFormat)
        int line = 0;
        int ordinal = 0; // 1-based among the items of its kind; 0 when it is the only one
    };
    bool found = false; // the document has a ProductStructure element
    std::string rootId; // the ProductStructure's root attribute
    std::string path;   // the ProductStructure element's path in the document
    std::vector<Item> references;
    std::vector<Item> instances;
    std::vector<Item> representations;
    std::vector<Item> representationInstances;
    std::vector<Item> formats;

    // The element path of item in the document, for reports ("/Model/ProductStructure/
    // Instance3D[2]"); made only when a report needs it.
    std::string PathOf(const Item& item) const;
};

// The main document that a parsed manifest's Root element names; false when it names none.
bool KelvoMainDocumentOf(ZELLightXmlElementItf* manifest, std::string& mainDocument);

// Collects the product structure below root (its ProductStructure child).
void KelvoReadStructure(ZELLightXmlElementItf* root, KelvoStructure& structure);

// The text of a child element called name, or "" when there is none.
std::string KelvoChildValue(ZELLightXmlElementItf* element, const ZELUnicodeString& name);

// The path of a child element, "/Model/ProductStructure/Instance3D[2]": a 1-based index is
// added where the parent has several children of that name.
std::string KelvoChildPath(const std::string& parentPath, ZELLightXmlElementItf* parent,
                           ZELLightXmlElementItf* child);

#endif
