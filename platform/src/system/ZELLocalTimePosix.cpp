// The POSIX half of the local-time service: localtime_r and mktime.

#include "ZELLocalTime.h"

#include <ctime>

bool ZELLocalFieldsOfSeconds(std::int64_t seconds, ZELCalendarFields& fields) noexcept {
    const auto value = static_cast<std::time_t>(seconds);
    std::tm local{};
    // localtime_r keeps its result in the caller's fields, not in a buffer that threads share.
    if (static_cast<std::int64_t>(value) != seconds || localtime_r(&value, &local) == nullptr) {
        return false;
    }
    fields = {static_cast<std::int64_t>(local.tm_year) + 1900,
              local.tm_mon + 1,
              local.tm_mday,
              local.tm_hour,
              local.tm_min,
              local.tm_sec};
    return true;
}

bool ZELSecondsOfLocalFields(const ZELCalendarFields& fields, std::int64_t& seconds) noexcept {
    std::tm local{};
    if (!ZELTmOfFields(fields, local)) {
        return false;
    }
    // mktime gives -1 both for failure and for the second before 1970 in UTC: it sets the day
    // of the week only when it succeeds.
    local.tm_wday = -1;
    const std::time_t value = std::mktime(&local);
    if (local.tm_wday == -1) {
        return false;
    }
    seconds = static_cast<std::int64_t>(value);
    return true;
}
