#include "KelvoReason.h"

#include <cstring>

const char* KelvoReasonName(KelvoReason reason) {
    switch (reason) {
    case KelvoReason::None:
        return "";
    case KelvoReason::NoSuchEntry:
        return "no such entry";
    case KelvoReason::EntryEmpty:
        return "entry is empty";
    case KelvoReason::EntryTooLarge:
        return "entry too large";
    case KelvoReason::Unsupported:
        return "entry cannot be read";
    case KelvoReason::Damaged:
        return "entry is damaged";
    case KelvoReason::NotAnArchive:
        return "not a zip archive";
    case KelvoReason::NotWellFormed:
        return "not well formed";
    case KelvoReason::OutOfMemory:
        return "out of memory";
    case KelvoReason::SystemError:
        return "system error";
    }
    return "";
}

KelvoReason KelvoReasonOfZip(ZELSysZipReason reason) {
    switch (reason) {
    case ZELSysZipReasonNone:
        return KelvoReason::None;
    case ZELSysZipReasonOutOfMemory:
        return KelvoReason::OutOfMemory;
    case ZELSysZipReasonSystemError:
        return KelvoReason::SystemError;
    case ZELSysZipReasonNotZip:
    case ZELSysZipReasonDamagedDirectory:
    case ZELSysZipReasonSpansDisks:
        return KelvoReason::NotAnArchive;
    case ZELSysZipReasonNoSuchEntry:
        return KelvoReason::NoSuchEntry;
    case ZELSysZipReasonEntryEmpty:
        return KelvoReason::EntryEmpty;
    case ZELSysZipReasonEntryTooLarge:
        return KelvoReason::EntryTooLarge;
    case ZELSysZipReasonUnsupportedMethod:
    case ZELSysZipReasonEncrypted:
        return KelvoReason::Unsupported;
    case ZELSysZipReasonInvalidArgument:
    case ZELSysZipReasonWrongState:
    case ZELSysZipReasonLocalNameMismatch:
    case ZELSysZipReasonDamagedEntry:
    case ZELSysZipReasonDuplicateName:
    case ZELSysZipReasonEarlierWriteFailed:
        return KelvoReason::Damaged;
    }
    return KelvoReason::Damaged;
}

KelvoReason KelvoReasonOfMessage(const char* message, int systemError, bool openingArchive) {
    // The libraries' own wordings, each the start of a message; the libraries and this table
    // change together.
    static const struct {
        const char* start;
        KelvoReason reason;
    } known[] = {
        {"no such entry", KelvoReason::NoSuchEntry},
        {"entry is empty", KelvoReason::EntryEmpty},
        {"entry is larger than", KelvoReason::EntryTooLarge},
        {"entry is encrypted", KelvoReason::Unsupported},
        {"compression method", KelvoReason::Unsupported},
        {"entry data is damaged", KelvoReason::Damaged},
        {"entry does not match its recorded checksum", KelvoReason::Damaged},
        {"out of memory", KelvoReason::OutOfMemory},
        {"not a zip archive", KelvoReason::NotAnArchive},
        {"the zip directory is damaged", KelvoReason::NotAnArchive},
    };
    if (message == nullptr) {
        message = "";
    }
    for (const auto& entry : known) {
        if (std::strncmp(message, entry.start, std::strlen(entry.start)) == 0) {
            return entry.reason;
        }
    }
    if (systemError != 0 && std::strcmp(message, std::strerror(systemError)) == 0) {
        return KelvoReason::SystemError;
    }
    return openingArchive ? KelvoReason::NotAnArchive : KelvoReason::Damaged;
}
