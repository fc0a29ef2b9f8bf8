#include "framework/TimeUtils.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace Utils {

namespace {

// 3000-12-31 23:59:59 UTC: the last second the system's 64-bit time functions
// convert. Later values (and negative times, which the unsigned division turns
// into huge ones) are rejected, so years always print with four digits.
constexpr uint64_t kLastConvertibleSecond = 32535215999ull;

TimeFields fromTm(const std::tm& tm, int64_t time) {
    TimeFields f;
    f.year = tm.tm_year + 1900;
    f.month = tm.tm_mon;
    f.day = tm.tm_mday;
    f.hour = tm.tm_hour;
    f.minute = tm.tm_min;
    f.second = tm.tm_sec;
    f.millisecond = static_cast<int32_t>((static_cast<uint64_t>(time) / 1000u) % 1000u);
    f.weekday = tm.tm_wday;
    return f;
}

bool convert(int64_t time, bool local, std::tm& tm) {
    const uint64_t seconds = static_cast<uint64_t>(time) / 1000000u;
    if (seconds > kLastConvertibleSecond) return false;
    const time_t t = static_cast<time_t>(seconds);
    return (local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm)) != nullptr;
}

TimeFields toFields(int64_t time, bool local) {
    std::tm tm{};
    if (!convert(time, local, tm)) return TimeFields{};
    return fromTm(tm, time);
}

}  // namespace

int64_t currentTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

uint64_t nowMicroseconds() { return static_cast<uint64_t>(currentTime()); }

TimeFields toUTCFields(int64_t time) { return toFields(time, false); }

TimeFields toLocalFields(int64_t time) { return toFields(time, true); }

bool fieldsToTime(const TimeFields& fields, int64_t& time) {
    const int64_t year = static_cast<int64_t>(fields.year) - 1900;
    if (year < INT32_MIN) return false;
    std::tm tm{};
    tm.tm_year = static_cast<int>(year);
    tm.tm_mon = fields.month;
    tm.tm_mday = fields.day;
    tm.tm_hour = fields.hour;
    tm.tm_min = fields.minute;
    tm.tm_sec = fields.second;
    tm.tm_isdst = 0;
    // -1 is also the valid second before 1970 (UTC): only errno tells them apart.
    errno = 0;
    const time_t seconds = mktime(&tm);
    if (seconds == static_cast<time_t>(-1) && errno != 0) return false;
    // Milliseconds past 999 (or below 0) carry into the seconds like the other
    // fields, before any product is formed.
    int64_t total = static_cast<int64_t>(seconds) + fields.millisecond / 1000;
    int64_t milliseconds = fields.millisecond % 1000;
    if (milliseconds < 0) milliseconds += 1000, total -= 1;
    // Far dates convert to seconds that no microsecond count can hold.
    constexpr int64_t kLimit = INT64_MAX / 1000000 - 1;
    if (total > kLimit || total < -kLimit) return false;
    time = (total * 1000 + milliseconds) * 1000;
    return true;
}

std::string formatTime(const TimeFields& f, bool withDate, bool withMilliseconds) {
    char buffer[96];
    int n = 0;
    if (withDate) n += std::snprintf(buffer, sizeof buffer, "%04i/%02i/%02i ", f.year, f.month + 1, f.day);
    n += std::snprintf(buffer + n, sizeof buffer - n, "%02i:%02i:%02i", f.hour, f.minute, f.second);
    if (withMilliseconds) std::snprintf(buffer + n, sizeof buffer - n, ".%03i", f.millisecond);
    return buffer;
}

std::string formatLocalTime(uint64_t time, bool withDate, bool withMilliseconds) {
    return formatTime(toLocalFields(static_cast<int64_t>(time)), withDate, withMilliseconds);
}

std::string formatRFC822Date(int64_t time) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    long offsetMinutes = 0;  // east of UTC
    TimeFields f;
    if (convert(time, true, tm)) {
        f = fromTm(tm, time);
        offsetMinutes = tm.tm_gmtoff / 60;
    }
    // The offset of that very date: a daylight-saving bias applies only while
    // daylight saving is in force.
    const long absMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s, %i %s %i %02i:%02i:%02i %c%02li%02li", kDays[f.weekday % 7], f.day,
                  kMonths[f.month % 12], f.year, f.hour, f.minute, f.second, offsetMinutes > 0 ? '+' : '-',
                  absMinutes / 60, absMinutes % 60);
    return buffer;
}

}  // namespace Utils
