/*
 * Pins down the text helpers by comparing literal inputs with literal results, mostly through
 * tables run in a loop. The cases sit at the edges: bytes with the top bit set, empty text, empty
 * pieces, hex overflow and the switch to exponent notation. Trimming and splitting are checked for
 * byte strings and UTF-16 strings alike, and the random helper is checked against a fixed seed.
 */
#include "framework/TextUtils.h"

#include <gtest/gtest.h>

#include "platform/CrtRandom.h"

namespace {

TEST(TextUtilsTest, AsciiCaseTouchesOnlyLetters) {
    EXPECT_EQ(Utils::toUpperASCII("abz AZ 09 \xC3\xA4"), "ABZ AZ 09 \xC3\xA4");
    EXPECT_EQ(Utils::toLowerASCII("ABZ az 09 \xC3\x84"), "abz az 09 \xC3\x84");
    // A text fails a check if it holds a letter of the other case, a control character or a byte
    // above 0x7F. Digits and punctuation are neutral, so the empty text passes both checks.
    struct Case {
        std::string text;
        bool upper;
        bool lower;
    };
    const Case cases[] = {
        {"", true, true},          {"ABC1", true, false}, {"ABc", false, false},
        {"abc-", false, true},     {"\xC3\x84", false, false},  // top bit set
        {"AB\tC", false, false},   // control character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::isUpperASCII(c.text), c.upper) << c.text;
        EXPECT_EQ(Utils::isLowerASCII(c.text), c.lower) << c.text;
    }
    EXPECT_EQ(Utils::toUpper("mixed Case 1"), "MIXED CASE 1");
    EXPECT_EQ(Utils::toLower("MIXED Case 1"), "mixed case 1");
}

TEST(TextUtilsTest, TrimStripsOnlyTheEnds) {
    struct Case {
        std::string text;
        std::string strip;
        std::string expected;
    };
    const Case cases[] = {
        {" \t a b \t", " \t", "a b"},
        {" \t\t ", " \t", ""},
        {"", " \t", ""},
        {"--x--y--", "-", "x--y"},
        {"abc", "", "abc"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::trim(c.text, c.strip), c.expected) << c.text;
    EXPECT_EQ(Utils::trim(std::string("  keep\n ")), "keep\n");  // default set: blank and tab
    EXPECT_EQ(Utils::trim(std::u16string(u"\t\u00E4 ")), u"\u00E4");
}

TEST(TextUtilsTest, SplitKeepsEmptyPiecesAndAppends) {
    // Pieces are trimmed after the cut, so ", ," gives three empty pieces. A text of blanks alone
    // gives none, not one empty piece.
    struct Case {
        std::string text;
        std::string separators;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a, b ,c", ",", {"a", "b", "c"}},
        {"a;;b", ";", {"a", "", "b"}},
        {"  ", ",", {}},
        {"", ",", {}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {"x,", ",", {"x", ""}},
        {", ,", ",", {"", "", ""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pieces;
        Utils::split(c.text, c.separators, " \t", pieces);
        EXPECT_EQ(pieces, c.expected) << c.text;
    }
    // Results are added behind what the list already holds; a caller wanting only the new pieces
    // has to pass an empty list.
    std::vector<std::string> list{"kept"};
    Utils::split("1|2", "|", "", list);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "1", "2"}));

    std::vector<std::u16string> wide;
    Utils::split(u"\u00E4 ;b", u";", u" ", wide);
    EXPECT_EQ(wide, (std::vector<std::u16string>{u"\u00E4", u"b"}));
}

TEST(TextUtilsTest, HexBothWays) {
    const unsigned char bytes[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(Utils::toHex(bytes, 2, true), "00AB");
    EXPECT_EQ(Utils::toHex(bytes, 3, false), "00ab7f");
    EXPECT_EQ(Utils::toHex(bytes, 0, true), "");

    // Each digit shifts the value left by four bits, so only the last sixteen digits count. An
    // invalid character, even a trailing blank, gives all ones, which is also the value of sixteen
    // f digits; the result alone cannot tell these apart.
    struct Case {
        std::string text;
        uint64_t value;
    };
    const Case cases[] = {
        {"", 0},
        {"ff", 255},
        {"DeadBeef", 0xDEADBEEF},
        {"FfG", ~uint64_t{0}},
        {"12 ", ~uint64_t{0}},
        {"ffffffffffffffff", ~uint64_t{0}},
        {"10000000000000000", 0},  // the seventeenth digit shifts the first out
        {"123456789abcdef01", 0x23456789ABCDEF01},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::parseHex(c.text), c.value) << c.text;
}

TEST(TextUtilsTest, Random64TakesEightBytesFromTheThreadGenerator) {
    Platform::crtSrand(77);
    const uint64_t first = Utils::random64();
    EXPECT_EQ(first, 0x013F504F414B480Dull);  // bits 8..15 of eight rand() draws
    EXPECT_NE(Utils::random64(), first);
    // Seeding again with the same number has to replay the same eight draws.
    Platform::crtSrand(77);
    EXPECT_EQ(Utils::random64(), first);
}

TEST(TextUtilsTest, ToStringWritesDefaultStreamFormatting) {
    EXPECT_EQ(Utils::toString(-42), "-42");
    EXPECT_EQ(Utils::toString(uint64_t{18446744073709551615ull}), "18446744073709551615");
    EXPECT_EQ(Utils::toString(1.5f), "1.5");
    EXPECT_EQ(Utils::toString(123456789.0), "1.23457e+08");  // six significant digits
    EXPECT_EQ(Utils::toString(0.0000001), "1e-07");
    // The exponent is 5, still below the precision of 6, so the plain form is kept; 123456789.0
    // has exponent 8 and switches.
    EXPECT_EQ(Utils::toString(100000.0), "100000");
    EXPECT_EQ(Utils::toString(std::string("text")), "text");
}

}  // namespace
