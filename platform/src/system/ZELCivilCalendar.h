#ifndef ZELCivilCalendar_h
#define ZELCivilCalendar_h

// Dates of the proleptic Gregorian calendar as days since 1970-01-01 and back: plain arithmetic
// on 400-year eras (146097 days each), which holds for every year, before 1970 too, where the C
// library's conversions of some systems stop.

#include "ZELLocalTime.h"

#include <cstdint>

namespace ZELCivilCalendar {

constexpr std::int64_t kSecondsPerDay = 86400;

inline std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The seconds since 1970-01-01 00:00:00 of valid fields taken as universal time.
inline std::int64_t SecondsFromFields(const ZELCalendarFields& fields) {
    return DaysFromCivil(fields.year, fields.month, fields.day) * kSecondsPerDay +
           fields.hour * 3600 + fields.minute * 60 + fields.second;
}

// The fields of seconds since 1970-01-01 00:00:00 taken as universal time.
inline ZELCalendarFields FieldsFromSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t secondOfDay = seconds % kSecondsPerDay;
    if (secondOfDay < 0) {
        --days;
        secondOfDay += kSecondsPerDay;
    }
    days += 719468; // from 0000-03-01, so that a leap day ends the year of an era
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    ZELCalendarFields fields{};
    fields.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    fields.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    fields.year = yearOfEra + era * 400 + (fields.month <= 2 ? 1 : 0);
    fields.hour = static_cast<int>(secondOfDay / 3600);
    fields.minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.second = static_cast<int>(secondOfDay % 60);
    return fields;
}

} // namespace ZELCivilCalendar

#endif
