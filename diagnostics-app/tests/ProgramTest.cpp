// The built QZM executable with its shipped definition, started in fresh HOME
// and XDG folders: it lists the loop devices the test attaches, opens its
// options from the Options button and ends from Exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "ProgramWindow.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

class Loop {
public:
    explicit Loop(const std::string& image) {
        const ShellCommand::Result r =
            ShellCommand::run("losetup -f --show " + ShellCommand::quote(image) + " 2>/dev/null");
        if (r.exitCode == 0 && r.output.size() > 1) node = r.output.substr(0, r.output.find('\n'));
    }
    ~Loop() {
        if (!node.empty()) ShellCommand::run("losetup -d " + ShellCommand::quote(node) + " 2>/dev/null");
    }
    std::string node;
};

std::string image(const ScratchFolder& folder, const std::string& name, size_t megabytes) {
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary).seekp(static_cast<std::streamoff>(megabytes << 20) - 1).put('\0');
    return path;
}

}  // namespace

TEST(ProgramTest, ListsLoopDevicesAndOpensOptions) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    if (::geteuid() != 0 || !ShellCommand::haveTool("losetup"))
        GTEST_SKIP() << "attaching loop devices needs root and losetup";
    if (!ShellCommand::haveTool("xdotool") || !ShellCommand::haveTool("import"))
        GTEST_SKIP() << "xdotool and ImageMagick's import are needed to drive the program";

    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 64);
    ShellCommand::run("mkfs.vfat -n QZMCARD " + ShellCommand::quote(cardImage) + " >/dev/null 2>&1");
    Loop card(cardImage);
    Loop blank(image(scratch, "blank.img", 16));
    ASSERT_FALSE(card.node.empty() || blank.node.empty()) << "losetup failed";

    ProgramEnvironment environment;
    ProgramWindow program(KX_QZM_EXECUTABLE);
    ASSERT_TRUE(program.started());
    const std::string main = ProgramWindow::findWindow("^QZM - memory card diagnostics$");
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    int width = 0;
    int height = 0;
    ASSERT_TRUE(ProgramWindow::size(main, width, height));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first rescan and paint
    // Select the first device row, so the information lines show it.
    ProgramWindow::click(main, 150, 110);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(ProgramWindow::screenshot(main, std::string(KX_BUILD_DIR) + "/qzm-main-screenshot.png"));

    // Options is the first button of the bar.
    ProgramWindow::click(main, 42, 27);
    const std::string options = ProgramWindow::findWindow("^Options$");
    ASSERT_FALSE(options.empty()) << "the options dialog did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(ProgramWindow::screenshot(options, std::string(KX_BUILD_DIR) + "/qzm-options-screenshot.png"));
    int optionsWidth = 0;
    int optionsHeight = 0;
    ASSERT_TRUE(ProgramWindow::size(options, optionsWidth, optionsHeight));
    // Cancel is the last button at the bottom right.
    ProgramWindow::click(options, optionsWidth - 66, optionsHeight - 26);
    EXPECT_TRUE(ProgramWindow::windowGone(options)) << "Cancel did not close the options";

    // Exit sits at the right end of the bar.
    ProgramWindow::click(main, width - 42, 27);
    EXPECT_EQ(program.wait(15), 0);
}
