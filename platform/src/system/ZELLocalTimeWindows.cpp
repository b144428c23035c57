// The Windows half of the local-time service: the time-zone API.

#include "ZELLocalTime.h"

#include "ZELCivilCalendar.h"

#include <windows.h>

#include <climits>

namespace {

// FILETIME counts 100 ns ticks since 1601-01-01 00:00:00 UTC.
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr std::int64_t kTicksPerSecond = 10000000;
// The year limits let the fields be narrowed to SYSTEMTIME's 16-bit members without loss; other
// years go through the plain calendar arithmetic.
constexpr std::int64_t kFirstYear = 1601;
constexpr std::int64_t kLastYear = 30827;

// Universal time less local time in seconds outside the years the time-zone API covers: the
// zone's standard offset, as no rule of daylight saving time is known there.
std::int64_t StandardBias() {
    TIME_ZONE_INFORMATION zone;
    // Windows gives its biases in minutes, positive west of Greenwich: a zone one hour ahead of
    // UTC has a Bias of -60, hence -3600 here. A failed query counts as UTC.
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
        // Tests whether seconds - bias would overflow, with the bias moved to the limit's side so
        // that the test itself cannot overflow.
        if ((bias > 0 && seconds < INT64_MIN + bias) || (bias < 0 && seconds > INT64_MAX + bias)) {
            return false;
        }
        fields = ZELCivilCalendar::FieldsFromSeconds(seconds - bias);
        return true;
    }
    // The range check above keeps the sum from being negative and the product within 63 bits:
    // second 0 becomes 116444736000000000 ticks.
    const auto ticks =
        static_cast<std::uint64_t>((seconds + kSecondsFrom1601To1970) * kTicksPerSecond);
    FILETIME universalTicks;
    universalTicks.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    universalTicks.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    SYSTEMTIME universal;
    SYSTEMTIME local;
    // A null zone means the system's current one.
    if (!FileTimeToSystemTime(&universalTicks, &universal) ||
        !SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local)) {
        return false;
    }
    fields = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    return true;
}

bool ZELSecondsOfLocalFields(const ZELCalendarFields& fields, std::int64_t& seconds) noexcept {
    if (fields.year < kFirstYear || fields.year > kLastYear) {
        // Adds the bias that ZELLocalFieldsOfSeconds subtracts, so both directions agree outside
        // the API's years.
        seconds = ZELCivilCalendar::SecondsFromFields(fields) + StandardBias();
        return true;
    }
    // Zeroed because wMilliseconds is not set below and would otherwise carry garbage into the
    // ticks.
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
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const std::uint64_t ticks = (static_cast<std::uint64_t>(universalTicks.dwHighDateTime) << 32) |
                                universalTicks.dwLowDateTime;
    // The quotient turns signed before the subtraction, so times before 1970 come out negative: 0
    // ticks gives -11644473600.
    seconds = static_cast<std::int64_t>(ticks / kTicksPerSecond) - kSecondsFrom1601To1970;
    return true;
}
