#include <ZELPlatform/ZELTime.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

struct DateCase {
    std::int64_t seconds;
    int year, month, day, hour, minute, second;
};

// Universal dates around the edges of days, months, years and the epoch, before 1970 (where
// some systems' C library stops) and around leap days of every rule (1900 has none, 1600 and
// 2000 have one).
const DateCase UniversalDates[] = {
    {1709812800, 2024, 3, 7, 12, 0, 0},     {1703505600, 2023, 12, 25, 12, 0, 0},
    {1704067199, 2023, 12, 31, 23, 59, 59}, {1704067200, 2024, 1, 1, 0, 0, 0},
    {1709164800, 2024, 2, 29, 0, 0, 0},     {0, 1970, 1, 1, 0, 0, 0},
    {-1, 1969, 12, 31, 23, 59, 59},         {-310478400, 1960, 2, 29, 12, 0, 0},
    {-2203891201, 1900, 2, 28, 23, 59, 59}, {-2203891200, 1900, 3, 1, 0, 0, 0},
    {-11644473600, 1601, 1, 1, 0, 0, 0},    {-11670976800, 1600, 2, 29, 6, 0, 0},
    {-30641371200, 999, 1, 5, 12, 0, 0},    {-62135596800, 1, 1, 1, 0, 0, 0},
    {951782400, 2000, 2, 29, 0, 0, 0},      {4107542400, 2100, 3, 1, 0, 0, 0},
};

TEST(ZELTime, UniversalCalendarFields) {
    for (const DateCase& c : UniversalDates) {
        SCOPED_TRACE(c.seconds);
        const ZELTime time(c.seconds);
        const ZELTz utc = ZELTzUniversal;
        EXPECT_EQ(c.year, time.GetYear(utc));
        EXPECT_EQ(c.month, time.GetMonth(utc));
        EXPECT_EQ(c.day, time.GetDay(utc));
        EXPECT_EQ(c.seconds, time.GetSecondsSinceEpoch());
        ZELTime made(12345);
        ASSERT_TRUE(
            ZELTime::FromCalendar(c.year, c.month, c.day, c.hour, c.minute, c.second, utc, made));
        EXPECT_EQ(c.seconds, made.GetSecondsSinceEpoch());
    }
}

TEST(ZELTime, EveryUniversalDayFollowsTheLastFrom1599To2401) {
    // Day by day across four centuries and their leap rules: each date is one day after the
    // one before and reads back as itself.
    ZELTime day(0);
    ASSERT_TRUE(ZELTime::FromCalendar(1598, 12, 31, 0, 0, 0, ZELTzUniversal, day));
    std::int64_t previous = day.GetSecondsSinceEpoch();
    int days = 0;
    for (int year = 1599; year <= 2401; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int date = 1; date <= 31; ++date) {
                if (!ZELTime::FromCalendar(year, month, date, 0, 0, 0, ZELTzUniversal, day)) {
                    ASSERT_GE(date, 29) << year << "-" << month;
                    break;
                }
                ASSERT_EQ(previous + 86400, day.GetSecondsSinceEpoch())
                    << year << "-" << month << "-" << date;
                previous = day.GetSecondsSinceEpoch();
                ++days;
                ASSERT_EQ(year, day.GetYear(ZELTzUniversal));
                ASSERT_EQ(month, day.GetMonth(ZELTzUniversal));
                ASSERT_EQ(date, day.GetDay(ZELTzUniversal));
            }
        }
    }
    // 2 * 146097 days in the 800 years of 1600 to 2399, then 1599, 2400 (a leap year) and 2401.
    EXPECT_EQ(2 * 146097 + 365 + 366 + 365, days);
}

TEST(ZELTime, FieldsOutOfRangeMakeNoTime) {
    const int fields[][6] = {{1900, 2, 29, 0, 0, 0}, {2023, 2, 29, 0, 0, 0}, {2024, 2, 30, 0, 0, 0},
                             {2024, 4, 31, 0, 0, 0}, {2024, 13, 1, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},
                             {2024, 1, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0},
                             {2024, 1, 1, 0, 0, 60}, {2024, 1, 1, -1, 0, 0}};
    for (const auto& f : fields) {
        for (ZELTz tz : {ZELTzUniversal, ZELTzLocal}) {
            ZELTime time(777);
            EXPECT_FALSE(ZELTime::FromCalendar(f[0], f[1], f[2], f[3], f[4], f[5], tz, time))
                << f[0] << "-" << f[1] << "-" << f[2] << " " << f[3] << ":" << f[4] << ":" << f[5];
            EXPECT_EQ(777, time.GetSecondsSinceEpoch());
        }
    }
}

// Local time is whatever zone the machine runs in: a local date made from calendar fields must
// read back as that date, on both sides of a year's end, before 1970 and on leap days.
TEST(ZELTime, LocalCalendarFieldsFollowTheMachinesZone) {
    const int dates[][4] = {{2024, 3, 7, 0},    {2023, 12, 31, 23}, {2024, 1, 1, 0},
                            {1969, 12, 31, 23}, {1970, 1, 1, 0},    {1960, 2, 29, 12},
                            {1904, 2, 29, 0},   {1900, 3, 1, 12},   {1700, 6, 15, 12},
                            {1601, 1, 2, 12},   {2100, 2, 28, 23}};
    for (const auto& date : dates) {
        SCOPED_TRACE(std::to_string(date[0]) + "-" + std::to_string(date[1]) + "-" +
                     std::to_string(date[2]));
        ZELTime time(0);
        ASSERT_TRUE(
            ZELTime::FromCalendar(date[0], date[1], date[2], date[3], 30, 0, ZELTzLocal, time));
        const ZELTz local = ZELTzLocal;
        EXPECT_EQ(date[0], time.GetYear(local));
        EXPECT_EQ(date[1], time.GetMonth(local));
        EXPECT_EQ(date[2], time.GetDay(local));
        // The zone is the machine's: the local time lies within a day of the universal one.
        ZELTime universal(0);
        ASSERT_TRUE(ZELTime::FromCalendar(date[0], date[1], date[2], date[3], 30, 0, ZELTzUniversal,
                                          universal));
        EXPECT_LE(std::llabs(time.GetSecondsSinceEpoch() - universal.GetSecondsSinceEpoch()),
                  86400);
    }
}

// Read on the clock the default constructor reads: time() reads a coarser one, which may still
// show the second before when the other has passed into the next.
TEST(ZELTime, DefaultIsNow) {
    const auto secondsNow = [] {
        return static_cast<std::int64_t>(
            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
                .time_since_epoch()
                .count());
    };
    const std::int64_t before = secondsNow();
    const ZELTime now;
    const std::int64_t after = secondsNow();
    EXPECT_LE(before, now.GetSecondsSinceEpoch());
    EXPECT_GE(after, now.GetSecondsSinceEpoch());
}

TEST(ZELTime, TimeWithoutCalendarDateReadsAsZero) {
    const std::int64_t extremes[] = {std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()};
    for (std::int64_t seconds : extremes) {
        const ZELTime time(seconds);
        for (ZELTz tz : {ZELTzLocal, ZELTzUniversal}) {
            EXPECT_EQ(0, time.GetYear(tz));
            EXPECT_EQ(0, time.GetMonth(tz));
            EXPECT_EQ(0, time.GetDay(tz));
        }
    }
}

// Readers on several threads must not share a conversion buffer (run under the thread
// sanitizer to see a race; without it, mixed-up dates still show here).
TEST(ZELTime, ConcurrentReadersEachSeeTheirOwnDate) {
    std::vector<std::thread> threads;
    std::vector<int> mismatches(sizeof UniversalDates / sizeof UniversalDates[0], 0);
    for (std::size_t i = 0; i < mismatches.size(); ++i) {
        threads.emplace_back([i, &mismatches] {
            const DateCase& c = UniversalDates[i];
            const ZELTime time(c.seconds);
            for (int round = 0; round < 2000; ++round) {
                const ZELTz tz = round % 2 == 0 ? ZELTzUniversal : ZELTzLocal;
                const int year = time.GetYear(tz);
                if (tz == ZELTzUniversal &&
                    (year != c.year || time.GetMonth(tz) != c.month || time.GetDay(tz) != c.day)) {
                    ++mismatches[i];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int count : mismatches) {
        EXPECT_EQ(0, count);
    }
}

} // namespace
