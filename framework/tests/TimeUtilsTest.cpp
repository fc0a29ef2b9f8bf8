#include "framework/TimeUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Puts the process in a fixed time zone for one test.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        m_hadTz = old != nullptr;
        if (old) m_savedTz = old;
    }
    void TearDown() override {
        if (m_hadTz) setenv("TZ", m_savedTz.c_str(), 1); else unsetenv("TZ");
        tzset();
    }
    static void useZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

    // 2009-01-05 13:03:07.009 UTC (a Monday) and 2009-07-01 10:00:00 UTC (a Wednesday).
    static constexpr int64_t kWinter = (1231160587LL * 1000 + 9) * 1000;
    static constexpr int64_t kSummer = 1246442400LL * 1000000;
    static constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

private:
    bool m_hadTz = false;
    std::string m_savedTz;
};

void expectFields(const Utils::TimeFields& f, std::array<int32_t, 8> expected, const char* what) {
    const std::array<int32_t, 8> got{f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, f.weekday};
    EXPECT_EQ(got, expected) << what;
}

TEST_F(TimeZoneTest, UtcAndLocalFields) {
    useZone(kCentralEurope);
    expectFields(Utils::toUTCFields(0), {1970, 0, 1, 0, 0, 0, 0, 4}, "epoch");
    expectFields(Utils::toUTCFields(kWinter), {2009, 0, 5, 13, 3, 7, 9, 1}, "winter utc");
    expectFields(Utils::toLocalFields(kWinter), {2009, 0, 5, 14, 3, 7, 9, 1}, "winter local +1");
    expectFields(Utils::toLocalFields(kSummer), {2009, 6, 1, 12, 0, 0, 0, 3}, "summer local +2");
    // The unsigned division turns a negative time into one far beyond the year 3000.
    expectFields(Utils::toLocalFields(-1), {0, 0, 0, 0, 0, 0, 0, 0}, "rejected");
    expectFields(Utils::toUTCFields(32535216000LL * 1000000), {0, 0, 0, 0, 0, 0, 0, 0}, "year 3001");
    expectFields(Utils::toUTCFields(32535215999LL * 1000000), {3000, 11, 31, 23, 59, 59, 0, 3}, "last second");
}

TEST_F(TimeZoneTest, FormatTimeWithAndWithoutDate) {
    useZone("UTC0");
    const Utils::TimeFields f{.year = 2009, .month = 0, .day = 5, .hour = 14, .minute = 3, .second = 7, .millisecond = 9};
    EXPECT_EQ(Utils::formatTime(f, true, true), "2009/01/05 14:03:07.009");
    EXPECT_EQ(Utils::formatTime(f, true, false), "2009/01/05 14:03:07");
    EXPECT_EQ(Utils::formatTime(f, false, true), "14:03:07.009");
    EXPECT_EQ(Utils::formatTime(f, false, false), "14:03:07");
    EXPECT_EQ(Utils::formatLocalTime(kWinter, false, true), "13:03:07.009");
    EXPECT_EQ(Utils::formatLocalTime(~uint64_t{0}, false, true), "00:00:00.000");
}

TEST_F(TimeZoneTest, FieldsToTimeTakesFieldsAsStandardTime) {
    useZone(kCentralEurope);
    Utils::TimeFields winter = Utils::toLocalFields(kWinter);
    int64_t time = 0;
    ASSERT_TRUE(Utils::fieldsToTime(winter, time));
    EXPECT_EQ(time, kWinter);

    // 12:00 local on a summer day, read as standard time (+1), is 11:00 UTC, one
    // hour after the instant whose local fields these are.
    Utils::TimeFields summer = Utils::toLocalFields(kSummer);
    ASSERT_TRUE(Utils::fieldsToTime(summer, time));
    EXPECT_EQ(time, kSummer + 3600LL * 1000000);
}

TEST_F(TimeZoneTest, FieldsToTimeFailureLeavesOutputUntouched) {
    useZone("UTC0");
    Utils::TimeFields f;
    f.day = 1;
    int64_t time = 12345;
    for (int32_t year : {INT32_MAX, INT32_MIN, 300000}) {  // no microsecond count holds these
        f.year = year;
        EXPECT_FALSE(Utils::fieldsToTime(f, time)) << year;
        EXPECT_EQ(time, 12345) << year;
    }

    // Out-of-range milliseconds carry into the seconds; near the limit they must
    // not overflow the microsecond count.
    struct MsCase {
        int32_t day, millisecond;
        bool converts;
        int64_t expected;
    };
    const MsCase msCases[] = {
        {1, 1500, true, 1500000},
        {2, -1, true, 86400LL * 1000000 - 1000},
        {106751991, INT32_MAX, false, 0},  // just inside the limit before the carry
        {106751991, INT32_MIN, true, (106751990LL * 86400 - 2147484) * 1000000 + 352000},
    };
    for (const MsCase& c : msCases) {
        Utils::TimeFields m{.year = 1970, .month = 0, .day = c.day, .millisecond = c.millisecond};
        time = 12345;
        EXPECT_EQ(c.converts, Utils::fieldsToTime(m, time)) << c.millisecond;
        EXPECT_EQ(c.converts ? c.expected : 12345, time) << c.millisecond;
    }

    // One second before 1970 is a real time, though the C library returns -1 for it.
    const Utils::TimeFields last{.year = 1969, .month = 11, .day = 31, .hour = 23, .minute = 59, .second = 59,
                                 .millisecond = 500};
    ASSERT_TRUE(Utils::fieldsToTime(last, time));
    EXPECT_EQ(time, -500000);
}

TEST_F(TimeZoneTest, Rfc822DateUsesTheOffsetInForceThatDay) {
    struct Case {
        const char* zone;
        int64_t time;
        const char* expected;
    };
    const Case cases[] = {
        {"XXX-1", kWinter, "Mon, 5 Jan 2009 14:03:07 +0100"},
        {"UTC0", kWinter, "Mon, 5 Jan 2009 13:03:07 -0000"},
        {"EST5", kWinter, "Mon, 5 Jan 2009 08:03:07 -0500"},
        {"XXX-5:30", kSummer, "Wed, 1 Jul 2009 15:30:00 +0530"},
        {kCentralEurope, kWinter, "Mon, 5 Jan 2009 14:03:07 +0100"},
        {kCentralEurope, kSummer, "Wed, 1 Jul 2009 12:00:00 +0200"},
    };
    for (const Case& c : cases) {
        useZone(c.zone);
        EXPECT_EQ(Utils::formatRFC822Date(c.time), c.expected) << c.zone;
    }
}

TEST(TimeUtilsTest, CurrentTimeFollowsTheSystemClock) {
    // std::time reads the coarse clock, which lags the fine one by up to a tick:
    // compare with the system clock in microseconds instead.
    const auto micros = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t before = micros();
    const int64_t now = Utils::currentTime();
    const int64_t after = micros();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(Utils::microsecondsToSeconds(2999999), 2u);
    EXPECT_EQ(Utils::times1000(-7), -7000);
}

}  // namespace
