#include "recovery-ui/ChooserStart.h"

#include <gtest/gtest.h>

#include "testsupport/ScratchFolder.h"

namespace {

// A save folder not made yet opens the chooser at its nearest folder that is
// there; a file on the way counts as not there.
TEST(ChooserStartTest, OpensAtTheNearestFolderThatIsThere) {
    ScratchFolder folder;
    const std::string root = folder.path();
    folder.write("plain", "a file");
    struct Case {
        std::string asked;
        std::string start;
    };
    const Case cases[] = {
        {root, root},
        {root + "/recovered", root},
        {root + "/recovered/2026-12-14 08.30/deeper", root},
        {root + "/plain", root},
        {root + "/plain/under", root},
        {"/", "/"},
        {"", ""},
        {"relative/not/there", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KXUI::chooserStartFolder(c.asked), c.start) << c.asked;
}

}  // namespace
