// A logout's SIGTERM while a window is open over a wizard or the report of the
// built QZM, under a window manager: the program ends with exit code 0 and its
// settings saved, whichever window is open (the print dialog too, which the
// toolkit runs in a loop of its own).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "OwnCardRow.h"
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

// The program under a window manager, with a card of its own.
class LogoutFixture : protected OwnCardRow::Program {
protected:
    // Skips or fails the test when it cannot start.
    void startOnOwnCard() {
        if (!GuiProgram::available() || !GuiProgram::haveWindowManager())
            GTEST_SKIP() << "no display, or Xvfb, xdotool, import, openbox or xprop missing";
        if (!LoopDevice::available()) GTEST_SKIP() << "attaching a loop device needs root and losetup";
        card = std::make_unique<LoopDevice>(LoopDevice::blankImage(scratch / "card.img", 16 << 20));
        ASSERT_TRUE(card->ok()) << "losetup failed";
        ASSERT_TRUE(OwnCardRow::enableDebugLog(debugLog));
        ASSERT_TRUE(program.startWithWindowManager());
        main = program.waitForWindow("^QZM - memory card diagnostics$");
        ASSERT_FALSE(main.empty()) << "the main window did not appear\n" << program.log();
        pause(1000);
    }
    static bool started() { return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure(); }
    // Opens the wizard of the bar button at `buttonX` on the card.
    std::string openWizard(int buttonX, const std::string& title) {
        const std::string wizard = OwnCardRow::openWizard(program, main, card->node(), buttonX, title, debugLog);
        EXPECT_FALSE(wizard.empty()) << title << " did not open on " << card->node() << "\n" << program.log();
        if (!wizard.empty()) pause(700);
        return wizard;
    }
    // SIGTERM, then exit code 0 and the settings saved.
    void logout() {
        ASSERT_TRUE(program.terminate());
        EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
        EXPECT_TRUE(settingsSaved(environment.registry().user())) << "no settings file holds the window's placement";
    }
};

class LogoutProgramTest : public ::testing::TestWithParam<Case>, public LogoutFixture {};
class LogoutPrintProgramTest : public ::testing::Test, public LogoutFixture {};

}  // namespace

TEST_P(LogoutProgramTest, SigtermOverAWizardEndsNormallyAndSavesTheSettings) {
    startOnOwnCard();
    if (!started()) return;
    const std::string wizard = openWizard(OwnCardRow::kRepair, "^Repair - choose the operations$");
    ASSERT_FALSE(wizard.empty());
    const std::string title = GetParam().open(program, wizard);
    const std::string open = program.waitForWindow(title, 10000);
    ASSERT_FALSE(open.empty()) << title << " did not open\n" << program.log();
    pause(700);
    logout();
}

// The print dialog over the report of three checks queued on the card.
TEST_F(LogoutPrintProgramTest, SigtermOverThePrintDialogEndsNormallyAndSavesTheSettings) {
    startOnOwnCard();
    if (!started()) return;
    const std::string wizard = openWizard(OwnCardRow::kDiagnostics, "^Diagnostics - choose the operations$");
    ASSERT_FALSE(wizard.empty());
    // Its three read checks ticked from the start: their pages, then Finish.
    for (int page = 0; page < 4; ++page) {
        const GuiProgram::Geometry box = program.geometry(wizard);
        program.click(wizard, box.width - kWizardNext, box.height - 24);
        pause(700);
    }
    ASSERT_TRUE(program.waitForWindowIdGone(wizard)) << "Finish did not end the wizard";
    program.click(main, 42 + 84 * 4, 27);  // Report
    const std::string report = program.waitForWindow("^Report$", 10000);
    ASSERT_FALSE(report.empty()) << "the report dialog did not open";
    pause(1000);
    const GuiProgram::Geometry box = program.geometry(report);
    program.click(report, box.width - 163, box.height - 30);  // Print
    const std::string print = program.waitForWindow("^Print$", 15000);
    ASSERT_FALSE(print.empty()) << "the print dialog did not open\n" << program.log();
    pause(1000);
    EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-logout-print-screenshot.png"));
    logout();
}

INSTANTIATE_TEST_SUITE_P(OverTheRepairWizard, LogoutProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
