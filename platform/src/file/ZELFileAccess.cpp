// What both halves of file access share: reasons as values and as text, and the local time of
// the times recorded with files, from the one local-time service of the library.

#include "file/ZELFileAccess.h"

#include "system/ZELLocalTime.h"

#include <cstring>

namespace {

// Copies text into target; leaves target empty when memory cannot be had.
void CopyText(std::string& target, const char* text) noexcept {
    try {
        target = text;
    } catch (...) {
        target.clear();
    }
}

} // namespace

namespace ZELFileAccess {

void TakeFailure(Reason& reason, int errorNumber) noexcept {
    reason.errorNumber = errorNumber;
    reason.systemError = static_cast<unsigned long>(errorNumber);
    CopyText(reason.text, std::strerror(errorNumber));
}

void TakeMessage(Reason& reason, const char* text) noexcept {
    reason.errorNumber = 0;
    reason.systemError = 0;
    CopyText(reason.text, text);
}

std::FILE* OpenForReading(const std::string& path, std::string& reason) noexcept {
    Reason full;
    std::FILE* file = OpenForReading(path, full);
    reason.swap(full.text);
    return file;
}

std::string LastReason() {
    return LastFailure().text;
}

bool LocalTime(std::time_t seconds, std::tm& local) noexcept {
    ZELCalendarFields fields{};
    return ZELLocalFieldsOfSeconds(static_cast<std::int64_t>(seconds), fields) &&
           ZELTmOfFields(fields, local);
}

} // namespace ZELFileAccess

bool ZELReplacingFile::Begin(const std::string& target, bool seekable,
                             std::string& reason) noexcept {
    ZELFileAccess::Reason full;
    const bool begun = Begin(target, seekable, full);
    reason.swap(full.text);
    return begun;
}

bool ZELReplacingFile::Commit(std::string& reason) noexcept {
    ZELFileAccess::Reason full;
    const bool committed = Commit(full);
    reason.swap(full.text);
    return committed;
}
