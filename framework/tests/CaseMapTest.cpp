#include "framework/CaseMap.h"

#include <gtest/gtest.h>

#include <vector>

#include "CaseFoldTable.h"
#include "framework/Utf.h"

namespace {

std::vector<Utils::CaseFoldPair> pairsOf(uint32_t source) {
    std::vector<Utils::CaseFoldPair> found;
    for (const Utils::CaseFoldPair* p = Utils::kCaseFoldTable; p->source != 0; ++p)
        if (p->source == source) found.push_back(*p);
    return found;
}

// The rows that pin the table to the Unicode 5.1 case-folding file.
TEST(CaseFoldTableTest, HasTheTellingRowsOfUnicode51) {
    const Utils::CaseFoldPair* table = Utils::kCaseFoldTable;
    EXPECT_EQ(table[0].source, 0x41u);
    EXPECT_EQ(table[0].target, 0x61u);
    EXPECT_EQ(table[Utils::kCaseFoldPairCount].source, 0u);  // end marker

    const auto last = table[Utils::kCaseFoldPairCount - 1];
    EXPECT_EQ(last.source, 0x10427u);
    EXPECT_EQ(last.target, 0x1044Fu);
    EXPECT_EQ(table[Utils::kCaseFoldPairCount - 40].source, 0x10400u);

    struct Case {
        uint32_t source;
        std::vector<uint32_t> targets;  // in file order
    };
    const Case cases[] = {
        {0xDF, {0x73}},           // full folding "ss": its last code point
        {0x130, {0x307, 0x69}},   // full folding i + U+0307, then the Turkic row
        {0x1E9E, {0x73, 0xDF}},   // full "ss", then the simple row
        {0x49, {0x69, 0x131}},    // common, then Turkic
        {0x2C6F, {0x250}},        // added in 5.1
        {0x2C70, {}},             // added after 5.1
        {0xA7AA, {}},             // added after 5.1
        {0x13F8, {}},             // lower-case Cherokee came later
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> targets;
        for (const auto& p : pairsOf(c.source)) targets.push_back(p.target);
        EXPECT_EQ(targets, c.targets) << std::hex << c.source;
    }
}

TEST(CaseMapTest, FirstPairWinsInBothMaps) {
    struct Case {
        char16_t unit;
        char16_t upper;
        char16_t lower;
    };
    const Case cases[] = {
        {u'i', u'I', u'i'},
        {u'I', u'I', u'i'},
        {u's', u'S', u's'},
        {u'k', u'K', u'k'},
        {0x212A, 0x212A, u'k'},    // KELVIN SIGN folds to k; upper of k stays K
        {0x03C3, 0x03A3, 0x03C3},  // sigma
        {0x03C2, 0x03C2, 0x03C3},  // final sigma folds to sigma
        {0x03BC, 0x00B5, 0x03BC},  // MICRO SIGN is the first source folding to mu
        {0x03B9, 0x0345, 0x03B9},  // YPOGEGRAMMENI is the first source folding to iota
        {0x00DF, 0x1E9E, u's'},    // sharp s: lower from its full folding "ss"
        {0x1E9E, 0x1E9E, u's'},
        {0x0130, 0x0130, 0x0307},  // dotted capital I lowers to the combining dot
        {0x0131, u'I', 0x0131},    // dotless i from the Turkic row
        {0x00C0, 0x00C0, 0x00E0},
        {0x0410, 0x0410, 0x0430},  // Cyrillic A
        {0x10A0, 0x10A0, 0x2D00},  // Georgian
        {u'1', u'1', u'1'},
    };
    for (const Case& c : cases) {
        const std::u16string one(1, c.unit);
        EXPECT_EQ(Utils::toUpperUnicode(one), std::u16string(1, c.upper)) << std::hex << int(c.unit);
        EXPECT_EQ(Utils::toLowerUnicode(one), std::u16string(1, c.lower)) << std::hex << int(c.unit);
    }
}

TEST(CaseMapTest, Utf8FormsMapWholeTexts) {
    EXPECT_EQ(Utils::toLowerUnicode(std::string("\xC3\x80\xC3\x89")), "\xC3\xA0\xC3\xA9");  // ÀÉ -> àé
    EXPECT_EQ(Utils::toUpperUnicode(std::string("stra\xC3\x9F" "e")), "STRA\xE1\xBA\x9E" "E");
    EXPECT_EQ(Utils::toLowerUnicode(std::string("\xE1\xBA\x9E")), "s");
    // Units are mapped one by one: a supplementary letter (Deseret) stays.
    const std::string deseret = "\xF0\x90\x90\x80";  // U+10400
    EXPECT_EQ(Utils::toLowerUnicode(deseret), deseret);
    // An illegal sequence ends the text, as in every UTF-8 conversion.
    EXPECT_EQ(Utils::toUpperUnicode(std::string("ab\xFF" "cd")), "AB");
}

TEST(CaseMapTest, IsLowerAndIsUpperCompareWithTheMappedCopy) {
    struct Case {
        std::string text;
        bool lower;
        bool upper;
    };
    const Case cases[] = {
        {"", true, true},
        {"abc", true, false},
        {"ABC", false, true},
        {"123 !", true, true},
        {"\xC3\xA4", true, false},      // ä
        {"\xC3\x9F", false, false},     // ß lowers to s, uppers to U+1E9E
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utils::isLowerUnicode(c.text), c.lower) << c.text;
        EXPECT_EQ(Utils::isUpperUnicode(c.text), c.upper) << c.text;
        EXPECT_EQ(Utils::isLowerUnicode(Utils::fromUTF8(c.text)), c.lower) << c.text;
        EXPECT_EQ(Utils::isUpperUnicode(Utils::fromUTF8(c.text)), c.upper) << c.text;
    }
}

}  // namespace
