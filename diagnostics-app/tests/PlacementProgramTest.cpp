// The built program's main window reopens where the user left it and at the
// size it was given, also under a window manager that places new windows by a
// rule of its own; a position stored off every screen opens centred instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "MainTitle.h"
#include "OwnCardRow.h"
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

    // Starts the program, moves its main window to (x, y), resizes it when
    // `width` is not 0, and ends it, by Exit when the button can be reached,
    // else by SIGTERM; the window's geometry after the move. `managed`: under
    // the window manager, which keeps a window partly on the screen and
    // frames it (the window's own area then starts below and right of the
    // frame's corner).
    GuiProgram::Geometry leaveAt(int x, int y, bool managed, int width = 0, int height = 0) {
        EXPECT_TRUE(OwnCardRow::enableDebugLog(debugLog));
        GuiProgram program(KX_QZM_EXECUTABLE, environment.folder() / "first.log");
        EXPECT_TRUE(start(program, managed));
        const std::string main = program.waitForWindow(kMainTitle);
        EXPECT_FALSE(main.empty()) << program.log();
        if (main.empty()) return {};
        // Started: its first device list is made once the window has shown
        // and laid itself out. A resize before that may be undone by the
        // window's own first size, which the window manager may carry out
        // after it under load.
        EXPECT_TRUE(OwnCardRow::waitForDeviceList(debugLog)) << "the program listed no devices";
        if (width > 0) {
            // Asked again where a window manager under load lost the ask, as
            // a user would drag again.
            const auto sized = [&](const GuiProgram::Geometry& g) { return g.width == width && g.height == height; };
            for (int ask = 0; ask < 4 && !sized(program.geometry(main)); ++ask) {
                if (program.resize(main, width, height)) program.waitForGeometry(main, sized, 5000);
            }
            EXPECT_EQ(program.geometry(main).width, width) << "the resize did not arrive";
        }
        EXPECT_TRUE(program.moveAndWait(main, x, y)) << "the move did not arrive";
        const GuiProgram::Geometry moved = program.geometry(main);
        if (moved.x >= 0 && moved.x + moved.width <= kScreenWidth && moved.y >= 0 && moved.y < kScreenHeight) {
            // Exit, at the right end of the bar; clicked again while the
            // program has not laid its bar out at the new width yet.
            for (int click = 0; click < 5 && program.isRunning(); ++click) {
                program.click(main, moved.width - 42, 27);
                if (program.waitForExit(4000) == 0) break;
            }

        } else {
            program.terminate();
        }
        EXPECT_EQ(program.waitForExit(), 0) << program.log();
        return moved;
    }

    ProgramEnvironment environment;
    const std::string debugLog = environment.folder() / "qzm-debug.log";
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
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    // The window manager places a new window first; the program puts it back
    // where it was.
    const GuiProgram::Geometry reopened = program.waitForGeometry(main, [&](const GuiProgram::Geometry& g) {
        return g.x == moved.x && g.y == moved.y && g.width == moved.width && g.height == moved.height;
    });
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
    ASSERT_FALSE(main.empty()) << program.log() << program.threads();
    // Centred, give or take the window manager's frame.
    const auto centred = [](const GuiProgram::Geometry& g) {
        return std::abs(g.x + g.width / 2 - kScreenWidth / 2) <= 30 &&
               std::abs(g.y + g.height / 2 - kScreenHeight / 2) <= 30;
    };
    const GuiProgram::Geometry reopened = program.waitForGeometry(main, centred);
    EXPECT_NEAR(reopened.x + reopened.width / 2, kScreenWidth / 2, 30);
    EXPECT_NEAR(reopened.y + reopened.height / 2, kScreenHeight / 2, 30);
    program.terminate();
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
}
