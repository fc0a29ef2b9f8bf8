/*
 * Tests the splitting of labels into lines with a made-up font in which each character is ten
 * pixels wide, so a line's capacity is its width divided by ten and no window is needed. The
 * measuring function is handed to the wrapping code as an argument, and the resulting lines are
 * turned into UTF-8 strings for comparison. The tables and calls cover free wrapping, wrapping
 * switched off, a limit on the number of lines, and the set of characters that count as breaks.
 */
#include "widgets/TextWrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every character ten pixels wide.
std::vector<int> tenEach(const wxString& text) {
    std::vector<int> widths;
    // The widths are cumulative: entry i is the width of the first i + 1 characters, so "abc"
    // gives 10, 20, 30.
    for (size_t i = 0; i < text.length(); ++i) widths.push_back(int(i + 1) * 10);
    return widths;
}

std::vector<std::string> wrap(const std::string& label, int width, bool wrapping = true) {
    std::vector<std::string> out;
    for (const wxString& line : WXUtils::wrapText(wxString::FromUTF8(label), width, wrapping, tenEach))
        out.push_back(line.utf8_string());
    return out;
}

TEST(TextWrapTest, BreaksByTheRules) {
    // In the first case "aaaa bbbb " fills the 100 pixels exactly, the next c overflows, and the
    // cut falls after the last blank. The slash cases form a pair: "at 99 km/" would fit into 90
    // pixels, but the unit moves down whole, while the path is cut after its slash.
    const struct {
        const char* what;
        std::string label;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"cut after the last break beyond 80 %", "aaaa bbbb cccc", 100, {"aaaa bbbb ", "cccc"}},
        {"a word goes whole to the next line", "ab cdefghijklmn", 100, {"ab ", "cdefghijkl", "mn"}},
        {"a camera model wraps at its last space", "Canon EOS 350D DIGITAL", 200, {"Canon EOS 350D ", "DIGITAL"}},
        {"a maker wraps at a space", "EASTMAN KODAK COMPANY", 180, {"EASTMAN KODAK ", "COMPANY"}},
        {"a figure and its unit stay together", "speed (102.4\u00a0MB/s)", 120, {"speed ", "(102.4\u00a0MB/s)"}},
        {"a time stays whole", "left 10:00:06", 110, {"left ", "10:00:06"}},
        {"a unit's slash is no break", "at 99\u00a0km/h", 90, {"at ", "99\u00a0km/h"}},
        {"a path's slash is", "/home/user/files", 120, {"/home/user/", "files"}},
        {"no line ends with an opening parenthesis", "aaa (bbbb cc)", 60, {"aaa ", "(bbbb ", "cc)"}},
        {"a long word is cut where it overflows", "abcdefghijklmnopqrstuvwxy", 100, {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"a line feed ends a line", "a\nb", 100, {"a", "b"}},
        {"empty lines stay", "a\n\nb", 100, {"a", "", "b"}},
        {"leading blanks go, trailing stay", "   ab  ", 100, {"ab  "}},
        {"a carriage return stays at the line end", "ab\r\ncd", 100, {"ab\r", "cd"}},
        {"an overflowing blank starts the next line", "abcdefghij klm", 100, {"abcdefghij", "klm"}},
        {"an overflowing parenthesis starts the next line", "aaaaaaaa b(c)", 100, {"aaaaaaaa b", "(c)"}},
        {"an overflowing full stop stays with its word", "aaaaaaaa b. c", 100, {"aaaaaaaa ", "b. c"}},
        {"an overflowing comma stays with its word", "aaaaaaaa b, c", 100, {"aaaaaaaa ", "b, c"}},
        {"a width below 20 counts as 20", "abcde", 5, {"ab", "cd", "e"}},
        {"every line gets a character", "abc", 0, {"ab", "c"}},
        {"leading blanks of wrapped lines go", "aaaaaaaaa   bbb", 100, {"aaaaaaaaa ", "bbb"}},
        {"empty gives no lines", "", 100, {}},
    };
    // The text in what is printed on failure, since the loop alone would not tell which row
    // failed.
    for (const auto& c : cases) EXPECT_EQ(c.lines, wrap(c.label, c.width)) << c.what;
}

TEST(TextWrapTest, WithoutWrappingTheLabelIsOneLine) {
    // Leading blanks go even without wrapping, but the line feed stays inside the single line and
    // the width of 20 has no effect. An empty label gives one empty line here, where wrapping
    // gives none.
    EXPECT_EQ(std::vector<std::string>{"a\nb c"}, wrap("  a\nb c", 20, false));
    EXPECT_EQ(std::vector<std::string>{""}, wrap("", 20, false));
}

// A value over too many lines keeps the first ones, the last ending in "…"
// (the ellipsis counts ten pixels like every character here).
TEST(TextWrapTest, WrappedToAFewLines) {
    const auto lines = [](const std::string& label, int width, size_t most) {
        std::vector<std::string> out;
        for (const wxString& line : WXUtils::wrapToLines(wxString::FromUTF8(label), width, most, tenEach))
            out.push_back(line.utf8_string());
        return out;
    };
    // "KODAK DC4800 " takes all 130 pixels. The second line would be "ZOOM DIGITAL ", and its
    // trailing blank makes way for the ellipsis, which keeps the line at 13 characters.
    EXPECT_EQ(lines("KODAK DC4800 ZOOM DIGITAL CAMERA", 130, 2),
              (std::vector<std::string>{"KODAK DC4800 ", "ZOOM DIGITAL\u2026"}));
    EXPECT_EQ(lines("KODAK DC4800 ZOOM DIGITAL CAMERA", 130, 9),
              (std::vector<std::string>{"KODAK DC4800 ", "ZOOM DIGITAL ", "CAMERA"}));
    // Ten letters would fill the line, so J is given up to make room: nine letters and the
    // ellipsis are 100 pixels.
    EXPECT_EQ(lines("ABCDEFGHIJKLMNOPQRSTUVWXY", 100, 1), (std::vector<std::string>{"ABCDEFGHI\u2026"}));
    // A limit of 0 still yields a line.
    EXPECT_EQ(lines("short", 100, 0), (std::vector<std::string>{"short"}));
    EXPECT_TRUE(lines("", 100, 2).empty());
}

TEST(TextWrapTest, BreakCharacters) {
    // Being a break character does not by itself allow a break: colon and slash are in this set,
    // yet the table above keeps "10:00:06" and "km/h" whole.
    for (char c : std::string("\t\n\r (),-./:;\\")) EXPECT_TRUE(WXUtils::isBreakCharacter(wxUniChar(c))) << int(c);
    for (char c : std::string("a0_!?'\"")) EXPECT_FALSE(WXUtils::isBreakCharacter(wxUniChar(c))) << c;
}

}  // namespace
