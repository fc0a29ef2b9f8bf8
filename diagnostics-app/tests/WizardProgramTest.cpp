// The built QZM executable opens its wizards from the main window's buttons:
// the benchmark wizard's list page and settings page, Finish queueing the
// three read passes; the diagnostics wizard's settings page and its Cancel.
// Each page leaves a screenshot build/qzm-wizard-<page>-screenshot.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "ProgramWindow.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

void pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// The wizard's buttons, from its bottom right corner: Back, Next, Cancel.
enum class WizardButton { Back = 308, Next = 186, Cancel = 64 };

void press(ProgramWindow& program, const std::string& wizard, WizardButton button) {
    int width = 0;
    int height = 0;
    ASSERT_TRUE(program.size(wizard, width, height));
    program.click(wizard, width - static_cast<int>(button), height - 24);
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
    LoopDevice card(LoopDevice::blankImage(scratch / "card.img", 16 << 20));
    ASSERT_FALSE(card.node().empty()) << "losetup failed";

    ProgramEnvironment environment;
    ProgramWindow program(KX_QZM_EXECUTABLE);
    ASSERT_TRUE(program.started());
    int width = 0;
    int height = 0;
    const std::string main = program.mainWindow(width, height);
    ASSERT_FALSE(main.empty()) << "the main window did not appear";
    // Benchmark, the bar's third button, once the first row is selected (the
    // first rescan may take a while on a busy machine): the list page, then
    // the first pass's settings.
    std::string wizard;
    for (int attempt = 0; attempt < 10 && wizard.empty(); ++attempt) {
        pause(1000);
        program.click(main, 150, 110);
        pause(300);
        program.click(main, 210, 27);
        wizard = program.findWindow("^Benchmark - choose the operations$", 2);
    }
    ASSERT_FALSE(wizard.empty()) << "the benchmark wizard did not open";
    pause(700);
    EXPECT_TRUE(program.screenshot(wizard, shot("operations")));
    // Ticking the first writing pass asks; the answer here is No.
    program.click(wizard, 156, 156);
    const std::string question = program.findWindow("^The device will be overwritten$", 10);
    ASSERT_FALSE(question.empty()) << "ticking a writing pass did not ask";
    pause(500);
    EXPECT_TRUE(program.screenshot(question, shot("question")));
    // No sits right of the centre. On a busy display the window may still be
    // settling: look it up again and retry.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string open = program.findWindow("^The device will be overwritten$", 2);
        if (open.empty()) break;
        int questionWidth = 0;
        int questionHeight = 0;
        if (program.size(open, questionWidth, questionHeight))
            program.click(open, questionWidth / 2 + 50, questionHeight - 22);
        pause(700);
    }
    ASSERT_TRUE(program.findWindow("^The device will be overwritten$", 1).empty()) << "No did not answer the question";
    press(program, wizard, WizardButton::Next);
    ASSERT_FALSE(program.findWindow("^Benchmark sequential read - settings$", 10).empty())
        << "Next did not show the settings page";
    pause(700);
    EXPECT_TRUE(program.screenshot(wizard, shot("benchmark")));
    // The three read passes ticked from the start: two more pages, then Finish.
    press(program, wizard, WizardButton::Next);
    ASSERT_FALSE(program.findWindow("^Benchmark random read - settings$", 10).empty());
    press(program, wizard, WizardButton::Next);
    ASSERT_FALSE(program.findWindow("^Benchmark butterfly read - settings$", 10).empty());
    pause(500);
    EXPECT_TRUE(program.screenshot(wizard, shot("benchmark-last")));
    press(program, wizard, WizardButton::Next);  // Finish
    ASSERT_TRUE(program.windowGone(wizard)) << "Finish did not end the wizard";
    pause(700);
    EXPECT_TRUE(program.screenshot(main, shot("queued")));

    // Diagnostics, the second button: its settings page, then Cancel.
    program.click(main, 126, 27);
    wizard = program.findWindow("^Diagnostics - choose the operations$");
    ASSERT_FALSE(wizard.empty()) << "the diagnostics wizard did not open";
    pause(500);
    press(program, wizard, WizardButton::Next);
    ASSERT_FALSE(program.findWindow("^Diagnostic sequential read - settings$", 10).empty());
    pause(700);
    EXPECT_TRUE(program.screenshot(wizard, shot("diagnostic")));
    press(program, wizard, WizardButton::Cancel);
    EXPECT_TRUE(program.windowGone(wizard)) << "Cancel did not end the wizard";

    program.click(main, width - 42, 27);  // Exit
    EXPECT_EQ(program.wait(15), 0);
}
