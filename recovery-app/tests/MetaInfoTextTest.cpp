// Readable forms of sizes, durations and capture dates in a find's information.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "platform/Locale.h"
#include "recovery-app/MetaInfoText.h"

using namespace KXApp;

// Units step by 1024, and small values keep one decimal: 4857710 / 1048576 = 4.63 gives "4.6 MB".
// One byte below a megabyte is cut to "1023 KB", not rounded up to 1024. The largest input stays
// in TB: 2^64 / 2^40 = 16777216.
TEST(MetaInfoText, SizesInUnits) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},          {1, "1 byte"},           {1023, "1023 bytes"},     {1024, "1.0 KB"},
        {4857710, "4.6 MB"},     {1048575, "1023 KB"},    {102400, "100 KB"},       {536870912, "512 MB"},
        {3ull << 40, "3.0 TB"},  {~0ull, "16777216 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatByteSize(c.bytes), c.text) << c.bytes;
}

// From 60 seconds on the fraction is dropped and the form changes: 3723 = 3600 + 2 * 60 + 3 gives
// "1:02:03". Negative, infinite and undefined values give an empty text, as does 1e9, one second
// above the longest duration shown.
TEST(MetaInfoText, DurationsWithUnits) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {1.6, "1.6 s"}, {0, "0.0 s"}, {59.9, "59.9 s"}, {60, "1:00"}, {185.4, "3:05"}, {3723, "1:02:03"}, {-1, ""},
        {999999999, "277777:46:39"}, {1e9, ""}, {1e30, ""}, {HUGE_VAL, ""}, {NAN, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(MetaInfoText, CaptureDatesInTheUsersForm) {
    std::tm fields{};
    // Years count from 1900 and months from 0. The expected text comes from the platform's own
    // formatting, so the test does not depend on the user's locale.
    fields.tm_year = 2020 - 1900;
    fields.tm_mon = 0;
    fields.tm_mday = 24;
    fields.tm_hour = 23;
    fields.tm_min = 11;
    fields.tm_sec = 53;
    fields.tm_wday = 5;
    const std::string expected = Platform::formatUserDateShort(fields) + " " + Platform::formatUserTime(fields);
    EXPECT_EQ(formatCaptureDate("2020:01:24 23:11:53"), expected);
    EXPECT_EQ(formatCaptureDate("2020-01-24 23:11:53"), expected);
    EXPECT_EQ(expected.find("2020:01:24"), std::string::npos);
    // Anything else is shown as it came.
    for (const char* text : {"", "unknown", "2020:13:24 23:11:53", "2020:01:24", "2020:01-24 23:11:53",
                             "0000:00:00 00:00:00", "2020:01:24 23:11:53 extra"})
        EXPECT_EQ(formatCaptureDate(text), text) << text;
}
