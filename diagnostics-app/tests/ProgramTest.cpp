// The built QZM executable with its shipped definition, started in fresh HOME
// and XDG folders: it lists the loop devices the test attaches, opens its
// options from the Options button and ends from Exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "OwnCardRow.h"
#include "ProgramWindow.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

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
    LoopDevice card(cardImage);
    LoopDevice blank(image(scratch, "blank.img", 16));
    ASSERT_FALSE(card.node().empty() || blank.node().empty()) << "losetup failed";

    ProgramEnvironment environment;
    const std::string debugLog = scratch / "qzm-debug.log";
    ASSERT_TRUE(OwnCardRow::enableDebugLog(debugLog));
    ProgramWindow program(KX_QZM_EXECUTABLE);
    ASSERT_TRUE(program.started());
    int width = 0;
    int height = 0;
    const std::string main = program.mainWindow(width, height);
    ASSERT_FALSE(main.empty()) << "the main window did not appear\n" << program.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first rescan and paint
    // Select the card's row, so the information lines show it.
    ASSERT_TRUE(OwnCardRow::select(program.gui(), main, card.node(), debugLog)) << card.node() << " is not listed";
    EXPECT_TRUE(program.screenshot(main, std::string(KX_BUILD_DIR) + "/qzm-main-screenshot.png"));

    // Options is the first button of the bar.
    program.click(main, 42, 27);
    const std::string options = program.findWindow("^Options$");
    ASSERT_FALSE(options.empty()) << "the options dialog did not open";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(program.screenshot(options, std::string(KX_BUILD_DIR) + "/qzm-options-screenshot.png"));
    int optionsWidth = 0;
    int optionsHeight = 0;
    ASSERT_TRUE(program.size(options, optionsWidth, optionsHeight));
    // Cancel is the last button at the bottom right.
    program.click(options, optionsWidth - 66, optionsHeight - 26);
    EXPECT_TRUE(program.windowGone(options)) << "Cancel did not close the options";

    // Exit sits at the right end of the bar.
    program.click(main, width - 42, 27);
    EXPECT_EQ(program.wait(15), 0);
}

// A definition that lacks a value the main window needs ends the program with
// the fatal message and exit code 1, not with an abort.
TEST(ProgramTest, MissingDefinitionValueEndsWithTheFatalMessage) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    if (!ShellCommand::haveTool("xdotool")) GTEST_SKIP() << "xdotool is needed to answer the message";
    namespace fs = std::filesystem;
    ScratchFolder scratch;
    // The definition's sources beside links to the shared artwork, as in the repository.
    const fs::path source = fs::path(KX_SOURCE_DIR) / "apps";
    const fs::path oem = fs::path(scratch / "apps") / "QZM" / "oem";
    fs::create_directories(oem);
    fs::create_directory_symlink(source / "art", fs::path(scratch / "apps") / "art");
    fs::create_directory_symlink(source / "QZM" / "oem" / "art", oem / "art");
    std::string fragments;
    for (const auto& entry : fs::directory_iterator(source / "QZM" / "oem")) {
        if (entry.path().extension() == ".html") fs::create_symlink(entry.path(), oem / entry.path().filename());
        if (entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        std::ofstream out(oem / entry.path().filename());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("UI/Config/MainWindow/MinWindowWidth", 0) != 0) out << line << "\n";
        fragments += " " + ShellCommand::quote((oem / entry.path().filename()).string());
    }
    const fs::path program = fs::path(scratch / "program");
    fs::create_directories(program);
    ASSERT_EQ(ShellCommand::run(std::string(KX_KXOEM) + fragments + " " + ShellCommand::quote((program / "QZM.OEM").string()))
                  .exitCode,
              0);
    fs::copy(KX_QZM_EXECUTABLE, program / "QZM");
    fs::copy(fs::path(KX_QZM_EXECUTABLE).parent_path() / "lng", program / "lng", fs::copy_options::recursive);

    ProgramEnvironment environment;
    ProgramWindow run((program / "QZM").string());
    ASSERT_TRUE(run.started());
    const std::string message = run.findWindow("^Fatal Error$");
    ASSERT_FALSE(message.empty()) << "no fatal message shown";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.screenshot(message, std::string(KX_BUILD_DIR) + "/qzm-fatal-screenshot.png");
    run.key(message, "Return");  // its OK button has the focus
    EXPECT_EQ(run.wait(15), 1);
}

// The Report button opens the report dialog over the shipped definition and
// texts; its Close button ends it and the program goes on.
TEST(ProgramTest, ReportOpensAndCloses) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    if (!ShellCommand::haveTool("xdotool")) GTEST_SKIP() << "xdotool is needed to drive the program";
    ProgramEnvironment environment;
    ProgramWindow program(KX_QZM_EXECUTABLE);
    ASSERT_TRUE(program.started());
    int width = 0;
    int height = 0;
    const std::string main = program.mainWindow(width, height);
    ASSERT_FALSE(main.empty()) << "the main window did not appear\n" << program.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Report is the fifth button of the bar.
    program.click(main, 42 + 4 * 84, 27);
    const std::string report = program.findWindow("^Report$");
    ASSERT_FALSE(report.empty()) << "the report dialog did not open";
    int reportWidth = 0;
    int reportHeight = 0;
    ASSERT_TRUE(program.size(report, reportWidth, reportHeight));
    EXPECT_EQ(reportWidth, 800);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Close is the last button at the bottom right.
    program.click(report, reportWidth - 61, reportHeight - 30);
    EXPECT_TRUE(program.windowGone(report)) << "Close did not end the report dialog";
    program.click(main, width - 42, 27);  // Exit
    EXPECT_EQ(program.wait(15), 0);
}

// A logout's SIGTERM ends QZM as Exit does: exit code 0, with the window's
// placement saved in its settings.
TEST(ProgramTest, SigtermEndsNormallyAndSavesTheSettings) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    if (!ShellCommand::haveTool("xdotool")) GTEST_SKIP() << "xdotool is needed to find the window";
    ProgramEnvironment environment;
    ProgramWindow program(KX_QZM_EXECUTABLE);
    ASSERT_TRUE(program.started());
    int width = 0;
    int height = 0;
    ASSERT_FALSE(program.mainWindow(width, height).empty()) << "the main window did not appear\n" << program.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.wait(15), 0);
    const std::filesystem::path root = environment.registry().user();
    bool saved = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("QZMMain") != std::string::npos) saved = true;
    }
    EXPECT_TRUE(saved) << "no settings file holds the window's placement";
}
