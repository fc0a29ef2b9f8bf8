// Under a window manager, the built program's About window, wizards and a
// message box open centred over its main window each time: the first opening
// (before the manager's frame of such a window is known) and the next alike;
// the message box as large as its text needs each time. The options and report
// windows after message boxes and windows closed before them: as large as the
// first time, OK and Cancel of their full height (a closed window reported
// frameless became the next window's frame, its buttons squashed and the
// toolkit warning of a negative content height).
// Leaves build/qzm-placement-<window>-<n>-screenshot.png.
#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MainTitle.h"
#include "OwnCardRow.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"

namespace {

class DialogPlacementProgramTest : public ::testing::Test, protected OwnCardRow::Program {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display or tools: run the GUI tests under xvfb-run";
        if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
        // Help's opener fails at once: its message box, however fast the
        // system's opener would have answered.
        const std::string bin = scratch / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 3\n";
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        environment.set("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
        // A card of its own, so that the list has a row to open a wizard on.
        if (LoopDevice::available()) card = std::make_unique<LoopDevice>(LoopDevice::blankImage(scratch / "card.img", 16 << 20));
        ASSERT_TRUE(OwnCardRow::enableDebugLog(debugLog));
        ASSERT_TRUE(program.startWithWindowManager());
        main = program.waitForWindow(kMainTitle);
        ASSERT_FALSE(main.empty()) << program.log() << program.threads();
        // Away from the screen's corner, where a window placed by no rule lands.
        ASSERT_TRUE(program.moveAndWait(main, 300, 250)) << "the move did not arrive";
    }

    // Opens a window by a click on the main window's bar at `buttonX`, checks
    // it lies centred over the main window and closes it with Escape, or with
    // a click `closeFromRight` and `closeFromBottom` from its bottom right
    // corner; its place and size (empty when it did not open).
    GuiProgram::Geometry openCentred(int buttonX, const std::string& title, const std::string& shot,
                                     int closeFromRight = 0, int closeFromBottom = 0) {
        std::string window;
        for (int attempt = 0; attempt < 5 && window.empty(); ++attempt) {
            program.click(main, buttonX, 27);
            window = program.waitForWindow(title, 4000);
        }
        EXPECT_FALSE(window.empty()) << title << " did not open\n" << program.log();
        if (window.empty()) return {};
        // Once framed and placed (under load the window manager may take a
        // while), centred over the main window.
        const GuiProgram::Geometry own = program.waitUntilCentredOver(window, main);
        const GuiProgram::Geometry outer = program.geometry(main);
        EXPECT_NEAR(own.x + own.width / 2, outer.x + outer.width / 2, 3) << shot;
        EXPECT_NEAR(own.y + own.height / 2, outer.y + outer.height / 2, 3) << shot;
        EXPECT_GE(own.x, outer.x) << shot;
        EXPECT_LE(own.x + own.width, outer.x + outer.width) << shot;
        EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-placement-" + shot + "-screenshot.png"));
        if (closeFromRight > 0) {
            program.click(window, own.width - closeFromRight, own.height - closeFromBottom);
        } else {
            program.key(window, "Escape");
        }
        EXPECT_TRUE(program.waitForWindowIdGone(window)) << title << " did not close";
        GuiProgram::pause(500);
        return own;
    }
};

}  // namespace

TEST_F(DialogPlacementProgramTest, AboutAndWizardOpenCentredOverTheMainWindowEachTime) {
    const int aboutX = 630;  // the bar's eighth button
    openCentred(aboutX, "^About QZM$", "about-1");
    openCentred(aboutX, "^About QZM$", "about-2");

    if (card == nullptr || !card->ok()) {
        program.terminate();
        GTEST_SKIP() << "the wizard needs a card: attaching a loop device needs root and losetup";
    }
    // The bar's second, third and fourth buttons.
    const struct {
        int x;
        const char* name;
    } wizards[] = {{126, "Diagnostics"}, {210, "Benchmark"}, {295, "Repair"}};
    for (const auto& wizard : wizards) {
        const std::string title = std::string("^") + wizard.name + " - choose the operations$";
        for (const char* n : {"-1", "-2"}) {
            // On its own card: a card attached and gone during a rescan may
            // have stood in its row.
            std::string named;
            for (int attempt = 0; attempt < 3 && named != card->node(); ++attempt) {
                ASSERT_TRUE(OwnCardRow::select(program, main, card->node(), debugLog)) << card->node() << " is not listed";
                openCentred(wizard.x, title, std::string("wizard-") + wizard.name + n);
                named = OwnCardRow::lastWizardDevice(debugLog);
            }
            EXPECT_EQ(named, card->node()) << wizard.name << n;
        }
    }

    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(DialogPlacementProgramTest, AMessageBoxIsWholeOverTheMainWindowEachTime) {
    const int helpX = 545;  // the bar's seventh button
    const std::string title = "^Help could not be opened$";
    const GuiProgram::Geometry first = openCentred(helpX, title, "message-1");
    ASSERT_GT(first.height, 0);
    for (const char* shot : {"message-2", "message-3"}) {
        const GuiProgram::Geometry next = openCentred(helpX, title, shot);
        EXPECT_EQ(first.width, next.width) << shot;
        EXPECT_GE(next.height, first.height) << shot << ": the window manager's frame took from the text";
    }
    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(DialogPlacementProgramTest, OptionsAndReportAfterOtherWindowsAreWholeOverTheMainWindow) {
    const int optionsX = 43, reportX = 378, helpX = 545, aboutX = 630;  // the bar's first, fifth, seventh, eighth
    // Closed by their Cancel and Close buttons.
    const auto options = [&](const std::string& shot) { return openCentred(optionsX, "^Options$", shot, 67, 27); };
    const auto report = [&](const std::string& shot) { return openCentred(reportX, "^Report$", shot, 62, 30); };
    const GuiProgram::Geometry firstOptions = options("options-1");
    const GuiProgram::Geometry firstReport = report("report-1");
    ASSERT_GT(firstOptions.height, 0);
    ASSERT_GT(firstReport.height, 0);
    for (int round = 2; round <= 3; ++round) {
        const std::string n = std::to_string(round);
        openCentred(helpX, "^Help could not be opened$", "help-" + n);
        openCentred(aboutX, "^About QZM$", "about-" + n);
        const GuiProgram::Geometry nextOptions = options("options-" + n);
        EXPECT_EQ(nextOptions.width, firstOptions.width) << n;
        EXPECT_EQ(nextOptions.height, firstOptions.height) << n << ": its frame taken from its buttons";
        const GuiProgram::Geometry nextReport = report("report-" + n);
        EXPECT_EQ(nextReport.width, firstReport.width) << n;
        EXPECT_EQ(nextReport.height, firstReport.height) << n << ": its frame taken from its buttons";
    }
    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    EXPECT_EQ(program.log().find("Negative content height"), std::string::npos)
        << "a window's buttons were squashed below their least height";
}

// Help's opener answers only when the test lets it: meanwhile the window
// answers (About opens and closes) and tells nothing; a failure that comes
// then is told, a late success is not.
TEST_F(DialogPlacementProgramTest, HelpTellsTheOpenersAnswerWheneverItComes) {
    const int helpX = 545, aboutX = 630;
    const std::string title = "^Help could not be opened$";
    for (const int exitCode : {3, 0}) {
        const std::string go = scratch / ("go-" + std::to_string(exitCode));
        const std::string started = scratch / ("started-" + std::to_string(exitCode));
        // At most 30 s, so a failed test leaves no opener behind for long.
        std::ofstream(scratch / "bin/xdg-open")
            << "#!/bin/sh\ntouch '" << started << "'\ni=0\nwhile [ ! -e '" << go
            << "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\nexit " << exitCode << "\n";
        // A click that lands while the desktop is busy can be lost: one that
        // started no opener within 10 s is made again, once.
        const auto openerStarted = [&] {
            for (int waited = 0; waited < 10000; waited += 100) {
                if (std::filesystem::exists(started)) return true;
                GuiProgram::pause(100);
            }
            return false;
        };
        ASSERT_TRUE(program.click(main, helpX, 27));
        if (!openerStarted()) ASSERT_TRUE(program.click(main, helpX, 27));
        ASSERT_TRUE(openerStarted()) << "Help started no opener";
        GuiProgram::pause(500);
        openCentred(aboutX, "^About QZM$", "about-during-help-" + std::to_string(exitCode));
        EXPECT_TRUE(program.waitForWindow(title, 500).empty()) << "told before the opener answered";
        std::ofstream(go) << "x";
        const std::string told = program.waitForWindow(title, exitCode == 0 ? 3000 : 20000);
        if (exitCode == 0) {
            EXPECT_TRUE(told.empty()) << "a late success told as a failure";
        } else {
            ASSERT_FALSE(told.empty()) << "a late failure was not told\n" << program.log();
            program.key(told, "Escape");
            EXPECT_TRUE(program.waitForWindowIdGone(told));
        }
    }
    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}
