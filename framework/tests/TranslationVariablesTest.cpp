/*
 * Covers the named text values that translations draw on. Setters keep an entry the set already
 * has, while the assign functions overwrite it, and values of other types are turned into text on
 * the way in. A lookup continues in the parent sets, but writing and comparing concern the set's
 * own entries. The date tests work from microseconds since 1970 and check the group of entries
 * written under a common prefix.
 */
#include "framework/TranslationVariables.h"

#include <gtest/gtest.h>

#include "framework/TimeUtils.h"
#include "testsupport/ScopedEnvironment.h"

// Named from the global namespace: a file compiled in one batch with this one
// may use the namespace whole, and its class of the same name then makes a
// plain `Translation` ambiguous.
using ::Translation::Variables;

TEST(TranslationVariablesTest, SettersKeepTheFirstValueAndAssignReplacesIt) {
    Variables set;
    ::Translation::setVariableValue(set, "Count", 3);
    ::Translation::setVariableValue(set, "Count", 5);
    // The second set call is ignored because Count already exists; only the assign call that
    // follows changes it.
    EXPECT_EQ("3", set.get("Count"));
    ::Translation::assignVariableValue(set, "Count", int32_t(5));
    EXPECT_EQ("5", set.get("Count"));
    ::Translation::assignVariableValue(set, "Big", int64_t(-9000000000LL));
    // The value does not fit into 32 bits, so a narrowing on the way to text would show here.
    EXPECT_EQ("-9000000000", set.get("Big"));
}

TEST(TranslationVariablesTest, ValuesAreWrittenAsTexts) {
    Variables set;
    ::Translation::setVariableValue(set, "Int", -42);
    ::Translation::setVariableValue(set, "Size", uint64_t(18446744073709551615ULL));
    ::Translation::setVariableValue(set, "Ratio", 2.0 / 3.0);
    ::Translation::setVariableValue(set, "Text", std::string("a b"));
    ::Translation::setVariableBool(set, "Yes", true);
    ::Translation::setVariableBool(set, "No", false);
    ::Translation::setVariableResultCode(set, "Result", resOutOfSpace);
    // Size is the largest unsigned 64-bit number and would come out as -1 if treated as signed.
    // Ratio is rounded to six decimals, and a result code is written by its name.
    const std::map<std::string, std::string> expected = {
        {"Int", "-42"},   {"Size", "18446744073709551615"}, {"Ratio", "0.666667"},       {"Text", "a b"},
        {"Yes", "true"},  {"No", "false"},                  {"Result", "resOutOfSpace"},
    };
    // Comparing the whole map also catches entries that should not be there.
    EXPECT_EQ(expected, set.getEntries());
}

TEST(TranslationVariablesTest, LookupsGoOnInTheParents) {
    Variables grandparent;
    ::Translation::setVariable("Name", grandparent, "x");
    // A set refers to its parent by address, so the parent is declared first and outlives the
    // child.
    Variables parent(&grandparent);
    ::Translation::setVariable("Name", parent, "y");
    Variables child(&parent);
    EXPECT_TRUE(child.has("Name"));
    EXPECT_EQ("y", child.get("Name"));  // the nearest parent wins
    // A missing name reads as empty text, just like a name with an empty value, so has() is needed
    // to tell them apart.
    EXPECT_FALSE(child.has("Other"));
    EXPECT_EQ("", child.get("Other"));
    // A setter looks only at the set's own entries.
    ::Translation::setVariable("Name", child, "z");
    // The value in the parent does not stop the setter, and the child's own entry then hides it.
    EXPECT_EQ("z", child.get("Name"));
}

TEST(TranslationVariablesTest, EqualityComparesOwnEntriesOnly) {
    Variables parentA, parentB;
    ::Translation::setVariable("P", parentA, "1");
    // The parents differ on purpose: only parentA holds P, yet a and b count as equal once their
    // own entries match.
    Variables a(&parentA), b(&parentB);
    ::Translation::setVariable("A", a, "1");
    ::Translation::setVariable("A", b, "1");
    EXPECT_TRUE(a == b);
    ::Translation::setVariable("B", b, "2");
    EXPECT_FALSE(a == b);
    b.clear();
    EXPECT_TRUE(b.isEmpty());
}

TEST(TranslationVariablesTest, DateTimeOfTheEpochInUTC) {
    Variables set;
    ::Translation::setDateTimeVariables(set, "Start", 0, false);
    // Month counts from 1, and numbers are written without leading zeros. 1 January 1970 was a
    // Thursday.
    const std::map<std::string, std::string> expected = {
        {"StartYear", "1970"}, {"StartMonth", "1"},  {"StartDay", "1"},       {"StartHour", "0"},
        {"StartMinute", "0"},  {"StartSecond", "0"}, {"StartWeekDay", "Thu"}, {"StartTimeStamp", "0"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(value, set.get(name)) << name;
    // The form of these three depends on the locale, so only their presence is checked here.
    for (const char* name : {"StartTime", "StartDateLong", "StartDateShort"})
        EXPECT_FALSE(set.get(name).empty()) << name;
}

TEST(TranslationVariablesTest, DateTimeInTheCLocaleHasFixedForms) {
    // Must be in force before the variables are set, because the texts are formatted during that
    // call.
    ScopedEnvironment locale("LC_ALL", "C");
    Variables set;
    // 2009-01-05 14:03:07 UTC, a Monday.
    const int64_t time = 1231164187LL * 1000000 + 250000;
    ::Translation::setDateTimeVariables(set, "", time, false);
    EXPECT_EQ("2009", set.get("Year"));
    EXPECT_EQ("1", set.get("Month"));
    EXPECT_EQ("5", set.get("Day"));
    EXPECT_EQ("14", set.get("Hour"));
    EXPECT_EQ("3", set.get("Minute"));
    EXPECT_EQ("7", set.get("Second"));
    EXPECT_EQ("Mon", set.get("WeekDay"));
    // The extra 250000 microseconds are a quarter of a second, which the time stamp in whole
    // seconds drops.
    EXPECT_EQ("1231164187", set.get("TimeStamp"));
    // The combined time pads the minute to two digits, although the Minute entry above is a plain
    // 3.
    EXPECT_EQ("14:03", set.get("Time"));
    EXPECT_EQ("Monday, 5 January 2009", set.get("DateLong"));
    EXPECT_EQ("01/05/2009", set.get("DateShort"));
}

TEST(TranslationVariablesTest, SetKeepsAndAssignReplacesDateTimeEntries) {
    Variables set;
    ::Translation::setVariable("Year", set, "old");
    ::Translation::setDateTimeVariables(set, "", 0, false);
    // Only Year existed beforehand, and the setter leaves it alone; the assign call below replaces
    // it.
    EXPECT_EQ("old", set.get("Year"));
    ::Translation::assignDateTimeVariables(set, "", 0, false);
    EXPECT_EQ("1970", set.get("Year"));
}

TEST(TranslationVariablesTest, FileTimeCountsFrom1601In100Nanoseconds) {
    // From 1601 to 1970 there are 11644473600 seconds, each with ten million units of 100
    // nanoseconds. One microsecond more adds 10 units.
    EXPECT_EQ(116444736000000000LL, Utils::toFileTime(0));
    EXPECT_EQ(116444736000000010LL, Utils::toFileTime(1));
}
