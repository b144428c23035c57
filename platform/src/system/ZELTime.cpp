#include <ZELPlatform/ZELTime.h>

#include "ZELLocalTime.h"

#include <chrono>
#include <climits>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back: plain
// arithmetic on 400-year eras (146097 days each), which holds for every year, before 1970 too,
// where the C library's conversions of some systems stop.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, ZELCalendarFields& fields) {
    days += 719468; // from 0000-03-01, so that a leap day ends the year of an era
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    fields.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    fields.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    fields.year = yearOfEra + era * 400 + (fields.month <= 2 ? 1 : 0);
}

bool IsLeapYear(std::int64_t year) {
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
        std::int64_t days = seconds / kSecondsPerDay;
        std::int64_t secondOfDay = seconds % kSecondsPerDay;
        if (secondOfDay < 0) {
            --days;
            secondOfDay += kSecondsPerDay;
        }
        CivilFromDays(days, fields);
        fields.hour = static_cast<int>(secondOfDay / 3600);
        fields.minute = static_cast<int>(secondOfDay / 60 % 60);
        fields.second = static_cast<int>(secondOfDay % 60);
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
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return false;
    }
    std::int64_t seconds = 0;
    if (tz == ZELTzUniversal) {
        seconds =
            DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    } else if (!ZELSecondsOfLocalFields({year, month, day, hour, minute, second}, seconds)) {
        return false;
    }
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
