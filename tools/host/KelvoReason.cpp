#include "KelvoReason.h"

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
