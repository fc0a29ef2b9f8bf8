// The built program's operation list after Options -> OK: with an operation
// queued, the list is drawn again whole, every row as before the dialog (no
// text of one paint left over another, no row left unpainted). Under a window
// manager when one is installed, as on a desktop.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>
#include <string>

#include "MainTitle.h"
#include "OwnCardRow.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

std::string shot(const std::string& name) { return std::string(KX_BUILD_DIR) + "/qzm-" + name + "-screenshot.png"; }

// Pixels that differ between the same rectangle of two screenshots.
long differingPixels(const std::string& a, const std::string& b, const std::string& crop) {
    const ShellCommand::Result result =
        ShellCommand::run("compare -metric AE " + ShellCommand::quote(a + "[" + crop + "]") + " " +
                          ShellCommand::quote(b + "[" + crop + "]") + " null: 2>&1");
    return result.output.empty() ? -1 : std::atol(result.output.c_str());
}

}  // namespace

TEST(OptionsProgramTest, OperationListIsDrawnWholeAfterOptions) {
    if (!GuiProgram::available() || !ShellCommand::haveTool("compare"))
        GTEST_SKIP() << "no display or tools: run the GUI tests under xvfb-run";
    if (::geteuid() != 0 || !ShellCommand::haveTool("losetup"))
        GTEST_SKIP() << "attaching a loop device needs root and losetup";
    ScratchFolder scratch;
    LoopDevice card(LoopDevice::blankImage(scratch / "card.img", 16 << 20));
    ASSERT_FALSE(card.node().empty()) << "losetup failed";

    ProgramEnvironment environment;
    const std::string debugLog = scratch / "qzm-debug.log";
    ASSERT_TRUE(OwnCardRow::enableDebugLog(debugLog));
    GuiProgram program(KX_QZM_EXECUTABLE, environment.folder() / "qzm.log");
    ASSERT_TRUE(GuiProgram::haveWindowManager() ? program.startWithWindowManager() : program.start());
    const std::string main = program.waitForWindow(kMainTitle);
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();

    // The card's own row, with the window large enough to show the rows.
    ShellCommand::run("DISPLAY=" + program.display() + " xdotool windowmove " + main + " 0 0 windowsize " + main +
                      " 1270 1000");
    GuiProgram::pause(500);
    // Queue the benchmark wizard's three read passes for that card: the list
    // page and the three settings pages, Finish on the last.
    const std::string wizard = OwnCardRow::openWizard(program, main, card.node(), OwnCardRow::kBenchmark,
                                                      "^Benchmark - choose the operations$", debugLog);
    ASSERT_FALSE(wizard.empty()) << "the benchmark wizard did not open on " << card.node();
    GuiProgram::pause(500);
    for (const char* page : {"Benchmark sequential read - settings", "Benchmark random read - settings",
                             "Benchmark butterfly read - settings"}) {
        const GuiProgram::Geometry box = program.geometry(wizard);
        program.click(wizard, box.width - 186, box.height - 24);  // Next
        ASSERT_FALSE(program.waitForWindow(std::string("^") + page + "$", 10000).empty()) << page;
        GuiProgram::pause(300);
    }
    const GuiProgram::Geometry box = program.geometry(wizard);
    program.click(wizard, box.width - 186, box.height - 24);  // Finish
    ASSERT_TRUE(program.waitForWindowIdGone(wizard)) << "Finish did not end the wizard";
    GuiProgram::pause(1000);
    const std::string before = shot("before-options");
    ASSERT_TRUE(program.screenshot(before, main));

    program.click(main, 42, 27);  // Options
    const std::string options = program.waitForWindow("^Options$");
    ASSERT_FALSE(options.empty()) << "the options dialog did not open";
    GuiProgram::pause(500);
    const GuiProgram::Geometry dialog = program.geometry(options);
    program.click(options, dialog.width - 166, dialog.height - 26);  // OK, left of Cancel
    ASSERT_TRUE(program.waitForWindowIdGone(options)) << "OK did not close the options";
    GuiProgram::pause(1000);
    const std::string after = shot("after-options");
    ASSERT_TRUE(program.screenshot(after, main));

    // The operation list: the right pane above the Start and Cancel buttons.
    const GuiProgram::Geometry window = program.geometry(main);
    const int left = window.width / 2;
    const std::string list = std::to_string(window.width - 20 - left) + "x" + std::to_string(window.height - 240) +
                             "+" + std::to_string(left) + "+90";
    EXPECT_EQ(differingPixels(before, after, list), 0) << "compare " << before << " with " << after;

    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}
