#ifndef ZELLocalTime_h
#define ZELLocalTime_h

// The process's local time zone, through the system: POSIX localtime_r and mktime, or the
// Windows time-zone API, which covers 1601 to 30827 where the C library's stops at 1970 (beyond
// those years the zone's standard offset holds). The one local-time service of the library:
// ZELTime and the times recorded with files both go through it, so that they never disagree.
// Its POSIX and Windows halves are ZELLocalTimePosix.cpp and ZELLocalTimeWindows.cpp.

#include <climits>
#include <cstdint>
#include <ctime>

// A calendar date and time of day: month 1 to 12, day 1 to 31, hour 0 to 23, minute and second
// 0 to 59.
struct ZELCalendarFields {
    std::int64_t year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};

// The local calendar fields of a time given in seconds since 1970-01-01 00:00:00 UTC. False
// when the system's conversion does not cover the time.
bool ZELLocalFieldsOfSeconds(std::int64_t seconds, ZELCalendarFields& fields) noexcept;

// The seconds since 1970-01-01 00:00:00 UTC of valid local calendar fields; a time of day that
// a clock change skips or repeats is taken as the system takes it. False when the system's
// conversion does not cover the date.
bool ZELSecondsOfLocalFields(const ZELCalendarFields& fields, std::int64_t& seconds) noexcept;

// The C library's form of valid fields: no day of the week or of the year, daylight saving time
// left for the system to tell (tm_isdst -1). False when the year does not fit its int.
inline bool ZELTmOfFields(const ZELCalendarFields& fields, std::tm& tm) noexcept {
    if (fields.year - 1900 < INT_MIN || fields.year - 1900 > INT_MAX) {
        return false;
    }
    tm = std::tm();
    tm.tm_year = static_cast<int>(fields.year - 1900);
    tm.tm_mon = fields.month - 1;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = fields.second;
    tm.tm_isdst = -1;
    return true;
}

#endif
