// A second start of the built recovery program while the first runs: the
// second ends at once (exit code 0) and the first one's window comes to the
// front, above the window of another program that covered it.
#include <gtest/gtest.h>

#include <filesystem>


#include "ShippedProgram.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ProgramStartChecks.h"

namespace fs = std::filesystem;

TEST(KX5InstanceProgramTest, ASecondStartBringsTheFirstWindowToTheFront) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
    if (!CoverWindow::available()) GTEST_SKIP() << "xmessage and xwininfo (x11-utils) missing";
    ProgramEnvironment environment;
    GuiProgram first((ShippedProgram::folder() / "KX5").string(), environment.folder() / "first.log");
    ASSERT_TRUE(first.start());
    const std::string main = ShippedProgram::waitForMainWindow(first);
    ASSERT_FALSE(main.empty()) << first.log();

    ProgramStartChecks::expectSecondStartRaises(first, main, (ShippedProgram::folder() / "KX5").string(), environment.folder() / "second.log",
                                                std::string(KX_BUILD_DIR) + "/kx5-second-instance-screenshot.png");
    ASSERT_TRUE(first.terminate());
    EXPECT_EQ(0, first.waitForExit());
}
