#ifndef ZELSysZipFile_h
#define ZELSysZipFile_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>
#include <ZELPlatform/ZELSysZipCompressedEntry.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <cstddef>
#include <string>

struct ZELZipFailure;

/// How OpenZip opens an archive.
enum ZELSysZipOpenMode {
    ZELSysZipCreate = 1, ///< write a new archive; when closed it replaces any file at the path
    ZELSysZipAppend = 2, ///< write entries after those of an existing archive, which are all kept
    ZELSysZipRead = 3    ///< read the entries of an existing archive
};

/// Why the last failed operation of a ZELSysZipFile failed, as a value to branch on (the message
/// of GetLastErrorMessage says the same in words, with the particulars).
enum ZELSysZipReason {
    ZELSysZipReasonNone = 0,         ///< nothing has failed
    ZELSysZipReasonInvalidArgument,  ///< a null or empty argument, a level or name out of range
    ZELSysZipReasonWrongState,       ///< no archive or entry is open for the call, or one is open
    ZELSysZipReasonOutOfMemory,      ///< memory could not be had
    ZELSysZipReasonSystemError,      ///< a file call failed; GetLastSystemError gives its error
    ZELSysZipReasonNotZip,           ///< no end record: "not a zip archive"
    ZELSysZipReasonDamagedDirectory, ///< end records and central directory contradict each other
    ZELSysZipReasonSpansDisks,       ///< the archive spans several disks, which is not supported
    ZELSysZipReasonNoSuchEntry,      ///< no entry has the name: "no such entry"
    ZELSysZipReasonEntryEmpty,       ///< the entry holds no byte: "entry is empty" (hosts' refusal)
    ZELSysZipReasonEntryTooLarge,    ///< the entry is larger than a host takes (hosts' refusal)
    ZELSysZipReasonLocalNameMismatch, ///< the entry's local header names another entry, or none
    ZELSysZipReasonDamagedEntry,      ///< no local header, damaged data, a wrong size or checksum
    ZELSysZipReasonUnsupportedMethod, ///< a compression method other than stored and deflate
    ZELSysZipReasonEncrypted,         ///< the entry is encrypted
    ZELSysZipReasonDuplicateName,     ///< writing: the archive already has an entry of that name
    ZELSysZipReasonEarlierWriteFailed ///< writing: an earlier write failed, so the archive is lost
};

/// A zip archive, read or written one entry at a time.
///
/// Writing never touches the file at the path until Close: the entries go to a temporary file in
/// the same folder (".NAME.zel-PID-HOST-RANDOM.tmp"), which Close renames over the path once the
/// archive is complete. A failed write, a failed Close, a crash or a destructor without Close
/// leave the previous file as it was and no half-written archive behind (the destructor removes
/// the temporary file; ZELRemoveTemporaryFiles does on a signal). A path that is a symbolic link
/// is followed: the file it names is replaced and the link stays. A FIFO, a device or standard
/// output (/dev/stdout, /dev/fd/N) is written in place at Close and not replaced. On Windows the
/// replacement fails while another handle holds the file at the path open: the old file is then
/// kept and Close fails.
///
/// Each entry is gathered in memory until it ends, then compressed in one call and stored with
/// its sizes and checksum known: writing holds one entry's bytes and its compressed form at a
/// time, the central records so far, and up to a MiB of the archive that the file has not been
/// given yet; reading holds up to 256 KiB of the file read ahead. The file sees large reads and
/// writes only. An entry takes the Zip64 form only when its sizes need it. A deflated entry read
/// whole is inflated in one call.
///
/// Entry names are UTF-8. A name that is not ASCII is written with the zip's UTF-8 flag; a name
/// read without that flag is taken as code page 437 and converted. Sizes and offsets deferred to
/// Zip64 records are read from there.
///
/// Reading takes the last end record of the file that leads to a central directory, as other
/// readers do: bytes before the archive and after its comment are allowed for. It then reads the
/// central directory, Zip64 records included, and checks each entry's local header against its
/// central record when the entry is opened: a local header that names another entry, or none,
/// makes the entry refused. A split archive is refused. Where the records disagree in a way that
/// still leaves one reading, the archive is read as the central directory has it and the
/// disagreement is kept as a directory warning: an end record that counts fewer entries than the
/// directory holds, an archive that lies in the comment of another. Records that contradict each
/// other otherwise are refused, naming which contradicts which.
///
/// After a failure, GetLastErrorMessage tells why, in words: the system's reason for a file
/// error ("No such file or directory", "No space left on device") or the zip's ("compression
/// method 12 (bzip2) is not supported", "entry is encrypted", "the central directory's offset
/// points past the end of the file"); GetLastErrorReason gives the same as a value, and
/// GetLastSystemError the system's error number of a failed file call. A failed write says the
/// system's reason, and every later call that fails because of it repeats that reason.
///
/// Every operation returns S_OK (or another success code) or a negative result code; nothing
/// throws.
///
/// Threads: one object is used by one thread at a time; objects that share a directory
/// (OpenZipSharing) are different objects, used on different threads at once; CompressEntry,
/// which uses no object, may run on any thread.
class ZEL_PLATFORM_EXPORT ZELSysZipFile {
public:
    /// An object with no archive open.
    ZELSysZipFile() noexcept;
    /// Closes an archive open for reading; drops an archive open for writing (its temporary file
    /// is removed and the file at its path stays as it was).
    virtual ~ZELSysZipFile();
    ZELSysZipFile(const ZELSysZipFile&) = delete;
    ZELSysZipFile& operator=(const ZELSysZipFile&) = delete;

    /// @name Archives and entries
    //@{
    /// Opens the archive at path (UTF-8) in the given mode. Writing creates the temporary file at
    /// once, so that a path that cannot be written (a directory, a missing or read-only folder, a
    /// name too long) fails here, before any work.
    /// @returns S_OK; E_INVALIDARG for a null or empty path or an unknown mode; E_FAIL when an
    ///     archive is already open, the file cannot be opened or created, or (read and append) it
    ///     is not a readable zip archive; E_OUTOFMEMORY.
    long OpenZip(ZELUnicodeString* path, ZELSysZipOpenMode mode);

    /// Opens the archive held by size bytes at bytes for reading, as OpenZip with ZELSysZipRead
    /// does for a file. The bytes are borrowed: they stay unchanged until Close.
    /// @returns S_OK; E_INVALIDARG for null bytes; E_FAIL when an archive is already open or the
    ///     bytes are not a readable zip archive; E_OUTOFMEMORY.
    long OpenZipInMemory(const char* bytes, std::size_t size);

    /// Opens for reading the archive that other has open for reading, sharing other's directory
    /// instead of reading it again: threads that read one archive each take an object of their
    /// own opened this way over one that read the directory once. The file at the path other
    /// opened is opened again (the memory other reads is borrowed again, and stays unchanged until
    /// both are closed). The directory, which no operation changes, stays while either object is
    /// open; other may be closed first. other may be in use on another thread meanwhile (reading
    /// its entries): only what does not change while it stays open is read.
    /// @returns S_OK; E_FAIL when other has no archive open for reading, this object has an archive
    ///     open, or the file cannot be opened again or no longer has the size it had;
    ///     E_OUTOFMEMORY.
    long OpenZipSharing(const ZELSysZipFile& other);

    /// Writing: starts a new entry named name, ending the entry still open, if any. level: 0
    /// stores the bytes, 1 to 9 deflate them with libdeflate's levels 1 to 9 (9 smallest), -1
    /// with its level 6. time is the entry's modification time in seconds since 1970-01-01 UTC;
    /// 0 means now.
    ///
    /// Reading: opens the entry named name (the first one when several share it); level and time
    /// are ignored.
    /// @returns S_OK; E_INVALIDARG for a null name, a level outside -1 to 9, a name longer than
    ///     65535 bytes or holding a zero byte, or (writing) a name the archive already has; E_FAIL
    ///     when no archive is open, there is no such entry, the entry is encrypted, uses a method
    ///     other than stored and deflate, has a local header that names another entry or none, or
    ///     cannot be read, or (writing) an earlier write of the archive failed.
    long OpenFileInZip(ZELUnicodeString* name, int level, unsigned long time);

    /// Appends size bytes of buffer to the entry being written.
    /// @returns S_OK; E_INVALIDARG for a null buffer with a nonzero size or a size no buffer can
    ///     have; E_FAIL when no entry is being written; E_OUTOFMEMORY when the entry cannot be
    ///     held (after a failure the archive can no longer be closed successfully, so the previous
    ///     file is kept).
    long AddBufferInZip(const char* buffer, std::size_t size);

    /// Reads up to size bytes of the open entry into buffer and sets *count (when count is not
    /// null) to the number delivered, fewer than size only at the entry's recorded size, beyond
    /// which nothing is read.
    /// @returns S_OK; E_INVALIDARG for a null buffer with a nonzero size; E_FAIL when no entry is
    ///     open for reading, or the entry's data is damaged or ends before its recorded size
    ///     (*count then holds the bytes delivered before the failure).
    long ReadBufferInZip(char* buffer, std::size_t size, std::size_t* count);

    /// Compresses size bytes at bytes as one whole entry at level (as OpenFileInZip takes it)
    /// into entry, which AddCompressedEntryInZip then stores. A pure function: it uses nothing but
    /// its arguments and may run on any thread, on different entries at once.
    /// @returns S_OK; E_INVALIDARG for null bytes with a nonzero size or a level outside -1 to 9
    ///     (entry unchanged); E_OUTOFMEMORY (entry unchanged).
    static long CompressEntry(const char* bytes, std::size_t size, int level,
                              ZELSysZipCompressedEntry& entry) noexcept;

    /// Writing: stores an entry that CompressEntry made, named name, with the modification time
    /// as OpenFileInZip takes it, ending the entry still open, if any. The archive gets exactly
    /// the bytes that OpenFileInZip, AddBufferInZip and CloseFileInZip give for the same name,
    /// bytes, level and time.
    /// @returns S_OK; E_INVALIDARG as OpenFileInZip for the name, or for an entry CompressEntry
    ///     cannot have made; E_FAIL when no archive is open for writing or the entry cannot be
    ///     stored; E_OUTOFMEMORY.
    long AddCompressedEntryInZip(ZELUnicodeString* name, const ZELSysZipCompressedEntry& entry,
                                 unsigned long time);

    /// Ends the open entry; a written one is compressed and stored now.
    /// @returns S_OK; E_FAIL when no entry is open, the written entry cannot be stored, or the
    ///     entry read up to its recorded size does not end there or does not match its recorded
    ///     checksum (an entry left before that is not checked).
    long CloseFileInZip();

    /// Ends the archive. Writing: ends the open entry, completes the archive and puts it at its
    /// path in place of the previous file.
    /// @returns S_OK; E_FAIL when no archive is open, or any write of the archive failed (the
    ///     temporary file is then removed and the previous file kept).
    long Close();
    //@}

    /// @name The directory of an archive open for reading
    //@{
    /// Reading: the number of entries of the archive.
    /// @returns the count; 0 when no archive is open for reading.
    unsigned int GetEntryCount() const noexcept;

    /// Reading: the name, size and compressed size of the entry at index (in archive order); each
    /// output may be null.
    /// @returns S_OK; E_INVALIDARG for an index out of range; E_FAIL when no archive is open for
    ///     reading; E_OUTOFMEMORY.
    long GetEntry(unsigned int index, ZELUnicodeString* name, unsigned long long* size,
                  unsigned long long* compressedSize) const;

    /// Reading: the compression method of the entry at index (0 stored, 8 deflate, 12 bzip2 ...)
    /// and whether it is encrypted; each output may be null.
    /// @returns S_OK; E_INVALIDARG for an index out of range; E_FAIL when no archive is open for
    ///     reading.
    long GetEntryMethod(unsigned int index, unsigned int* method, bool* encrypted) const;

    /// The name of a compression method.
    /// @returns "stored", "deflate", "bzip2" ...; "unknown" for a number that has none. Never
    ///     null.
    static const char* GetMethodName(unsigned int method) noexcept;

    /// Reading: the number of entries whose name an earlier entry already has (only the first of
    /// them can be read by name).
    /// @returns the count; 0 when no archive is open for reading.
    unsigned int GetDuplicateNameCount() const noexcept;

    /// Reading: the index of the first entry named name.
    /// @returns S_OK; S_FALSE when there is no such entry (index unchanged); E_INVALIDARG for a
    ///     null index; E_FAIL when no archive is open for reading.
    long FindEntry(const ZELUnicodeString& name, unsigned int* index) const;

    /// Reading: the most bytes the entry's stored data can yield: its compressed size (taken as at
    /// most the archive file's size, whatever the headers claim) when stored, 1032 times it
    /// (deflate's limit) when deflated. A recorded or expected size above this cannot be genuine.
    /// @returns the limit; 0 for an entry that cannot be read (encrypted, other methods), an index
    ///     out of range, or when no archive is open for reading.
    unsigned long long GetEntryReadLimit(unsigned int index) const noexcept;

    /// Reading: new arrays of the names and sizes of all entries, in archive order, released by
    /// the caller with delete[] (both null when the archive is empty).
    /// @returns S_OK; E_FAIL when no archive is open for reading (outputs unchanged);
    ///     E_OUTOFMEMORY (outputs unchanged).
    long ListEntries(ZELUnicodeString*& names, unsigned long long*& sizes,
                     unsigned int& count) const;

    /// Reading: the number of disagreements between the archive's records that it is read in
    /// spite of ("the end record counts 2 entries, the central directory holds 3", "the archive
    /// lies in the comment of another archive").
    /// @returns the count; 0 when there are none or no archive is open for reading.
    unsigned int GetDirectoryWarningCount() const noexcept;

    /// Reading: the warning at index (from 0), as UTF-8 text.
    /// @returns the text, valid until Close; null for an index out of range or when no archive
    ///     is open for reading.
    const char* GetDirectoryWarning(unsigned int index) const noexcept;
    //@}

    /// @name Failures
    //@{
    /// Why the last failed operation failed, as UTF-8 text.
    /// @returns the text; "" when none has failed since the object was made. Never null; valid
    ///     until the next operation.
    const char* GetLastErrorMessage() const noexcept { return lastError_.ConvertToChar(); }

    /// Why the last failed operation failed, as a value.
    /// @returns the reason; ZELSysZipReasonNone when none has failed since the object was made.
    ZELSysZipReason GetLastErrorReason() const noexcept { return lastReason_; }

    /// The system's error number of the file call that made the last operation fail.
    /// @returns its errno (ENOSPC, EROFS, EISDIR, ENOENT, EACCES ...; on Windows the errno nearest
    ///     the system's error, EIO where there is none); 0 when it did not fail on a file call.
    int GetLastSystemError() const noexcept { return lastSystemError_; }

    /// A short name of a reason.
    /// @returns "no such entry", "damaged directory", "spans several disks", "system error" ...;
    ///     "unknown" for a value that has none. Never null.
    static const char* GetReasonName(ZELSysZipReason reason) noexcept;
    //@}

private:
    class Reading;
    class Writing;
    long Fail(long result, ZELSysZipReason reason, const char* message,
              int systemError = 0) noexcept;
    long OpenForReading(const std::string& path);
    long OpenForWriting(const std::string& path, bool append);
    long Fail(const ZELZipFailure& failure) noexcept; // the failure a step recorded

    Reading* reading_;           // null unless an archive is open for reading
    Writing* writing_;           // null unless an archive is open for writing
    ZELUnicodeString lastError_; // the message of the last failure
    ZELSysZipReason lastReason_; // its reason
    int lastSystemError_;        // its system error number, or 0
};

#endif
