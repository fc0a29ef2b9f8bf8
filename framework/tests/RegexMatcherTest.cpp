/*
 * Checks how a compiled pattern and a separate match object work together: the matcher holds the
 * pattern and its compile errors, while the match object takes a matcher and a subject and keeps
 * the captures and its own error code. One match object is reused across hits, misses and
 * different matchers, so each call has to replace the earlier result. The tests tell a miss, a bad
 * pattern, a bad subject and too many groups apart by the return value, isMatched() and the error
 * codes.
 */
#include "framework/RegexMatcher.h"

#include <gtest/gtest.h>

#include "framework/RegexMatch.h"

TEST(RegexMatcherTest, CapturesWithAGroupThatTookNoPart) {
    RegexMatcher matcher("a(b)?c", false);
    RegexMatch match;
    ASSERT_TRUE(match.match(matcher, "xacx"));
    EXPECT_TRUE(match.isMatched());
    // Index 0 is the whole match. Group 1 took no part, yet keeps its place as an empty string.
    EXPECT_EQ((std::vector<std::string>{"ac", ""}), match.getCaptures());
    ASSERT_TRUE(match.match(matcher, "abc"));
    EXPECT_EQ((std::vector<std::string>{"abc", "b"}), match.getCaptures());
}

TEST(RegexMatcherTest, CaselessMatching) {
    struct Case {
        const char* pattern;
        bool utf8;
        const char* subject;
        bool matches;
    };
    const Case cases[] = {
        {"abc", false, "ABC", true},
        {"^[a-z0-9_]+[.]lng$", true, "DE_AT.LNG", true},
        {"^[a-z0-9_]+[.]lng$", true, "de-at.lng", false},
        {"\xC3\xA9", true, "\xC3\x89", true},   // é matches É in UTF-8 mode
        {"^.$", true, "\xC3\x89", true},         // one character, two bytes
        {"^.$", false, "\xC3\x89", false},       // two bytes without UTF-8 mode
    };
    for (const Case& c : cases) {
        RegexMatcher matcher(c.pattern, c.utf8);
        RegexMatch match;
        EXPECT_EQ(c.matches, match.match(matcher, c.subject) && match.isMatched()) << c.pattern << " / " << c.subject;
    }
}

TEST(RegexMatcherTest, CaseSensitiveCompile) {
    RegexMatcher matcher;
    // The second argument asks for case sensitivity; the two-argument constructor compiles
    // caselessly.
    ASSERT_TRUE(matcher.compile("abc", true, false));
    RegexMatch match;
    EXPECT_FALSE(match.match(matcher, "ABC"));
    EXPECT_TRUE(match.match(matcher, "abc"));
}

TEST(RegexMatcherTest, BadPatternLeavesNoCodeAndSaysWhy) {
    RegexMatcher matcher("a(b", false);
    EXPECT_FALSE(matcher.isValid());
    EXPECT_FALSE(matcher.getErrorText().empty());
    EXPECT_NE(0, matcher.getErrorCode());
    // "a(b" is three characters long, and the unclosed group is noticed only at its end.
    EXPECT_EQ(3, matcher.getErrorOffset());
    RegexMatch match;
    EXPECT_FALSE(match.match(matcher, "ab"));
    EXPECT_EQ(0, match.getErrorCode());
    EXPECT_TRUE(match.getCaptures().empty());

    // The text stays after a later success; the code and offset do not.
    ASSERT_TRUE(matcher.compile("ab", false, false));
    EXPECT_FALSE(matcher.getErrorText().empty());
    EXPECT_EQ(0, matcher.getErrorCode());
    EXPECT_TRUE(match.match(matcher, "xaB"));
}

TEST(RegexMatcherTest, NoMatchAndExecutionErrors) {
    RegexMatcher matcher("x", false);
    RegexMatch match;
    EXPECT_FALSE(match.match(matcher, "abc"));
    EXPECT_EQ(0, match.getErrorCode());
    EXPECT_FALSE(match.isMatched());

    RegexMatcher utf8("a", true);
    EXPECT_FALSE(match.match(utf8, "a\xFF"));  // invalid UTF-8 subject
    // A plain miss reports 0, as above, so a value below -1 marks a failed execution.
    EXPECT_LT(match.getErrorCode(), -1);
}

TEST(RegexMatcherTest, MoreGroupsThanRoomGiveTrueWithoutCaptures) {
    std::string pattern;
    for (int i = 0; i < 120; ++i) pattern += "(a)";
    RegexMatcher matcher(pattern, false);
    ASSERT_TRUE(matcher.isValid());
    RegexMatch match;
    EXPECT_TRUE(match.match(matcher, std::string(120, 'a')));
    EXPECT_FALSE(match.isMatched());
    EXPECT_TRUE(match.getCaptures().empty());
}

TEST(RegexMatcherTest, CopiesCompileTheirOwnCode) {
    RegexMatcher original("^b+$", true);
    RegexMatcher copy(original);
    // If the copy shared its code with the original, "BBB" would now be tried against "^c$" and
    // fail.
    original.compile("^c$", true, false);
    RegexMatcher assigned;
    assigned = copy;
    RegexMatch match;
    EXPECT_TRUE(match.match(copy, "BBB"));
    EXPECT_TRUE(match.match(assigned, "bb"));
    EXPECT_TRUE(assigned.isUTF8());
    EXPECT_FALSE(match.match(original, "bb"));
}
