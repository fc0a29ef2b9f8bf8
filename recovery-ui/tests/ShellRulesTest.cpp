// Small rules of the program's shell: the customer name as a folder name,
// links, and what a close request does.
#include <gtest/gtest.h>

#include <string>

#include "framework/Utf.h"
#include "recovery-ui/CloseDecision.h"
#include "recovery-ui/CustomerName.h"
#include "recovery-ui/HelpLink.h"

using namespace KXUI;

// Checks three free functions with fixed inputs, without starting a window or a controller. The
// folder name and link tests walk tables that pair an input with its result, and a trace names the
// row that failed. The close test calls the decision directly, one flag combination per line.
TEST(CustomerName, FolderNameRules) {
    struct Case {
        std::u16string text;
        bool accepted;
        std::u16string name;
    };
    // Trailing blanks go before the other checks, so "..  " is refused just as ".." would be. The
    // length limit is 255 bytes of UTF-8, not characters. The explicit length 3 keeps the NUL
    // inside "a\0b"; without it the text would end after "a".
    const Case cases[] = {
        {u"Miller", true, u"Miller"},
        {u"Miller  \t", true, u"Miller"},
        {u"  Miller", true, u"  Miller"},  // leading blanks stay
        {u"", false, u""},
        {u"   \t\r\n", false, u""},
        {u".", false, u""},
        {u"..  ", false, u""},
        {u"...", true, u"..."},
        {u"a/b", false, u""},
        {std::u16string(u"a\0b", 3), false, u""},
        {std::u16string(255, u'x'), true, std::u16string(255, u'x')},
        {std::u16string(256, u'x'), false, u""},
        {std::u16string(127, u'\u00e9'), true, std::u16string(127, u'\u00e9')},  // 254 bytes
        {std::u16string(128, u'\u00e9'), false, u""},                             // 256 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utils::toUTF8(c.text));
        // A refused text must leave the output untouched, which this marker shows.
        std::u16string name = u"unchanged";
        EXPECT_EQ(makeCustomerName(c.text, name), c.accepted);
        EXPECT_EQ(name, c.accepted ? c.name : u"unchanged");
    }
}

TEST(HelpLink, RelativeLinksResolveAgainstTheResourceFolder) {
    struct Case {
        const char* link;
        const char* expected;
    };
    const Case cases[] = {
        {"help/index.html", "/opt/kx5/help/index.html"},  // no "/" turned into "\"
        {"./help/index.html", "/opt/kx5/help/index.html"},
        {"https://example.org/help", "https://example.org/help"},
        {"mailto:help@example.org", "mailto:help@example.org"},
        {"/usr/share/doc/kx5/index.html", "/usr/share/doc/kx5/index.html"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        // The folder counts the same with and without its closing slash.
        EXPECT_EQ(resolveLink(c.link, "/opt/kx5/"), c.expected);
        EXPECT_EQ(resolveLink(c.link, "/opt/kx5"), c.expected);
    }
}

// Running work outranks unsaved finds: with both, the answer is the same as for work alone. The
// second argument tells whether the close can be refused.
TEST(CloseDecision, RefusedWhileWorkRunsUnlessForced) {
    EXPECT_EQ(decideClose(false, true), CloseAction::close);
    EXPECT_EQ(decideClose(false, false), CloseAction::close);
    EXPECT_EQ(decideClose(true, true), CloseAction::refuse);
    EXPECT_EQ(decideClose(true, false), CloseAction::stopWorkThenClose);
    // Unsaved finds: asked about when the close can be refused.
    EXPECT_EQ(decideClose(false, true, true), CloseAction::askThenClose);
    EXPECT_EQ(decideClose(false, false, true), CloseAction::close);
    EXPECT_EQ(decideClose(true, true, true), CloseAction::refuse);
    EXPECT_EQ(decideClose(true, false, true), CloseAction::stopWorkThenClose);
}
