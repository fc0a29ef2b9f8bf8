// The built recovery program with its shipped definition, driven as a user
// drives it (under Xvfb, fresh HOME and XDG folders): from the Welcome page
// through the type and brand page and the device page (an image file opened
// through the file chooser) to the review page by mouse, with a screenshot of
// each of the three pages; the choices are kept as the user's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShippedProgram.h"
#include "discrec/Recorder.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ShellCommand.h"

namespace fs = std::filesystem;

namespace {

std::string screenshotPath(const std::string& window) {
    return std::string(KX_BUILD_DIR) + "/kx5-" + window + "-screenshot.png";
}

class KX5ChoicePagesProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
        std::string data(1 << 20, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
        image = environment.folder().write("card.img", data);
    }

    // Starts the program and gets past the splash and the disc-recording
    // notice to the main window; empty when that fails.
    std::string startToMainWindow(GuiProgram& program) {
        if (!program.start()) return std::string();
        // Without disc recording a notice comes first.
        if (!DiscRec::isRecordingSupported()) {
            const std::string notice = program.waitForWindow("^Disc recording$");
            if (notice.empty()) return std::string();
            program.key(notice, "Escape");
            if (!program.waitForWindowGone("^Disc recording$")) return std::string();
        }
        const std::string main = program.waitForWindow("^KX5 File Recovery$");
        GuiProgram::pause(500);
        return main;
    }

    // Types the image's path into the open file chooser.
    bool chooseImage(GuiProgram& program) {
        const std::string chooser = program.waitForWindow("^Open an image file$", 8000);
        if (chooser.empty()) return false;
        GuiProgram::pause(600);
        program.key(chooser, "ctrl+l");
        GuiProgram::pause(200);
        program.type(chooser, image);
        GuiProgram::pause(200);
        program.key(chooser, "Return");
        return program.waitForWindowGone("^Open an image file$", 8000);
    }

    ProgramEnvironment environment;
    std::string image;
};

}  // namespace

TEST_F(KX5ChoicePagesProgramTest, ByMouseFromWelcomeToReview) {
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    const std::string main = startToMainWindow(program);
    ASSERT_FALSE(main.empty()) << program.log();
    const GuiProgram::Geometry box = program.geometry(main);
    ASSERT_TRUE(program.click(main, box.width - 24, box.height - 24));  // Next
    GuiProgram::pause(800);
    ASSERT_TRUE(program.click(main, 198, 242));  // the Photos toggle
    ASSERT_TRUE(program.click(main, 400, 385));  // the first brand
    GuiProgram::pause(500);
    EXPECT_TRUE(program.screenshot(screenshotPath("typebrand"), main));
    ASSERT_TRUE(program.click(main, box.width - 24, box.height - 24));  // Next
    GuiProgram::pause(1500);
    ASSERT_TRUE(program.click(main, 607, 430));  // Open image file
    ASSERT_TRUE(chooseImage(program)) << program.log();
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.screenshot(screenshotPath("device"), main));
    ASSERT_TRUE(program.click(main, box.width - 24, box.height - 24));  // Next
    GuiProgram::pause(1000);
    EXPECT_TRUE(program.screenshot(screenshotPath("review"), main));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
    // The choices made by mouse were kept as the user's settings.
    const std::string registry = ShellCommand::quote(environment.registry().path());
    EXPECT_FALSE(ShellCommand::run("grep -rl Canon " + registry + " 2>/dev/null").output.empty());
    EXPECT_FALSE(ShellCommand::run("grep -rl card.img " + registry + " 2>/dev/null").output.empty());
}

