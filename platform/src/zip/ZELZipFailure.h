#ifndef ZELZipFailure_h
#define ZELZipFailure_h

// Why a step of the zip component failed: the result it returns, the reason as a value, the
// message in words and, for a failed file call, the system's error number.

#include "file/ZELFileAccess.h"

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <string>

struct ZELZipFailure {
    long result = S_OK;
    ZELSysZipReason reason = ZELSysZipReasonNone;
    std::string message;
    int systemError = 0;

    // Records the failure and returns its result. Never throws: a message that cannot be kept
    // is left out.
    long Set(long failed, ZELSysZipReason why, const char* words, int number = 0) noexcept {
        result = failed;
        reason = why;
        systemError = number;
        try {
            message = words;
        } catch (...) {
            message.clear();
        }
        return failed;
    }
    long Set(long failed, ZELSysZipReason why, const std::string& words, int number = 0) noexcept {
        return Set(failed, why, words.c_str(), number);
    }
    // A failed file call: its reason in words and its number.
    long System(const std::string& words, int number) noexcept {
        return Set(E_FAIL, ZELSysZipReasonSystemError, words, number);
    }
    long System(const ZELFileAccess::Reason& failedCall) noexcept {
        return System(failedCall.text, failedCall.errorNumber);
    }
    long OutOfMemory() noexcept {
        return Set(E_OUTOFMEMORY, ZELSysZipReasonOutOfMemory, "out of memory");
    }
};

#endif
