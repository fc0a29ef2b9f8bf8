// The device list of the built QZM after a Rescan that lists another card
// before the one chosen: keys go on from the chosen card's row and choose one
// card, so the wizard opens on that card at the first try; no toolkit check
// fails, and a logout then ends the program at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "OwnCardRow.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ScratchFolder.h"

TEST(DeviceListProgramTest, KeysAfterARescanKeepTheChosenCardAndALogoutEndsTheProgram) {
    if (!GuiProgram::available() || !GuiProgram::haveWindowManager())
        GTEST_SKIP() << "no display, or Xvfb, xdotool, import, openbox or xprop missing";
    if (!LoopDevice::available()) GTEST_SKIP() << "attaching a loop device needs root and losetup";
    OwnCardRow::Program p;
    {
        // Far above the nodes `losetup -f` hands out: the cards attached later
        // are listed before it.
        LoopNodeLock lock;
        p.card = std::make_unique<LoopDevice>(LoopDevice::blankImage(p.scratch / "card.img", 16 << 20),
                                              LoopDevice::spareNode());
    }
    ASSERT_TRUE(p.card->ok()) << "losetup failed";
    ASSERT_TRUE(OwnCardRow::enableDebugLog(p.debugLog));
    ASSERT_TRUE(p.program.startWithWindowManager());
    p.main = p.program.waitForWindow("^QZM - memory card diagnostics$");
    ASSERT_FALSE(p.main.empty()) << "the main window did not appear\n" << p.program.log();
    const std::string node = p.card->node();
    ASSERT_TRUE(OwnCardRow::select(p.program, p.main, node, p.debugLog)) << node << " is not listed";

    // Each time: a card attached before the chosen one's row, a Rescan, keys
    // in the list (which keeps the focus), then Diagnostics. A move and the
    // move back end on the chosen card.
    std::vector<std::unique_ptr<LoopDevice>> attached;
    for (const char* keys : {"shift+space", "shift+Up shift+Down", "shift+Down shift+Up"}) {
        SCOPED_TRACE(keys);
        const std::string image = p.scratch / ("before" + std::to_string(attached.size()) + ".img");
        attached.push_back(std::make_unique<LoopDevice>(LoopDevice::blankImage(image, 4 << 20)));
        ASSERT_TRUE(attached.back()->ok()) << "losetup failed";
        const std::vector<std::string> rows = OwnCardRow::rescan(p.program, p.main, p.debugLog);
        const auto found = std::find(rows.begin(), rows.end(), "disk " + node);
        ASSERT_NE(found, rows.end()) << node << " is not listed after the Rescan";
        const size_t index = static_cast<size_t>(found - rows.begin());
        ASSERT_GT(index, 0u) << "a card was attached before " << node;
        // No row below it to move to and back (nothing is listed after a
        // spare node but other tests' cards).
        if (std::string(keys) == "shift+Down shift+Up" && index + 1 == rows.size()) continue;
        // The Rescan button took the focus; Help, About and Exit follow it,
        // then the list.
        p.program.key(p.main, std::string("Tab Tab Tab Tab ") + keys);
        GuiProgram::pause(500);
        p.program.click(p.main, OwnCardRow::kDiagnostics, 27);
        const std::string wizard = p.program.waitForWindow("^Diagnostics - choose the operations$", 10000);
        ASSERT_FALSE(wizard.empty()) << "no wizard opened\n" << ScratchFolder::read(p.debugLog);
        EXPECT_EQ(OwnCardRow::lastWizardDevice(p.debugLog), node) << "the wizard opened on another card";
        const GuiProgram::Geometry box = p.program.geometry(wizard);
        p.program.click(wizard, box.width - 64, box.height - 24);  // Cancel
        ASSERT_TRUE(p.program.waitForWindowIdGone(wizard));
    }
    EXPECT_EQ(ScratchFolder::read(p.debugLog).find("Toolkit check failed"), std::string::npos);
    ASSERT_TRUE(p.program.terminate());
    EXPECT_EQ(p.program.waitForExit(15000), 0) << p.program.log();
}
