// The built QZM executable opens its wizards from the main window's buttons:
// the benchmark wizard's list page and settings page, Finish queueing the
// three read passes; the diagnostics wizard's settings page and its Cancel;
// the benchmark wizard walked by keyboard alone (Tab, Shift+Tab, space),
// the focus mark read off the screenshots.
// Each page leaves a screenshot build/qzm-wizard-<page>-screenshot.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "OwnCardRow.h"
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

// Pixels of a button's area that differ between two screenshots of a wizard
// of the given size (ImageMagick's compare); -1 when compare failed. The focus
// mark changes over a hundred, nothing else on the button changes any.
int changedPixels(const std::string& before, const std::string& after, int width, int height, WizardButton button) {
    const std::string area = "112x34+" + std::to_string(width - static_cast<int>(button) - 56) + "+" +
                             std::to_string(height - 24 - 17);
    const ShellCommand::Result result =
        ShellCommand::run("compare -metric AE -extract " + area + " " + ShellCommand::quote(before) + " " +
                          ShellCommand::quote(after) + " null: 2>&1");
    if (result.exitCode != 0 && result.exitCode != 1) return -1;
    return std::atoi(result.output.c_str());
}

constexpr int kFocusMarkPixels = 60;

}  // namespace

// The program over a blank 16 MiB card on a loop device, its main window shown.
class WizardProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
        if (::geteuid() != 0 || !ShellCommand::haveTool("losetup"))
            GTEST_SKIP() << "attaching a loop device needs root and losetup";
        if (!ShellCommand::haveTool("xdotool") || !ShellCommand::haveTool("import"))
            GTEST_SKIP() << "xdotool and ImageMagick's import are needed to drive the program";
        card = std::make_unique<LoopDevice>(LoopDevice::blankImage(scratch / "card.img", 16 << 20));
        ASSERT_FALSE(card->node().empty()) << "losetup failed";
        environment = std::make_unique<ProgramEnvironment>();
        ASSERT_TRUE(OwnCardRow::enableDebugLog(debugLog));
        program = std::make_unique<ProgramWindow>(KX_QZM_EXECUTABLE);
        ASSERT_TRUE(program->started());
        main = program->mainWindow(width, height);
        ASSERT_FALSE(main.empty()) << "the main window did not appear\n" << program->log();
    }

    // Opens the benchmark wizard on the test's card; empty when it did not
    // open on it.
    std::string openBenchmarkWizard() {
        return OwnCardRow::openWizard(program->gui(), main, card->node(), OwnCardRow::kBenchmark,
                                      "^Benchmark - choose the operations$", debugLog);
    }

    // Exit, then the exit code.
    int exitProgram() {
        program->click(main, width - 42, 27);
        return program->wait(15);
    }

    ScratchFolder scratch;
    const std::string debugLog = scratch / "qzm-debug.log";
    std::unique_ptr<LoopDevice> card;
    std::unique_ptr<ProgramEnvironment> environment;
    std::unique_ptr<ProgramWindow> program;
    std::string main;
    int width = 0;
    int height = 0;
};

TEST_F(WizardProgramTest, BenchmarkAndDiagnosticsWizardsFromTheMainWindow) {
    ProgramWindow& program = *this->program;
    // Benchmark: the list page, then the first pass's settings.
    std::string wizard = openBenchmarkWizard();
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
    wizard = OwnCardRow::openWizard(program.gui(), main, card->node(), OwnCardRow::kDiagnostics,
                                    "^Diagnostics - choose the operations$", debugLog);
    ASSERT_FALSE(wizard.empty()) << "the diagnostics wizard did not open";
    pause(500);
    press(program, wizard, WizardButton::Next);
    ASSERT_FALSE(program.findWindow("^Diagnostic sequential read - settings$", 10).empty());
    pause(700);
    EXPECT_TRUE(program.screenshot(wizard, shot("diagnostic")));
    press(program, wizard, WizardButton::Cancel);
    EXPECT_TRUE(program.windowGone(wizard)) << "Cancel did not end the wizard";

    EXPECT_EQ(exitProgram(), 0);
}

// Tab runs through the list page's items to Next, whose focus mark shows;
// space on it goes on and the focus stays on Next; Shift+Tab reaches Back and
// space on it goes back; there Back is off, the focus is on the first item,
// and Shift+Tab goes round to Cancel, which Return presses.
TEST_F(WizardProgramTest, WizardButtonsByKeyboard) {
    ProgramWindow& program = *this->program;
    const std::string wizard = openBenchmarkWizard();
    ASSERT_FALSE(wizard.empty()) << "the benchmark wizard did not open";
    int wizardWidth = 0;
    int wizardHeight = 0;
    ASSERT_TRUE(program.size(wizard, wizardWidth, wizardHeight));
    const auto marked = [&](const std::string& before, const std::string& after, WizardButton button) {
        const int changed = changedPixels(before, after, wizardWidth, wizardHeight, button);
        EXPECT_GE(changed, 0) << "compare failed";
        return changed >= kFocusMarkPixels;
    };
    const auto look = [&](const std::string& name) {
        const std::string path = scratch / (name + ".png");
        pause(500);
        EXPECT_TRUE(program.screenshot(wizard, path));
        return path;
    };
    const auto key = [&](const std::string& keys) {
        EXPECT_TRUE(program.key(wizard, keys));
        pause(200);
    };

    pause(700);
    const std::string opened = look("opened");
    // The page starts at its first item: after the other five, Next.
    int presses = 0;
    std::string onNext;
    while (presses < 9) {
        key("Tab");
        ++presses;
        const std::string now = look("tab" + std::to_string(presses));
        if (marked(opened, now, WizardButton::Next)) {
            onNext = now;
            break;
        }
    }
    ASSERT_FALSE(onNext.empty()) << "Tab never reached Next";
    EXPECT_EQ(presses, 6) << "the list page has six items before Next";
    EXPECT_FALSE(marked(opened, onNext, WizardButton::Cancel));
    std::filesystem::copy_file(onNext, shot("focus"), std::filesystem::copy_options::overwrite_existing);

    key("space");
    ASSERT_FALSE(program.findWindow("^Benchmark sequential read - settings$", 10).empty())
        << "space on Next did not show the settings page";
    const std::string settings = look("settings");
    EXPECT_TRUE(marked(opened, settings, WizardButton::Next)) << "Next lost the focus it was pressed with";

    key("shift+Tab");
    const std::string onBack = look("back");
    EXPECT_TRUE(marked(settings, onBack, WizardButton::Back)) << "Shift+Tab from Next did not reach Back";
    EXPECT_FALSE(marked(opened, onBack, WizardButton::Next));
    key("space");
    ASSERT_FALSE(program.findWindow("^Benchmark - choose the operations$", 10).empty())
        << "space on Back did not go back to the list page";

    const std::string listAgain = look("list");
    key("shift+Tab");
    const std::string onCancel = look("cancel");
    EXPECT_TRUE(marked(listAgain, onCancel, WizardButton::Cancel)) << "Shift+Tab from the first item did not reach Cancel";
    key("Return");
    EXPECT_TRUE(program.windowGone(wizard)) << "Return on Cancel did not end the wizard";
    EXPECT_EQ(exitProgram(), 0);
}
