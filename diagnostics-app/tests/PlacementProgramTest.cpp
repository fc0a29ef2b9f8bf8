// The built program's main window reopens where the user left it and at the
// size it was given, also under a window manager that places new windows by a
// rule of its own; a position stored off every screen opens centred instead.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "MainTitle.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/ProgramEnvironment.h"

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

class PlacementProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available()) GTEST_SKIP() << "no display or tools: run the GUI tests under xvfb-run";
        if (!GuiProgram::haveWindowManager())
            std::cerr << "openbox is not installed: the placement is checked without a window manager\n";
    }

    static bool start(GuiProgram& program, bool managed = true) {
        return managed && GuiProgram::haveWindowManager() ? program.startWithWindowManager() : program.start();
    }

    // The main window's geometry once it has stayed put for a moment (a
    // window manager places it after it shows).
    static GuiProgram::Geometry settled(GuiProgram& program, const std::string& window) {
        GuiProgram::Geometry last = program.geometry(window);
        for (int round = 0; round < 20; ++round) {
            GuiProgram::pause(250);
            const GuiProgram::Geometry now = program.geometry(window);
            if (now.x == last.x && now.y == last.y && now.width == last.width && now.height == last.height &&
                round >= 3)
                return now;
            last = now;
        }
        return last;
    }

    // Starts the program, moves its main window to (x, y), resizes it when
    // `width` is not 0, and ends it, by Exit when the button can be reached,
    // else by SIGTERM; the window's geometry after the move. `managed`: under
    // the window manager, which keeps a window partly on the screen.
    GuiProgram::Geometry leaveAt(int x, int y, bool managed, int width = 0, int height = 0) {
        GuiProgram program(KX_QZM_EXECUTABLE, environment.folder() / "first.log");
        EXPECT_TRUE(start(program, managed));
        const std::string main = program.waitForWindow(kMainTitle);
        EXPECT_FALSE(main.empty()) << program.log();
        if (main.empty()) return {};
        settled(program, main);
        if (width > 0) {
            EXPECT_TRUE(program.resize(main, width, height));
        }
        EXPECT_TRUE(program.move(main, x, y));
        const GuiProgram::Geometry moved = settled(program, main);
        if (moved.x >= 0 && moved.x + moved.width <= kScreenWidth && moved.y >= 0 && moved.y < kScreenHeight) {
            program.click(main, moved.width - 42, 27);  // Exit, at the right end of the bar
        } else {
            program.terminate();
        }
        EXPECT_EQ(program.waitForExit(), 0) << program.log();
        return moved;
    }

    ProgramEnvironment environment;
};

}  // namespace

// Larger than the smallest size the window allows, which it opened at when a
// window manager's placement was undone by a plain move.
TEST_F(PlacementProgramTest, MainWindowReopensWhereItWasClosed) {
    const GuiProgram::Geometry moved = leaveAt(200, 150, true, 1000, 700);
    ASSERT_GT(moved.width, 0);
    ASSERT_NE(moved.x, 0) << "the move did not arrive";
    ASSERT_EQ(moved.width, 1000) << "the resize did not arrive";

    GuiProgram program(KX_QZM_EXECUTABLE, environment.folder() / "second.log");
    ASSERT_TRUE(start(program));
    const std::string main = program.waitForWindow(kMainTitle);
    ASSERT_FALSE(main.empty()) << program.log();
    const GuiProgram::Geometry reopened = settled(program, main);
    EXPECT_EQ(reopened.x, moved.x);
    EXPECT_EQ(reopened.y, moved.y);
    EXPECT_EQ(reopened.width, moved.width);
    EXPECT_EQ(reopened.height, moved.height);
    EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-placement-screenshot.png"));
    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}

TEST_F(PlacementProgramTest, PositionOffEveryScreenReopensCentred) {
    // Left on a screen that was larger than the next one.
    const GuiProgram::Geometry moved = leaveAt(3000, 2500, false);
    ASSERT_GT(moved.width, 0);
    ASSERT_GE(moved.x, kScreenWidth) << "the window was not moved off the screen";

    GuiProgram program(KX_QZM_EXECUTABLE, environment.folder() / "second.log");
    ASSERT_TRUE(start(program));
    const std::string main = program.waitForWindow(kMainTitle);
    ASSERT_FALSE(main.empty()) << program.log();
    const GuiProgram::Geometry reopened = settled(program, main);
    // Centred, give or take the window manager's frame.
    EXPECT_NEAR(reopened.x + reopened.width / 2, kScreenWidth / 2, 30);
    EXPECT_NEAR(reopened.y + reopened.height / 2, kScreenHeight / 2, 30);
    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}
