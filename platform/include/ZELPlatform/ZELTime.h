#ifndef ZELTime_h
#define ZELTime_h

/// @file

#include <ZELPlatform/ZELPlatformExport.h>

#include <cstdint>

/// Time-zone selector of the calendar readers of ZELTime.
typedef int ZELTz;
constexpr ZELTz ZELTzLocal = 0;     ///< the process's local time zone (every value but 1)
constexpr ZELTz ZELTzUniversal = 1; ///< universal time (UTC)

/// A point in time, held as whole seconds since 1970-01-01 00:00:00 UTC, read back as calendar
/// fields. Nothing throws.
///
/// Threads: the readers are safe to call from several threads at once.
class ZEL_PLATFORM_EXPORT ZELTime {
public:
    /// The current time.
    ZELTime() noexcept;
    /// A fixed time, secondsSinceEpoch seconds after (negative: before) 1970-01-01 00:00:00 UTC.
    explicit ZELTime(std::int64_t secondsSinceEpoch) noexcept;

    /// Sets time to a calendar date (proleptic Gregorian) and time of day in the selected time
    /// zone; a local time of day that a clock change skips or repeats is taken as the system
    /// takes it. Where the system knows no rules of the zone (on Windows: before 1601), its
    /// standard offset holds.
    /// @returns true, or false (time untouched) when a field is out of range (month 1 to 12, day
    ///     within its month, hour 0 to 23, minute and second 0 to 59) or, for local time, outside
    ///     what the system's time-zone conversion covers.
    static bool FromCalendar(int year, int month, int day, int hour, int minute, int second,
                             const ZELTz& tz, ZELTime& time) noexcept;

    /// The seconds since 1970-01-01 00:00:00 UTC that this time holds.
    std::int64_t GetSecondsSinceEpoch() const noexcept { return seconds_; }

    /// The year in the selected time zone.
    /// @returns the year (e.g. 2024; 1969 and earlier too); 0 when the time has no calendar date
    ///     there: a year beyond an int, or, for local time, outside what the system's time-zone
    ///     conversion covers.
    int GetYear(const ZELTz& tz) const noexcept;
    /// The month in the selected time zone.
    /// @returns 1 to 12; 0 when the time has no calendar date.
    int GetMonth(const ZELTz& tz) const noexcept;
    /// The day of the month in the selected time zone.
    /// @returns 1 to 31; 0 when the time has no calendar date.
    int GetDay(const ZELTz& tz) const noexcept;

private:
    std::int64_t seconds_;
};

#endif
