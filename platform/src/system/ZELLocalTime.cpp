#include "ZELLocalTime.h"

#include <climits>

#if defined(_WIN32)

#include "ZELCivilCalendar.h"

#include <windows.h>

namespace {

// FILETIME counts 100 ns ticks since 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kFirstYear = 1601;
constexpr std::int64_t kLastYear = 30827;

// Universal time less local time in seconds outside the years the time-zone API covers: the
// zone's standard offset, as no rule of daylight saving time is known there.
std::int64_t StandardBias() {
    TIME_ZONE_INFORMATION zone;
    return GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID
               ? 0
               : static_cast<std::int64_t>(zone.Bias + zone.StandardBias) * 60;
}

} // namespace

bool ZELLocalFieldsOfSeconds(std::int64_t seconds, ZELCalendarFields& fields) noexcept {
    // FileTimeToSystemTime takes tick counts below 2^63 (years to 30827).
    if (seconds < -kSecondsFrom1601To1970 ||
        seconds > INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970) {
        const std::int64_t bias = StandardBias();
        if ((bias > 0 && seconds < INT64_MIN + bias) || (bias < 0 && seconds > INT64_MAX + bias)) {
            return false;
        }
        fields = ZELCivilCalendar::FieldsFromSeconds(seconds - bias);
        return true;
    }
    const auto ticks =
        static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
    FILETIME universalTicks;
    universalTicks.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    universalTicks.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME universal;
    SYSTEMTIME local;
    if (!FileTimeToSystemTime(&universalTicks, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        return false;
    }
    fields = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    return true;
}

bool ZELSecondsOfLocalFields(const ZELCalendarFields& fields, std::int64_t& seconds) noexcept {
    if (fields.year < kFirstYear || fields.year > kLastYear) {
        seconds = ZELCivilCalendar::SecondsFromFields(fields) + StandardBias();
        return true;
    }
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(fields.year);
    local.wMonth = static_cast<WORD>(fields.month);
    local.wDay = static_cast<WORD>(fields.day);
    local.wHour = static_cast<WORD>(fields.hour);
    local.wMinute = static_cast<WORD>(fields.minute);
    local.wSecond = static_cast<WORD>(fields.second);
    SYSTEMTIME universal;
    FILETIME universalTicks;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
        !SystemTimeToFileTime(&universal, &universalTicks)) {
        return false;
    }
    const std::uint64_t ticks = (static_cast<std::uint64_t>(universalTicks.dwHighDateTime) << 32) |
                                universalTicks.dwLowDateTime;
    seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
    return true;
}

#else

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
    if (fields.year - 1900 < INT_MIN || fields.year - 1900 > INT_MAX) {
        return false;
    }
    std::tm local{};
    local.tm_year = static_cast<int>(fields.year - 1900);
    local.tm_mon = fields.month - 1;
    local.tm_mday = fields.day;
    local.tm_hour = fields.hour;
    local.tm_min = fields.minute;
    local.tm_sec = fields.second;
    local.tm_isdst = -1;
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

#endif
