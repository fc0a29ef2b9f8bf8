#include "recovery-ui/ShortenedPath.h"

#include <gtest/gtest.h>

namespace {

// Every character 10 pixels wide, but "W" 30: widths are easy to work out.
int measure(const wxString& text) {
    int width = 0;
    for (wxUniChar c : text) width += c == 'W' ? 30 : 10;
    return width;
}

}  // namespace

TEST(ShortenedPathTest, KeepsTheStartAndAsMuchOfTheEndAsFits) {
    const struct {
        const char* text;
        int available;
        const char* shown;
    } cases[] = {
        {"/home/anna/Recovered", 200, "/home/anna/Recovered"},  // fits exactly
        {"/home/anna/Recovered", 199, "/ho...nna/Recovered"},
        {"/home/anna/Recovered", 170, "/ho...a/Recovered"},
        {"/home/anna/Recovered", 0, "/ho...Recovered"},         // never below 15 characters
        {"/home/Recovered", 10, "/home/Recovered"},             // 15 characters stay whole
        {"/home/anna/xWWWW", 150, "/ho...nna/xWWWW"},           // too wide still, but 15 characters
        {"C:\\Users\\anna\\Pictures\\Recovered", 220, "C:\\...ctures\\Recovered"},
        {"/media/Ä/ÖÜ/ßßßßßßßßßß", 150, "/me...ßßßßßßßßß"},     // counted in characters, not bytes
    };
    for (const auto& c : cases) {
        const wxString text = wxString::FromUTF8(c.text);
        EXPECT_EQ(KXUI::shortenToWidth(text, c.available, measure).utf8_string(), c.shown)
            << c.text << " in " << c.available;
    }
}

// A source line ("Image file /home/...") keeps its words and the path's start,
// and is shortened in the path's middle.
TEST(ShortenedPathTest, ALineWithAPathKeepsItsWords) {
    const struct {
        const char* text;
        int available;
        const char* shown;
    } cases[] = {
        {"Image file /home/user/images/card.img", 370, "Image file /home/user/images/card.img"},
        {"Image file /home/user/images/card.img", 290, "Image file /ho...ges/card.img"},
        {"Image file /home/user/images/card.img", 0, "Image file /ho..."},  // nothing of the end fits
        {"Disk /dev/sdb Maker Card Reader", 250, "Disk /de...er Card Reader"},
        {"No path in this rather long line", 150, "No ...long line"},
    };
    for (const auto& c : cases) {
        const wxString text = wxString::FromUTF8(c.text);
        EXPECT_EQ(KXUI::shortenToWidth(text, c.available, measure, KXUI::keptStartOfPathLine(text)).utf8_string(),
                  c.shown)
            << c.text << " in " << c.available;
    }
}
