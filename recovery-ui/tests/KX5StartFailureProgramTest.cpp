// The built recovery program started beside a damaged definition or damaged
// texts: the message box names the file and the reason, and the program ends
// with exit code 1. Damaged settings: told once, and replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ShippedProgram.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ProgramStartChecks.h"

namespace fs = std::filesystem;

TEST(KX5StartFailureProgramTest, ADamagedDefinitionOrDamagedTextsAreShownInABox) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
    ProgramStartChecks::expectDamagedFilesShownInABox(
        "KX5", [](const fs::path& folder) { ShippedProgram::copyTo(folder, true); },
        std::string(KX_BUILD_DIR) + "/kx5-start-failure-");
}

// A damaged settings file does not stop the start: the user is told once where
// it was kept, and the program runs on with a fresh one that it saves. A
// logout while the box is open ends the program as at any other time.
TEST(KX5StartFailureProgramTest, DamagedSettingsAreToldOnceAndReplaced) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
    for (const bool logout : {false, true}) {
        SCOPED_TRACE(logout ? "a logout while the box is open" : "the box answered");
        ProgramEnvironment environment;
        const fs::path settings = fs::path(environment.registry().user()) / "Software" / "Maker" / "KX5.registry";
        fs::create_directories(settings.parent_path());
        std::ofstream(settings) << "KXREGV01 and a stray byte";
        GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
        ASSERT_TRUE(program.start());
        const std::string box = program.waitForWindow("^Settings$");
        ASSERT_FALSE(box.empty()) << program.log();
        GuiProgram::pause(400);
        if (!logout) {
            EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/kx5-damaged-settings-screenshot.png", box));
            program.key(box, "Return");
            ASSERT_FALSE(program.waitForWindow("^KX5 File Recovery$").empty()) << program.log();
        }
        ASSERT_TRUE(program.terminate());
        EXPECT_EQ(0, program.waitForExit()) << program.log();
        std::ifstream kept(settings.string() + ".damaged");
        EXPECT_EQ("KXREGV01 and a stray byte", std::string(std::istreambuf_iterator<char>(kept), {}));
        std::ifstream fresh(settings);
        EXPECT_EQ("KXREGV01", std::string(std::istreambuf_iterator<char>(fresh), {}).substr(0, 8)) << "saved afresh";
    }
}

// The settings folder on a mounted card that holds a cut settings file: at
// start-up, before any medium is known, the file is left as it is and the
// card's bytes stay the same, while the box tells and once it is answered.
TEST(KX5StartFailureProgramTest, ACutSettingsFileOnACardIsLeftAsItIsAtStartUp) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
    ProgramStartChecks::expectCutSettingsOnACardLeftAtStartUp((ShippedProgram::folder() / "KX5").string(), "KX5.registry",
                                                       "^KX5 File Recovery$");
}
