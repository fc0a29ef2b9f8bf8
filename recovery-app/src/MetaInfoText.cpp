/*
 * Turns raw numbers and a timestamp text into short strings for display. The three functions share
 * no state and do not call each other. Doubtful input raises no error: a duration out of range
 * gives an empty string, and a date that does not parse comes back as it was given.
 */
#include "recovery-app/MetaInfoText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/Locale.h"

namespace KXApp {

std::string formatByteSize(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    // This division already makes unit 0 mean KB, so 1536 bytes gives 1.5 KB. TB is the last unit;
    // beyond it the number just grows.
    double value = double(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) value /= 1024, ++unit;
    // Values are cut down, not rounded, else 1023.99 KB would print as 1024 KB instead of 1023 KB.
    char text[32];
    // One decimal only while it says something.
    if (value < 100)
        std::snprintf(text, sizeof text, "%.1f %s", std::floor(value * 10) / 10, units[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", std::floor(value), units[unit]);
    return text;
}

std::string formatDuration(double seconds) {
    // Damaged headers can claim any length; one beyond a lifetime is none
    // (and would not fit the whole seconds below).
    if (!(seconds >= 0) || seconds >= 1e9) return std::string();
    char text[32];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%.1f s", seconds);
        return text;
    }
    // Rounded before it is split, so no field can show 60: 3599.6 becomes 3600 and prints as
    // 1:00:00.
    const uint64_t whole = uint64_t(seconds + 0.5);
    if (whole < 3600)
        std::snprintf(text, sizeof text, "%u:%02u", unsigned(whole / 60), unsigned(whole % 60));
    else
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(whole / 3600),
                      unsigned(whole / 60 % 60), unsigned(whole % 60));
    return text;
}

std::string formatCaptureDate(const std::string& text) {
    int year, month, day, hour, minute, second;
    char s1, s2, tail;
    // Exactly eight matches are wanted: the ninth, tail, is filled only when something follows the
    // seconds, and such a text is returned unchanged.
    if (std::sscanf(text.c_str(), "%4d%c%2d%c%2d %2d:%2d:%2d%c", &year, &s1, &month, &s2, &day, &hour, &minute,
                    &second, &tail) != 8 ||
        s1 != s2 || (s1 != ':' && s1 != '-') || year < 1900 || month < 1 || month > 12 || day < 1 || day > 31 ||
        hour > 23 || minute > 59 || second > 60)
        return text;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // The weekday the short date may name.
    std::tm probe = fields;
    // mktime may adjust the fields it is given, so it works on a copy and only the weekday is
    // taken back.
    probe.tm_isdst = -1;
    if (std::mktime(&probe) != -1) fields.tm_wday = probe.tm_wday;
    return Platform::formatUserDateShort(fields) + " " + Platform::formatUserTime(fields);
}

}  // namespace KXApp
