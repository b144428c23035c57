#ifndef KelvoReason_h
#define KelvoReason_h

// Why reading an archive or a document failed, as a value beside the message: callers branch on
// the value, never on the wording of the message.

#include <ZELPlatform/ZELSysZipFile.h>

// What went wrong.
enum class KelvoReason {
    None,          // nothing failed
    NoSuchEntry,   // the archive has no entry of that name
    EntryEmpty,    // the entry holds no bytes
    EntryTooLarge, // the entry is larger than the limit on entry sizes, or than its data can be
    Unsupported,   // the entry is encrypted or compressed by a method that cannot be read
    Damaged,       // the entry's data is damaged or does not match its checksum
    NotAnArchive,  // the file is not a zip archive that can be read (its records are damaged)
    NotWellFormed, // the document's XML text is not well formed
    OutOfMemory,   // memory could not be had
    SystemError    // the system refused an operation on a file; the system's error number says why
};

// The words of reason for messages: "no such entry", "entry is empty" ...; "" for None.
const char* KelvoReasonName(KelvoReason reason);

// The reason of the zip file's own reason value.
KelvoReason KelvoReasonOfZip(ZELSysZipReason reason);

#endif
