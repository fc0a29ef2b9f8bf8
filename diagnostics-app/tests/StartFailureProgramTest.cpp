// The built card program started beside a damaged definition or damaged texts:
// the message box names the file and the reason, and the program ends with
// exit code 1.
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
