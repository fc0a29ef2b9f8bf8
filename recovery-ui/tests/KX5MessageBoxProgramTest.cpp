// The built recovery program under a window manager (openbox), which frames
// and places windows as a desktop's does: a message box lies centred over the
// main window, as large as its text needs, the first time it opens and the
// next (once the manager's frame of such a window is known, the toolkit took
// the frame from the box's area and the box's last line was lost). The box
// comes from an empty image file chosen on the device page. Leaves
// build/kx5-managed-message-<n>-screenshot.png.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ShippedProgram.h"
#include "discrec/Recorder.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"

namespace fs = std::filesystem;

namespace {

class KX5MessageBoxProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox is not installed";
        if (!fs::exists(ShippedProgram::folder() / "KX5")) GTEST_SKIP() << "KX5 not built";
        // Its name long enough to wrap the message over three lines.
        const fs::path folder = fs::path(environment.folder() / "Holidays in the mountains") / "card backup";
        fs::create_directories(folder);
        empty = (folder / "empty-card-image.img").string();
        std::ofstream(empty).close();
    }

    ProgramEnvironment environment;
    std::string empty;
};

}  // namespace

TEST_F(KX5MessageBoxProgramTest, TheBoxIsWholeAndOverTheMainWindowEachTime) {
    GuiProgram program((ShippedProgram::folder() / "KX5").string(), environment.folder() / "kx5.log");
    ASSERT_TRUE(program.startWithWindowManager());
    if (!DiscRec::isRecordingSupported()) {
        const std::string notice = program.waitForWindow("^Disc recording$");
        ASSERT_FALSE(notice.empty()) << program.log();
        program.key(notice, "Escape");
        ASSERT_TRUE(program.waitForWindowGone("^Disc recording$"));
    }
    const std::string main = program.waitForWindow("^KX5 File Recovery$");
    ASSERT_FALSE(main.empty()) << program.log();
    GuiProgram::pause(2000);  // framed: the frame is taken from the window's first size
    const GuiProgram::Geometry window = program.geometry(main);
    ASSERT_TRUE(program.click(main, window.width - 24, window.height - 24));  // Next
    GuiProgram::pause(2000);
    program.focus(main);  // the splash leaving may leave no window active
    ASSERT_TRUE(program.click(main, 231, 242));  // the Photos toggle
    GuiProgram::pause(1000);
    ASSERT_TRUE(program.click(main, window.width - 24, window.height - 24));  // Next
    GuiProgram::pause(1500);

    GuiProgram::Geometry first;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(program.click(main, 607, window.height - 170));  // Open image file
        ASSERT_TRUE(program.chooseInFileDialog("^Open an image file$", empty)) << program.log();
        const std::string box = program.waitForWindow("^Image file not opened$");
        ASSERT_FALSE(box.empty()) << program.log();
        GuiProgram::pause(1200);  // framed and settled
        const GuiProgram::Geometry owner = program.geometry(main), own = program.geometry(box);
        EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/kx5-managed-message-" + std::to_string(round) +
                                       "-screenshot.png"));
        // Over the main window, not past its sides.
        EXPECT_NEAR(own.x + own.width / 2, owner.x + owner.width / 2, 3);
        EXPECT_NEAR(own.y + own.height / 2, owner.y + owner.height / 2, 3);
        EXPECT_GE(own.x, owner.x);
        EXPECT_LE(own.x + own.width, owner.x + owner.width);
        // Each time the size the text and the buttons took the first time.
        if (round == 1) {
            first = own;
        } else {
            EXPECT_EQ(first.width, own.width);
            EXPECT_GE(own.height, first.height) << "the window manager's frame took from the text";
        }
        program.key(box, "Return");
        ASSERT_TRUE(program.waitForWindowIdGone(box));
        GuiProgram::pause(500);
    }
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}
