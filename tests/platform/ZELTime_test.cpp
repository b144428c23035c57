#include <ZELPlatform/ZELTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

namespace {

struct DateCase {
    std::int64_t seconds;
    int year, month, day;
};

// Universal dates around the edges of days, months, years and the epoch.
const DateCase UniversalDates[] = {
    {1709812800, 2024, 3, 7},   // 2024-03-07 12:00:00
    {1703505600, 2023, 12, 25}, // 2023-12-25 12:00:00
    {1704067199, 2023, 12, 31}, // last second of 2023
    {1704067200, 2024, 1, 1},   // first second of 2024
    {1709164800, 2024, 2, 29},  // leap day
    {0, 1970, 1, 1},
    {-1, 1969, 12, 31},
    {-30641371200, 999, 1, 5},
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
    }
}

// Local time is whatever zone the machine runs in: a local date made with mktime must read
// back as that date, on both sides of a year's end.
TEST(ZELTime, LocalCalendarFieldsFollowTheMachinesZone) {
    const int dates[][4] = {{2024, 3, 7, 0}, {2023, 12, 31, 23}, {2024, 1, 1, 0}};
    for (const auto& date : dates) {
        std::tm fields{};
        fields.tm_year = date[0] - 1900;
        fields.tm_mon = date[1] - 1;
        fields.tm_mday = date[2];
        fields.tm_hour = date[3];
        fields.tm_min = 30;
        fields.tm_isdst = -1;
        const ZELTime time(static_cast<std::int64_t>(std::mktime(&fields)));
        const ZELTz local = ZELTzLocal;
        EXPECT_EQ(date[0], time.GetYear(local));
        EXPECT_EQ(date[1], time.GetMonth(local));
        EXPECT_EQ(date[2], time.GetDay(local));
    }
}

TEST(ZELTime, DefaultIsNow) {
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    const ZELTime now;
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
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
