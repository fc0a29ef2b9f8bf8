#pragma once
// System time as 64-bit microseconds since 1970-01-01 00:00:00 UTC, and its
// conversion to calendar fields and text. Local time follows the C library's
// time zone (TZ); all functions may be called from any thread.
#include <cstdint>
#include <string>

namespace Utils {

struct TimeFields {
    int32_t year = 0;         // full year, e.g. 2009
    int32_t month = 0;        // 0 = January .. 11
    int32_t day = 0;          // 1..31
    int32_t hour = 0;         // 0..23
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;  // 0..999
    int32_t weekday = 0;      // 0 = Sunday .. 6
};

// The current UTC time from the system clock.
int64_t currentTime();
// The same reading, unsigned; the time stamp of log entries.
uint64_t nowMicroseconds();

inline int64_t times1000(int64_t value) { return value * 1000; }
inline uint64_t microsecondsToSeconds(uint64_t micros) { return micros / 1000000u; }

// Calendar fields of a time. The seconds are taken as time / 1,000,000 unsigned,
// so a negative time counts as a far future one; a time the conversion rejects
// (past the end of the year 3000, the range the system's run time accepts) gives
// all fields 0, the weekday included.
TimeFields toUTCFields(int64_t time);
TimeFields toLocalFields(int64_t time);

// Local calendar fields (taken as standard time: no daylight saving applied) to a
// time. False, with `time` untouched, when the C library cannot convert them.
bool fieldsToTime(const TimeFields& fields, int64_t& time);

// "%04i/%02i/%02i " (with date; month printed 1-12) + "%02i:%02i:%02i" +
// ".%03i" (with milliseconds).
std::string formatTime(const TimeFields& fields, bool withDate, bool withMilliseconds);

// formatTime of the local fields of `time`; the log line's time stamp.
std::string formatLocalTime(uint64_t time, bool withDate, bool withMilliseconds);

// "Mon, 5 Jan 2009 14:03:07 +0100" in local time; the zone is the local offset
// from UTC in force at that time.
std::string formatRFC822Date(int64_t time);

}  // namespace Utils

namespace Utils {

// Microseconds since 1970-01-01 UTC to 100-nanosecond units since 1601-01-01
// (the Windows file time count): (time + 11644473600000000) * 10.
inline int64_t toFileTime(int64_t time) { return (time + 11644473600000000LL) * 10; }

}  // namespace Utils
