// The built QZM executable opens its wizards from the main window's buttons:
// the benchmark wizard's list page and settings page, Finish queueing the
// three read passes; the diagnostics wizard's settings page and its Cancel.
// Each page leaves a screenshot build/qzm-wizard-<page>-screenshot.png.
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

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The wizard's buttons, from its bottom right corner: Back, Next, Cancel.
enum class WizardButton { Back = 308, Next = 186, Cancel = 64 };

void press(const std::string& wizard, WizardButton button) {
    int width = 0;
    int height = 0;
    ASSERT_TRUE(ProgramWindow::size(wizard, width, height));
    ProgramWindow::click(wizard, width - static_cast<int>(button), height - 24);
}

std::string shot(const std::string& page) {
    return std::string(KX_BUILD_DIR) + "/qzm-wizard-" + page + "-screenshot.png";
}

}  // namespace

TEST(WizardProgramTest, BenchmarkAndDiagnosticsWizardsFromTheMainWindow) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    if (::geteuid() != 0 || !ShellCommand::haveTool("losetup"))
        GTEST_SKIP() << "attaching a loop device needs root and losetup";
    if (!ShellCommand::haveTool("xdotool") || !ShellCommand::haveTool("import"))
        GTEST_SKIP() << "xdotool and ImageMagick's import are needed to drive the program";

    ScratchFolder scratch;
    const std::string image = scratch / "card.img";
    std::ofstream(image, std::ios::binary).seekp((16 << 20) - 1).put('\0');
    Loop card(image);
    ASSERT_FALSE(card.node.empty()) << "losetup failed";

    ProgramEnvironment environment;
    ProgramWindow program(KX_QZM_EXECUTABLE);
    ASSERT_TRUE(program.started());
    const std::string main = ProgramWindow::findWindow("^QZM - memory card diagnostics$");
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    pause(1500);                            // the first rescan
    ProgramWindow::click(main, 150, 110);  // the card's row
    pause(500);

    // Benchmark, the bar's third button: the list page, then the first pass's settings.
    ProgramWindow::click(main, 210, 27);
    std::string wizard = ProgramWindow::findWindow("^Benchmark - choose the operations$");
    ASSERT_FALSE(wizard.empty()) << "the benchmark wizard did not open";
    pause(700);
    EXPECT_TRUE(ProgramWindow::screenshot(wizard, shot("operations")));
    // Ticking the first writing pass asks; the answer here is No.
    ProgramWindow::click(wizard, 156, 156);
    const std::string question = ProgramWindow::findWindow("^The device will be overwritten$", 10);
    ASSERT_FALSE(question.empty()) << "ticking a writing pass did not ask";
    pause(500);
    EXPECT_TRUE(ProgramWindow::screenshot(question, shot("question")));
    int questionWidth = 0;
    int questionHeight = 0;
    ASSERT_TRUE(ProgramWindow::size(question, questionWidth, questionHeight));
    ProgramWindow::click(question, questionWidth / 2 + 50, questionHeight - 22);  // No, right of Yes
    EXPECT_TRUE(ProgramWindow::windowGone(question)) << "No did not answer the question";
    press(wizard, WizardButton::Next);
    ASSERT_FALSE(ProgramWindow::findWindow("^Benchmark sequential read - settings$", 10).empty())
        << "Next did not show the settings page";
    pause(700);
    EXPECT_TRUE(ProgramWindow::screenshot(wizard, shot("benchmark")));
    // The three read passes ticked from the start: two more pages, then Finish.
    press(wizard, WizardButton::Next);
    ASSERT_FALSE(ProgramWindow::findWindow("^Benchmark random read - settings$", 10).empty());
    press(wizard, WizardButton::Next);
    ASSERT_FALSE(ProgramWindow::findWindow("^Benchmark butterfly read - settings$", 10).empty());
    pause(500);
    EXPECT_TRUE(ProgramWindow::screenshot(wizard, shot("benchmark-last")));
    press(wizard, WizardButton::Next);  // Finish
    EXPECT_TRUE(ProgramWindow::windowGone(wizard)) << "Finish did not end the wizard";
    pause(700);
    EXPECT_TRUE(ProgramWindow::screenshot(main, shot("queued")));

    // Diagnostics, the second button: its settings page, then Cancel.
    ProgramWindow::click(main, 126, 27);
    wizard = ProgramWindow::findWindow("^Diagnostics - choose the operations$");
    ASSERT_FALSE(wizard.empty()) << "the diagnostics wizard did not open";
    pause(500);
    press(wizard, WizardButton::Next);
    ASSERT_FALSE(ProgramWindow::findWindow("^Diagnostic sequential read - settings$", 10).empty());
    pause(700);
    EXPECT_TRUE(ProgramWindow::screenshot(wizard, shot("diagnostic")));
    press(wizard, WizardButton::Cancel);
    EXPECT_TRUE(ProgramWindow::windowGone(wizard)) << "Cancel did not end the wizard";

    int width = 0;
    int height = 0;
    ASSERT_TRUE(ProgramWindow::size(main, width, height));
    ProgramWindow::click(main, width - 42, 27);  // Exit
    EXPECT_EQ(program.wait(15), 0);
}
