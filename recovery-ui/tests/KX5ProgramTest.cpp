// The built recovery program with its shipped definition and texts, started
// as a user starts it (fresh HOME and XDG folders, under Xvfb) and driven
// through xdotool: splash, the disc-recording notice (without recording), the main window with the
// Welcome page, the options and about windows, the end through SIGTERM; and a
// definition that lacks a value ends with the fatal message and exit code 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "discrec/Recorder.h"

#include "ShippedProgram.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"

namespace fs = std::filesystem;

namespace {

using ShippedProgram::screenshotPath;

class KX5ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
    }

    ProgramEnvironment environment;
};

// Top-bar button centres: each box is the label width wide (the card-program
// box is hidden when that program is not installed).
constexpr int kBoxWidth = 76;
constexpr int kButtonY = 26;

}  // namespace

TEST_F(KX5ProgramTest, ShowsSplashNoticeWelcomeOptionsAndAbout) {
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    ASSERT_TRUE(program.start());

    const std::string splash = program.waitForWindow("^WindowSplash$");
    ASSERT_FALSE(splash.empty()) << program.log();
    GuiProgram::pause(300);
    EXPECT_TRUE(program.screenshot(screenshotPath("splash")));

    // Without disc recording the notice waits for the splash to go, then opens
    // over the main window.
    if (!DiscRec::isRecordingSupported()) {
        const std::string notice = program.waitForWindow("^Disc recording$");
        ASSERT_FALSE(notice.empty()) << program.log();
        EXPECT_TRUE(program.waitForWindowGone("^WindowSplash$", 1000));
        GuiProgram::pause(400);
        EXPECT_TRUE(program.screenshot(screenshotPath("message"), notice));
        program.key(notice, "Escape");
        ASSERT_TRUE(program.waitForWindowGone("^Disc recording$"));
    }

    const std::string main = program.waitForWindow("^KX5 File Recovery$");
    ASSERT_FALSE(main.empty());
    GuiProgram::pause(400);
    EXPECT_TRUE(program.screenshot(screenshotPath("welcome"), main));

    ASSERT_TRUE(program.click(main, kBoxWidth / 2, kButtonY));
    const std::string options = program.waitForWindow("^Options$", 30000);
    ASSERT_FALSE(options.empty()) << program.log();
    GuiProgram::pause(400);
    EXPECT_TRUE(program.screenshot(screenshotPath("options"), options));
    program.key(options, "Escape");
    ASSERT_TRUE(program.waitForWindowGone("^Options$"));

    // With the card program built beside it, its button comes before About.
    const bool companion = fs::exists(ShippedProgram::folder().parent_path() / "QZM" / "QZM");
    ASSERT_TRUE(program.click(main, (companion ? 2 : 1) * kBoxWidth + kBoxWidth / 2 + (companion ? 2 : 0), kButtonY));
    const std::string about = program.waitForWindow("^About", 30000);
    ASSERT_FALSE(about.empty()) << program.log();
    GuiProgram::pause(400);
    EXPECT_TRUE(program.screenshot(screenshotPath("about"), about));
    // Its round Close button sits in the bottom right corner.
    const GuiProgram::Geometry aboutBox = program.geometry(about);
    ASSERT_TRUE(program.click(about, aboutBox.width - 37, aboutBox.height - 46));
    ASSERT_TRUE(program.waitForWindowGone("^About"));

    // A logout: the program closes its window and ends normally.
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    // The placement was stored on the way out.
    const ShellCommand::Result stored =
        ShellCommand::run("grep -rl WindowMain " + ShellCommand::quote(environment.registry().path()) + " 2>/dev/null");
    EXPECT_FALSE(stored.output.empty());
}

TEST_F(KX5ProgramTest, ADefinitionMissingAValueEndsWithTheFatalMessage) {
    // The shipped fragments without the customer-name switch the Welcome page
    // reads, joined as the build does.
    // (with the shared artwork where the fragments' relative paths find it)
    const fs::path apps = fs::path(KX_SOURCE_DIR) / "apps";
    const fs::path copy = fs::path(environment.folder().path()) / "apps" / "KX5" / "oem";
    fs::create_directories(copy);
    fs::copy(apps / "KX5" / "oem", copy, fs::copy_options::recursive);
    fs::copy(apps / "art", fs::path(environment.folder().path()) / "apps" / "art", fs::copy_options::recursive);
    {
        std::ifstream in(copy / "program.oem.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::ofstream(copy / "program.oem.txt")
            << std::regex_replace(text.str(), std::regex("Settings/CustomerNameEnabled[^\n]*\n"), "");
    }
    const fs::path program_folder = fs::path(environment.folder().path()) / "program";
    ShippedProgram::copyTo(program_folder, true);
    std::string fragments;
    for (const auto& entry : fs::directory_iterator(copy))
        if (entry.path().string().ends_with(".oem.txt")) fragments += " " + ShellCommand::quote(entry.path().string());
    ASSERT_EQ(ShellCommand::run(std::string(KXOEM_TOOL) + fragments + " " +
                                ShellCommand::quote((program_folder / "KX5.OEM").string()))
                  .exitCode,
              0);

    GuiProgram program((program_folder / "KX5").string(), environment.folder() / "kx5.log");
    ASSERT_TRUE(program.start());
    const std::string box = program.waitForWindow("^Fatal Error$");
    ASSERT_FALSE(box.empty()) << program.log();
    program.key(box, "Return");
    EXPECT_EQ(program.waitForExit(), 1);
    EXPECT_NE(program.log().find("definition is incomplete"), std::string::npos) << program.log();
    EXPECT_NE(program.log().find("CustomerNameEnabled"), std::string::npos) << program.log();
}
