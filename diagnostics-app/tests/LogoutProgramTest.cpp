// A logout's SIGTERM while a window is open over a wizard of the built QZM,
// under a window manager: the program ends with exit code 0 and its settings
// saved, whichever window is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "testsupport/GuiProgram.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"

namespace {

void pause(int milliseconds) { GuiProgram::pause(milliseconds); }

// Whether a settings file below `root` holds the main window's placement.
bool settingsSaved(const std::filesystem::path& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("QZMMain") != std::string::npos) return true;
    }
    return false;
}

constexpr int kWizardNext = 186;  // from the wizard's right edge

struct Case {
    const char* name;
    // Opens the window over the Repair wizard; its title pattern.
    std::function<std::string(GuiProgram&, const std::string& wizard)> open;
};

const Case kCases[] = {
    {"OverwriteQuestion",
     [](GuiProgram& program, const std::string& wizard) {
         program.click(wizard, 156, 92);  // ticking the wipe asks first
         return std::string("^The device will be overwritten$");
     }},
    {"FileDialog",
     [](GuiProgram& program, const std::string& wizard) {
         const GuiProgram::Geometry box = program.geometry(wizard);
         program.click(wizard, box.width - kWizardNext, box.height - 24);  // Next: the backup's settings
         if (program.waitForWindow("^Backup - settings$", 10000).empty()) return std::string("(no backup page)");
         pause(700);
         program.click(wizard, 526, 59);  // Browse
         return std::string("^Save the backup image as$");
     }},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LogoutProgramTest : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(LogoutProgramTest, SigtermOverAWizardEndsNormallyAndSavesTheSettings) {
    if (!GuiProgram::available() || !GuiProgram::haveWindowManager())
        GTEST_SKIP() << "no display, or Xvfb, xdotool, import, openbox or xprop missing";
    if (!LoopDevice::available()) GTEST_SKIP() << "attaching a loop device needs root and losetup";
    // A card, so that the list has a row to open the wizard on (any listed one
    // will do: nothing is queued or started).
    ScratchFolder scratch;
    LoopDevice card(LoopDevice::blankImage(scratch / "card.img", 16 << 20));
    ASSERT_TRUE(card.ok()) << "losetup failed";

    ProgramEnvironment environment;
    GuiProgram program(KX_QZM_EXECUTABLE, environment.folder() / "qzm.log");
    ASSERT_TRUE(program.startWithWindowManager());
    const std::string main = program.waitForWindow("^QZM - memory card diagnostics$");
    ASSERT_FALSE(main.empty()) << "the main window did not appear\n" << program.log();
    std::string wizard;
    for (int attempt = 0; attempt < 10 && wizard.empty(); ++attempt) {
        pause(1000);
        program.click(main, 150, 110);  // the first row
        pause(300);
        program.click(main, 42 + 84 * 3, 27);  // Repair
        wizard = program.waitForWindow("^Repair - choose the operations$", 2000);
    }
    ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open\n" << program.log();
    pause(700);
    const std::string title = GetParam().open(program, wizard);
    const std::string open = program.waitForWindow(title, 10000);
    ASSERT_FALSE(open.empty()) << title << " did not open\n" << program.log();
    pause(700);

    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
    EXPECT_TRUE(settingsSaved(environment.registry().user())) << "no settings file holds the window's placement";
}

INSTANTIATE_TEST_SUITE_P(OverTheRepairWizard, LogoutProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
