/*
 * Converts between seconds since the epoch and calendar fields, in universal time or in the local
 * zone. The getters break seconds_ down anew on each call, while FromCalendar checks the fields
 * and goes the other way. ZELTzUniversal takes the civil calendar's arithmetic; any other zone
 * value takes the local-time functions, which may fail. A failure comes back as false from
 * FromCalendar and as 0 from the getters.
 */
#include <ZELPlatform/ZELTime.h>

#include "ZELCivilCalendar.h"
#include "ZELLocalTime.h"

#include <chrono>
#include <climits>

namespace {

bool IsLeapYear(std::int64_t year) {
    // A century year counts only when 400 divides it: 2000 is a leap year, 1900 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(std::int64_t year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The calendar fields of the time in the zone; false when the time has none there, or none
// whose year an int holds (nor, as the C library's fields, the year less 1900).
bool BreakDown(std::int64_t seconds, ZELTz tz, ZELCalendarFields& fields) {
    if (tz == ZELTzUniversal) {
        fields = ZELCivilCalendar::FieldsFromSeconds(seconds);
    } else if (!ZELLocalFieldsOfSeconds(seconds, fields)) {
        return false;
    }
    return fields.year >= static_cast<std::int64_t>(INT_MIN) + 1900 && fields.year <= INT_MAX;
}

} // namespace

ZELTime::ZELTime() noexcept
    : seconds_(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
                   .time_since_epoch()
                   .count()) {}

ZELTime::ZELTime(std::int64_t secondsSinceEpoch) noexcept : seconds_(secondsSinceEpoch) {}

bool ZELTime::FromCalendar(int year, int month, int day, int hour, int minute, int second,
                           const ZELTz& tz, ZELTime& time) noexcept {
    // The month is tested before DaysInMonth uses it as an index, so month 13 never reads past the
    // table. A leap second (60) is refused.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    const ZELCalendarFields fields{year, month, day, hour, minute, second};
    std::int64_t seconds = 0;
    if (tz == ZELTzUniversal) {
        seconds = ZELCivilCalendar::SecondsFromFields(fields);
    } else if (!ZELSecondsOfLocalFields(fields, seconds)) {
        return false;
    }
    // Set only after the conversion succeeded, so a failure leaves time as it was.
    time.seconds_ = seconds;
    return true;
}

int ZELTime::GetYear(const ZELTz& tz) const noexcept {
    ZELCalendarFields fields{};
    return BreakDown(seconds_, tz, fields) ? static_cast<int>(fields.year) : 0;
}

int ZELTime::GetMonth(const ZELTz& tz) const noexcept {
    ZELCalendarFields fields{};
    return BreakDown(seconds_, tz, fields) ? fields.month : 0;
}

int ZELTime::GetDay(const ZELTz& tz) const noexcept {
    ZELCalendarFields fields{};
    return BreakDown(seconds_, tz, fields) ? fields.day : 0;
}
