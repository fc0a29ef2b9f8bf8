// A second start of the built card program while the first runs: the second
// ends at once (exit code 0) and the first one's window comes to the front,
// above the window of another program that covered it.
#include <gtest/gtest.h>

#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ProgramStartChecks.h"

TEST(InstanceProgramTest, ASecondStartBringsTheFirstWindowToTheFront) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    if (!CoverWindow::available()) GTEST_SKIP() << "xmessage and xwininfo (x11-utils) missing";
    ProgramEnvironment environment;
    GuiProgram first(KX_QZM_EXECUTABLE, environment.folder() / "first.log");
    ASSERT_TRUE(first.start());
    const std::string main = first.waitForWindow("^QZM - memory card diagnostics$");
    ASSERT_FALSE(main.empty()) << first.log();

    ProgramStartChecks::expectSecondStartRaises(first, main, KX_QZM_EXECUTABLE, environment.folder() / "second.log",
                                                std::string(KX_BUILD_DIR) + "/qzm-second-instance-screenshot.png");
    ASSERT_TRUE(first.terminate());
    first.waitForExit();
}
