#include <ZELPlatform/ZELTime.h>

#include <chrono>
#include <climits>
#include <ctime>

namespace {

// Breaks the time down with the reentrant forms of the C library, so that readers on several
// threads never share the C library's static result buffer. False when the time has no
// calendar date the fields (and the year as an int) can hold.
bool BreakDown(std::int64_t seconds, ZELTz tz, std::tm& fields) {
    const std::time_t value = static_cast<std::time_t>(seconds);
    if (static_cast<std::int64_t>(value) != seconds) {
        return false; // does not fit this system's time_t
    }
#ifdef _WIN32
    const bool converted =
        (tz == ZELTzUniversal ? gmtime_s(&fields, &value) : localtime_s(&fields, &value)) == 0;
#else
    const bool converted = (tz == ZELTzUniversal ? gmtime_r(&value, &fields)
                                                 : localtime_r(&value, &fields)) != nullptr;
#endif
    return converted && fields.tm_year <= INT_MAX - 1900;
}

} // namespace

ZELTime::ZELTime() noexcept
    : seconds_(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())
                   .time_since_epoch()
                   .count()) {}

ZELTime::ZELTime(std::int64_t secondsSinceEpoch) noexcept : seconds_(secondsSinceEpoch) {}

int ZELTime::GetYear(const ZELTz& tz) const noexcept {
    std::tm fields{};
    return BreakDown(seconds_, tz, fields) ? fields.tm_year + 1900 : 0;
}

int ZELTime::GetMonth(const ZELTz& tz) const noexcept {
    std::tm fields{};
    return BreakDown(seconds_, tz, fields) ? fields.tm_mon + 1 : 0;
}

int ZELTime::GetDay(const ZELTz& tz) const noexcept {
    std::tm fields{};
    return BreakDown(seconds_, tz, fields) ? fields.tm_mday : 0;
}
