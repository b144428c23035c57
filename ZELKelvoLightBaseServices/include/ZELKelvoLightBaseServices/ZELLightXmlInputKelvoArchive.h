#ifndef ZELLightXmlInputKelvoArchive_h
#define ZELLightXmlInputKelvoArchive_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <cstdint>

/// An XML input stream over one document stored as an entry of a zip archive. Open reads the
/// whole entry into memory; Read hands it out in chunks that never end on the first byte of a
/// UTF-8 sequence, so that a reader pulling through ZELLightXmlInputStream parses the document
/// straight out of a Kelvo archive.
///
/// The entry name is cut out of the document path: it is what follows the path's last ":" (the
/// whole path when there is none) and, when the path holds ".kelvo#", it ends with that ".kelvo";
/// "urn:KELVO:Representation:loc:Part.3DRep" names the entry "Part.3DRep".
///
/// Two forms: the path form opens the zip archive itself, lists its entries and owns everything;
/// the zip form borrows a zip file object the caller has opened for reading and the caller's list
/// of its entry names and sizes.
///
/// Entries of more than 4 GiB - 1 bytes, and entries whose listed size is more than their stored
/// data can yield, are refused. Nothing throws. One archive is used by one thread at a time.
///
/// Parsing a document straight out of an archive (the path form):
/// @code
/// ZELLightXmlInputKelvoArchive document("demo.kelvo", "Product.kelvo");
/// ZELLightXmlElement product;
/// ZELLightXmlParseResult result;
/// if (ZELLightXmlReader::Read(document, product, &result) != S_OK) {
///     std::printf("%s %s\n", document.GetLastErrorMessage(), result.description);
/// }
/// @endcode
class ZEL_KELVO_EXPORT ZELLightXmlInputKelvoArchive : public ZELLightXmlInputStream {
public:
    /// Path form: copies both paths; the zip archive is opened, and its entries listed, at Open.
    ZELLightXmlInputKelvoArchive(const ZELUnicodeString& archivePath,
                                 const ZELUnicodeString& documentPath);
    /// Zip form: keeps the zip file object, the arrays and the count as they are (nothing is
    /// copied). The caller keeps the zip file object, open for reading, until the archive is
    /// destroyed, and the arrays unchanged until Open has returned.
    ZELLightXmlInputKelvoArchive(ZELSysZipFile* zipFile, ZELUnicodeString* entryNames,
                                 unsigned long long* entrySizes, unsigned int entryCount,
                                 const ZELUnicodeString& documentPath);
    /// Path form: deletes the zip file object it made (without Close). Releases the buffer.
    ~ZELLightXmlInputKelvoArchive() override;
    ZELLightXmlInputKelvoArchive(const ZELLightXmlInputKelvoArchive&) = delete;
    ZELLightXmlInputKelvoArchive& operator=(const ZELLightXmlInputKelvoArchive&) = delete;

    /// Sets the largest entry Open reads, in bytes (4294967295, the most it can be, until set):
    /// a host reading archives from elsewhere bounds the memory one document takes. A size of 0
    /// or above 4294967295 is taken as 4294967295.
    void SetMaxEntrySize(unsigned long long maxSize) noexcept;

    /// Finds the document's entry and reads it whole into the buffer; Read then starts from its
    /// first byte (a later Open releases the earlier buffer and reads again).
    /// @returns 1 when the document is in the buffer; 0 when the archive cannot be opened, the
    ///     entry is not listed, has size 0, is too large or larger than its data can be, cannot be
    ///     opened or fails its checksum, or memory cannot be had; -1 when reading the entry failed.
    ///     Nothing can be read after a result other than 1; GetLastErrorMessage then tells why.
    int Open() override;
    /// Copies the next bytes of the document, at most size, into buffer.
    /// @returns the number copied (fewer than available when the chunk would end on the first byte
    ///     of a UTF-8 sequence); 0 at the end of the document, for size 0, a null buffer or before
    ///     a successful Open.
    unsigned int Read(char* buffer, unsigned int size) override;
    /// Path form: closes the zip archive; zip form: does nothing. What is left of the document can
    /// still be read.
    /// @returns 1 on success; 0 when the path form has not opened an archive or closing it fails.
    int Close() override;

    /// The name of the entry that documentPath names, by the rule above ("Part.3DRep" for
    /// "urn:KELVO:Representation:loc:Part.3DRep"); empty when memory runs out. Safe on any thread.
    static ZELUnicodeString EntryNameOf(const ZELUnicodeString& documentPath);

    /// Why the last Open failed, as UTF-8 text: "no such entry", "entry is empty", "entry is
    /// encrypted", "compression method 12 (bzip2) is not supported", "entry is larger than
    /// 4294967295 bytes", or the zip file's reason ("No such file or directory", "not a zip
    /// archive"); "" after a successful Open. Never null.
    const char* GetLastErrorMessage() const noexcept { return lastError_.ConvertToChar(); }

    /// Why the last Open failed, as a value to branch on: the zip file's reason when the zip file
    /// failed, otherwise ZELSysZipReasonNoSuchEntry, ZELSysZipReasonEntryEmpty,
    /// ZELSysZipReasonEntryTooLarge (above the set limit, or above what its stored data can
    /// yield), ZELSysZipReasonOutOfMemory, or ZELSysZipReasonWrongState for the zip form without
    /// a zip file; ZELSysZipReasonNone after a successful Open.
    ZELSysZipReason GetLastErrorReason() const noexcept { return lastReason_; }

    /// The system's error number of the file call that made the last Open fail (the zip file's
    /// GetLastSystemError); 0 when it did not fail on a file call.
    int GetLastSystemError() const noexcept { return lastSystemError_; }

private:
    int Fail(int result, ZELSysZipReason reason, const char* text) noexcept;
    int FailFromZip(int result) noexcept;
    void ReleaseBuffer() noexcept;
    void ReleaseOwnedList() noexcept;

    ZELUnicodeString archivePath_;   ///< path form: the zip archive; empty in the zip form
    ZELUnicodeString documentPath_;  ///< names the document; the entry name is cut out of it
    ZELSysZipFile* zipFile_;         ///< path form: null until the first Open
    bool ownsZip_;                   ///< path form: the zip file object and the entry list
    ZELUnicodeString* entryNames_;   ///< names of the archive's entries
    unsigned long long* entrySizes_; ///< sizes in bytes, parallel to the names
    unsigned int entryCount_;
    char* buffer_;               ///< the document's bytes
    std::uint32_t bufferSize_;   ///< bytes in the buffer
    std::uint32_t readPosition_; ///< next byte Read hands out; never above bufferSize_
    ZELUnicodeString lastError_; ///< the reason of the last failed Open, in words
    ZELSysZipReason lastReason_; ///< the same as a value
    int lastSystemError_;        ///< the failed file call's error number, or 0
    std::uint32_t maxEntrySize_; ///< the largest entry Open reads
};

#endif
