#ifndef ZELLightXmlOutputKelvoArchive_h
#define ZELLightXmlOutputKelvoArchive_h

/// @file

#include <ZELKelvoLightBaseServices/ZELKelvoExport.h>
#include <ZELPlatform/ZELLightXmlOutputStream.h>
#include <ZELPlatform/ZELUnicodeString.h>

class ZELSysZipFile;

/// An XML output stream that writes one document as one entry of a zip archive, so that a writer
/// pushing through ZELLightXmlOutputStream writes straight into a Kelvo archive. For each
/// document: SetFileToWrite, Open, Write as often as needed, Close. Every entry is compressed at
/// the library's compression level, ZELKelvoCompressionLevel(): the environment variable
/// COMPRESSION_LEVEL as atoi reads it when the library is loaded,
/// ZEL_KELVO_DEFAULT_COMPRESSION_LEVEL when it is not set (0 stores; 1 to 9 deflate at libdeflate's
/// levels 1 to 9, 9 smallest; -1 at its level 6; a level outside -1 to 9 makes Open fail, saying
/// so). Each entry is gathered in memory and compressed when it is closed.
///
/// The zip file object belongs to the caller, who opens it for writing before the first Open and
/// closes and destroys it after the last Close; this stream never opens, closes or deletes it.
/// Nothing throws. One archive is used by one thread at a time.
///
/// Writing a tree as the entry Product.kelvo of a new archive:
/// @code
/// ZELSysZipFile* zip = new ZELSysZipFile;
/// ZELUnicodeString path("demo.kelvo");
/// if (zip->OpenZip(&path, ZELSysZipCreate) == S_OK) {
///     ZELLightXmlOutputKelvoArchive archive(zip);
///     archive.SetFileToWrite("Product.kelvo");
///     if (ZELLightXmlWriter::Write(model.GetItf(), archive, 1) != S_OK) { // Open, Write, Close
///         std::printf("not written: %s\n", archive.GetLastErrorMessage());
///     }
///     zip->Close(); // the archive takes the place of demo.kelvo only now
/// }
/// delete zip;
/// @endcode
class ZEL_KELVO_EXPORT ZELLightXmlOutputKelvoArchive : public ZELLightXmlOutputStream {
public:
    /// Keeps a copy of the pointer zipFile refers to (may be null); the entry name starts empty.
    explicit ZELLightXmlOutputKelvoArchive(ZELSysZipFile*& zipFile);
    /// Forgets the zip file without ending an entry still open in it.
    ~ZELLightXmlOutputKelvoArchive() override;
    ZELLightXmlOutputKelvoArchive(const ZELLightXmlOutputKelvoArchive&) = delete;
    ZELLightXmlOutputKelvoArchive& operator=(const ZELLightXmlOutputKelvoArchive&) = delete;

    /// Names the entry the next Open starts (kept for later documents until changed).
    void SetFileToWrite(const ZELUnicodeString& name);
    /// Starts the entry in the zip file.
    /// @returns 1; 0 for a null zip file or when the zip file refuses the entry (name, level, no
    ///     archive open for writing).
    int Open() override;
    /// Appends length bytes of buffer to the entry.
    /// @returns length; -1 for a null zip file, a negative length, a null buffer with a nonzero
    ///     length, or when the bytes are not stored.
    int Write(char* buffer, int length) override;
    /// Ends the entry (compresses and stores it).
    /// @returns 1; 0 for a null zip file or when the entry cannot be ended.
    int Close() override;

    /// Why the last failed Open, Write or Close failed, as UTF-8 text ("compression level 10
    /// (COMPRESSION_LEVEL) is out of range -1 to 9", the zip file's reason); "" after a successful
    /// Open. Never null.
    const char* GetLastErrorMessage() const noexcept { return lastError_.ConvertToChar(); }

private:
    int Fail(const char* reason) noexcept;

    ZELUnicodeString entryName_; ///< the entry the next Open starts
    ZELSysZipFile* zipFile_;     ///< borrowed; may be null
    ZELUnicodeString lastError_; ///< the reason of the last failure
};

#endif
