// The built card program started beside a damaged definition or damaged texts:
// the message box names the file and the reason, and the program ends with
// exit code 1. A cut settings file on a card is told and left as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ProgramStartChecks.h"

namespace fs = std::filesystem;

namespace {

// The program, its definition and its texts, copied into `target`.
void copyProgram(const fs::path& target) {
    const fs::path built = fs::path(KX_QZM_EXECUTABLE).parent_path();
    fs::create_directories(target);
    fs::copy_file(KX_QZM_EXECUTABLE, target / "QZM");
    fs::copy_file(built / "QZM.OEM", target / "QZM.OEM");
    fs::copy(built / "lng", target / "lng", fs::copy_options::recursive);
}

}  // namespace

TEST(StartFailureProgramTest, ADamagedDefinitionOrDamagedTextsAreShownInABox) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    ProgramStartChecks::expectDamagedFilesShownInABox(
        "QZM", copyProgram,
        std::string(KX_BUILD_DIR) + "/qzm-start-failure-");
}

// The settings folder on a mounted card that holds a cut settings file: at
// start-up, before any card is worked on, the file is left as it is and the
// card's bytes stay the same, while the box tells and once it is answered.
TEST(StartFailureProgramTest, ACutSettingsFileOnACardIsLeftAsItIsAtStartUp) {
    if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
    ProgramStartChecks::expectCutSettingsOnACardLeftAtStartUp(KX_QZM_EXECUTABLE, "QZM.registry",
                                                       "^QZM - memory card diagnostics$");
}
