// A logout's SIGTERM while a window is open over a wizard or the report of the
// built QZM, under a window manager: the program ends with exit code 0 and its
// settings saved, whichever window is open (the print dialog too, which the
// toolkit runs in a loop of its own), and within seconds during a full format
// of a slow card; a Cancel there leaves the window answering. During a backup
// of a card whose reads wait, the window goes at once and the program ends
// once the read under way has returned.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "OwnCardRow.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/PartitionedLoopDevice.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/SlowImage.h"
#include "testsupport/UnreadableLoopDevice.h"

namespace {

void pause(int milliseconds) { GuiProgram::pause(milliseconds); }

// Whether a settings file below `root` holds the main window's placement.
bool settingsSaved(const std::filesystem::path& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("QZMMain") != std::string::npos) return true;
    }
    return false;
}

constexpr int kWizardNext = 186;  // from the wizard's right edge

struct Case {
    const char* name;
    // Opens the window over the Repair wizard; its title pattern.
    std::function<std::string(GuiProgram&, const std::string& wizard)> open;
};

const Case kCases[] = {
    {"OverwriteQuestion",
     [](GuiProgram& program, const std::string& wizard) {
         program.click(wizard, 156, 92);  // ticking the wipe asks first
         return std::string("^The device will be overwritten$");
     }},
    {"FileDialog",
     [](GuiProgram& program, const std::string& wizard) {
         const GuiProgram::Geometry box = program.geometry(wizard);
         program.click(wizard, box.width - kWizardNext, box.height - 24);  // Next: the backup's settings
         if (program.waitForWindow("^Backup - settings$", 10000).empty()) return std::string("(no backup page)");
         pause(700);
         program.click(wizard, 526, 59);  // Browse
         return std::string("^Save the backup image as$");
     }},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The program under a window manager, with a card of its own.
class LogoutFixture : protected OwnCardRow::Program {
protected:
    // Skips or fails the test when it cannot start.
    void startOnOwnCard() {
        if (!GuiProgram::available() || !GuiProgram::haveWindowManager())
            GTEST_SKIP() << "no display, or Xvfb, xdotool, import, openbox or xprop missing";
        if (!LoopDevice::available()) GTEST_SKIP() << "attaching a loop device needs root and losetup";
        card = std::make_unique<LoopDevice>(LoopDevice::blankImage(scratch / "card.img", 16 << 20));
        ASSERT_TRUE(card->ok()) << "losetup failed";
        ASSERT_TRUE(OwnCardRow::enableDebugLog(debugLog));
        ASSERT_TRUE(program.startWithWindowManager());
        main = program.waitForWindow("^QZM - memory card diagnostics$");
        ASSERT_FALSE(main.empty()) << "the main window did not appear\n" << program.log();
        pause(1000);
    }
    static bool started() { return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure(); }
    // Opens the wizard of the bar button at `buttonX` on the card.
    std::string openWizard(int buttonX, const std::string& title) {
        const std::string wizard = OwnCardRow::openWizard(program, main, card->node(), buttonX, title, debugLog);
        EXPECT_FALSE(wizard.empty()) << title << " did not open on " << card->node() << "\n" << program.log();
        if (!wizard.empty()) pause(700);
        return wizard;
    }
    // SIGTERM, then exit code 0 and the settings saved.
    void logout() {
        ASSERT_TRUE(program.terminate());
        EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
        EXPECT_TRUE(settingsSaved(environment.registry().user())) << "no settings file holds the window's placement";
    }
    // Types `path` into the file chooser titled `title` (a pattern) and takes
    // it; false when the chooser did not open or did not go.
    bool choose(const std::string& title, const std::string& path) {
        return program.chooseOrDismiss(title, path, 10000);
    }
    // Saves the report through its dialog as `path`; the file's text, empty
    // when it was not saved.
    std::string saveReport(const std::string& path) {
        program.click(main, 42 + 84 * 4, 27);  // Report
        const std::string report = program.waitForWindow("^Report$", 10000);
        if (report.empty()) return {};
        pause(1000);
        const GuiProgram::Geometry box = program.geometry(report);
        program.click(report, box.width - 265, box.height - 30);  // Save
        choose("^Save the report as$", path);
        pause(300);
        program.click(report, box.width - 61, box.height - 30);  // Close
        program.waitForWindowIdGone(report);
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

// Whether a process holds `node` open (among its open files in /proc).
bool heldOpen(const std::string& node) {
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (std::filesystem::read_symlink(fd.path(), linkError) == node) return true;
        }
    }
    return false;
}

class LogoutProgramTest : public ::testing::TestWithParam<Case>, public LogoutFixture {};
class LogoutBackupProgramTest : public ::testing::Test, public LogoutFixture {};
class LogoutPrintProgramTest : public ::testing::Test, public LogoutFixture {};
// The percentage a report's first running row shows ("State: 12%, ..."); -1
// when none.
int runningPercent(const std::string& report) {
    for (size_t at = report.find("State: "); at != std::string::npos; at = report.find("State: ", at + 1)) {
        size_t end = at + 7;
        while (end < report.size() && std::isdigit(static_cast<unsigned char>(report[end]))) ++end;
        if (end > at + 7 && end < report.size() && report[end] == '%') return std::stoi(report.substr(at + 7, end - at - 7));
    }
    return -1;
}

// A full (not quick) NTFS format of a slow card's volume, started in the
// program under a window manager.
class LogoutFormatProgramTest : public ::testing::Test, public LogoutFixture {
protected:
    // The card takes the rest at full speed before it goes; an open of its
    // node then waits for the stopped maker's last writes.
    void TearDown() override {
        if (!served) return;
        served->goFast();
        const int fd = slowCard ? ::open(slowCard->partition(1).c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd >= 0) ::close(fd);
    }

    // Serves a slow card, starts the program, queues a full NTFS format of
    // the card's volume and starts it; skips or fails the test when that
    // cannot be done. `shown`: the percentage the row showed once it showed
    // any.
    void startFullFormatOfASlowCard() {
#ifndef SLOW_IMAGE_FS
        GTEST_SKIP() << "built without the slow_image_fs helper";
#else
        if (!GuiProgram::available() || !GuiProgram::haveWindowManager())
            GTEST_SKIP() << "no display, or Xvfb, xdotool, import, openbox or xprop missing";
        if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "needs root, losetup, sfdisk and partx";
        if (!ShellCommand::haveTool("mkfs.ntfs")) GTEST_SKIP() << "ntfs-3g is not installed";
        if (!ShellCommand::haveTool("mkfs.fat")) GTEST_SKIP() << "dosfstools is not installed";
        // 2.5 MiB/s: the card takes about 38 s for its whole volume.
        served = std::make_unique<SlowImage>(SLOW_IMAGE_FS, LoopDevice::blankImage(scratch / "slow.img", 96u << 20),
                                             400000);
        if (served->path().empty()) GTEST_SKIP() << "no FUSE mount here";
        slowCard = std::make_unique<PartitionedLoopDevice>(served->path(), "label: dos\nstart=2048, type=7\n", 1);
        EXPECT_TRUE(slowCard->ok()) << "no partitioned loop device";
        if (!slowCard->ok()) return;
        const std::string volume = slowCard->partition(1);
        // The volume holds a FAT, as a card in use does.
        EXPECT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.fat " + ShellCommand::quote(volume) +
                                    " >/dev/null && sync " + ShellCommand::quote(volume))
                      .exitCode,
                  0);

        EXPECT_TRUE(OwnCardRow::enableDebugLog(debugLog));
        EXPECT_TRUE(program.startWithWindowManager());
        main = program.waitForWindow("^QZM - memory card diagnostics$");
        EXPECT_FALSE(main.empty()) << "the main window did not appear\n" << program.log();
        if (main.empty()) return;
        pause(1000);
        std::string wizard;
        for (int attempt = 0; attempt < 5 && wizard.empty(); ++attempt) {
            if (!OwnCardRow::select(program, main, volume, debugLog, "volume")) continue;
            program.click(main, OwnCardRow::kRepair, 27);
            wizard = program.waitForWindow("^Repair - choose the operations$", 10000);
            if (wizard.empty() || OwnCardRow::lastWizardDevice(debugLog) == volume) continue;
            const GuiProgram::Geometry box = program.geometry(wizard);
            program.click(wizard, box.width - 64, box.height - 24);  // another card's: Cancel
            program.waitForWindowIdGone(wizard);
            wizard.clear();
        }
        EXPECT_FALSE(wizard.empty()) << "the repair wizard did not open on " << volume << "\n" << program.log();
        if (wizard.empty()) return;
        pause(700);
        program.click(wizard, 156, 61);   // Backup: not wanted
        program.click(wizard, 156, 123);  // Format: the question first
        const std::string question = program.waitForWindow("^The device will be overwritten$", 10000);
        EXPECT_FALSE(question.empty()) << "ticking the format did not ask";
        if (question.empty()) return;
        pause(500);
        const GuiProgram::Geometry questionBox = program.geometry(question);
        program.click(question, questionBox.width / 2 - 50, questionBox.height - 24);  // Yes
        program.waitForWindowIdGone(question);
        GuiProgram::Geometry box = program.geometry(wizard);
        program.click(wizard, box.width - kWizardNext, box.height - 24);
        EXPECT_FALSE(program.waitForWindow("^Format - settings$", 10000).empty());
        pause(700);
        program.click(wizard, 531, 61);  // File system: NTFS, the entry after FAT
        pause(700);
        program.key(wizard, "Down");
        pause(200);
        program.key(wizard, "Return");
        pause(500);
        program.click(wizard, 489, 98);  // Quick format: off
        pause(500);
        EXPECT_TRUE(
            program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-logout-format-settings-screenshot.png", wizard));
        box = program.geometry(wizard);
        program.click(wizard, box.width - kWizardNext, box.height - 24);  // Finish
        EXPECT_TRUE(program.waitForWindowIdGone(wizard)) << "Finish did not end the wizard";
        pause(500);
        const std::string queued = saveReport(scratch / "queued.html");
        EXPECT_NE(queued.find("file system: NTFS<"), std::string::npos) << "not a full NTFS format\n" << queued;
        EXPECT_NE(queued.find("Path: " + volume + "<"), std::string::npos) << queued;
        if (HasFailure()) return;

        const GuiProgram::Geometry mainBox = program.geometry(main);
        program.click(main, mainBox.width - 101, mainBox.height - 63);  // Start
        const auto started = std::chrono::steady_clock::now();
        // The row follows what the card takes, a few percent a second.
        for (int attempt = 0; attempt < 6 && shown <= 0; ++attempt) {
            pause(1000);
            shown = runningPercent(saveReport(scratch / ("running-" + std::to_string(attempt) + ".html")));
        }
        // At most what the card can have taken by then (the volume's 95 MiB
        // at 2.5 MiB/s), however long the report took to come.
        cardPercentBound =
            100.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() / 38.0;
#endif
    }

    std::unique_ptr<SlowImage> served;
    std::unique_ptr<PartitionedLoopDevice> slowCard;
    int shown = -1;
    double cardPercentBound = 0;
};



}  // namespace

TEST_P(LogoutProgramTest, SigtermOverAWizardEndsNormallyAndSavesTheSettings) {
    startOnOwnCard();
    if (!started()) return;
    const std::string wizard = openWizard(OwnCardRow::kRepair, "^Repair - choose the operations$");
    ASSERT_FALSE(wizard.empty());
    const std::string title = GetParam().open(program, wizard);
    const std::string open = program.waitForWindow(title, 10000);
    ASSERT_FALSE(open.empty()) << title << " did not open\n" << program.log();
    pause(700);
    logout();
}

// The print dialog over the report of three checks queued on the card.
TEST_F(LogoutPrintProgramTest, SigtermOverThePrintDialogEndsNormallyAndSavesTheSettings) {
    startOnOwnCard();
    if (!started()) return;
    const std::string wizard = openWizard(OwnCardRow::kDiagnostics, "^Diagnostics - choose the operations$");
    ASSERT_FALSE(wizard.empty());
    // Its three read checks ticked from the start: their pages, then Finish.
    for (int page = 0; page < 4; ++page) {
        const GuiProgram::Geometry box = program.geometry(wizard);
        program.click(wizard, box.width - kWizardNext, box.height - 24);
        pause(700);
    }
    ASSERT_TRUE(program.waitForWindowIdGone(wizard)) << "Finish did not end the wizard";
    program.click(main, 42 + 84 * 4, 27);  // Report
    const std::string report = program.waitForWindow("^Report$", 10000);
    ASSERT_FALSE(report.empty()) << "the report dialog did not open";
    pause(1000);
    const GuiProgram::Geometry box = program.geometry(report);
    program.click(report, box.width - 163, box.height - 30);  // Print
    const std::string print = program.waitForWindow("^Print$", 15000);
    ASSERT_FALSE(print.empty()) << "the print dialog did not open\n" << program.log();
    pause(1000);
    EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-logout-print-screenshot.png"));
    logout();
}

INSTANTIATE_TEST_SUITE_P(OverTheRepairWizard, LogoutProgramTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A logout during a full NTFS format of a slow card: the row shows the
// format's progress while it runs, and the logout stops the maker: the program
// ends within seconds, not once the card has taken all the system cached for
// it, and with its settings saved.
TEST_F(LogoutFormatProgramTest, SigtermDuringAFullFormatOfASlowCardEndsWithinSeconds) {
    startFullFormatOfASlowCard();
    if (IsSkipped() || HasFailure()) return;
    EXPECT_GT(shown, 0) << "the row showed no progress";
    EXPECT_LT(shown, std::max(90.0, cardPercentBound + 10)) << "the row showed the maker's count, not the card's";
    EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-logout-format-screenshot.png"));

    const auto loggedOut = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.terminate());
    EXPECT_EQ(program.waitForExit(30000), 0) << program.log();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - loggedOut).count();
    EXPECT_LT(took, 10.0) << "the program waited for the card";
    EXPECT_TRUE(settingsSaved(environment.registry().user())) << "no settings file holds the window's placement";
}

// Cancel during a full NTFS format of a slow card: the window answers again
// within seconds while the card still takes what the stopped maker left
// cached, and the row says so (or already what the volume holds); once the
// card has taken it, the row and the report say what the volume holds, as
// blkid finds it: its FAT overwritten by the zeroing, or the new NTFS.
TEST_F(LogoutFormatProgramTest, CancelDuringAFullFormatOfASlowCardLeavesTheWindowAnswering) {
    startFullFormatOfASlowCard();
    if (IsSkipped() || HasFailure()) return;
    EXPECT_GT(shown, 0) << "the row showed no progress";
    const GuiProgram::Geometry box = program.geometry(main);
    const auto cancelled = std::chrono::steady_clock::now();
    program.click(main, box.width - 38, box.height - 63);  // Cancel
    pause(3000);
    const std::string report = saveReport(scratch / "cancelled.html");
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - cancelled).count();
    const std::string writing = "<b>Format</b><br>\nState: Cancelled: the card is still taking the writes already made";
    const bool stillWriting = report.find(writing) != std::string::npos;
    // A report saved while the card still takes the writes came without
    // waiting for it, however slowly the machine made it.
    EXPECT_TRUE(stillWriting || took < 15.0) << "the window waited for the card";
    if (stillWriting) {
        EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-cancel-format-writing-screenshot.png"));
    }

    served->goFast();
    std::string ended;
    for (int attempt = 0; attempt < 30; ++attempt) {
        ended = saveReport(scratch / ("ended-" + std::to_string(attempt) + ".html"));
        if (ended.find("<b>Format</b><br>\nState: Cancelled") != std::string::npos && ended.find(writing) == std::string::npos)
            break;
        pause(1000);
    }
    // blkid's open of the volume waits for the writes left cached.
    const std::string type = ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" blkid -p -o value -s TYPE " +
                                               ShellCommand::quote(slowCard->partition(1)))
                                 .output;
    const std::string told = "<b>Format</b><br>\nState: " +
                             std::string(type.empty() ? "Cancelled, but the writes already made reached the card: "
                                                        "the FAT file system the volume held before is no longer "
                                                        "there, and its beginning is overwritten"
                                                      : "Cancelled, but the writes already made reached the card: the "
                                                        "volume now holds a new NTFS file system");
    EXPECT_TRUE(type.empty() || type == "ntfs\n") << type;
    EXPECT_NE(ended.find(told), std::string::npos) << "blkid: " << type << ended;
    // Right after the cancel, the row told the wait for the card or already
    // what it holds, never anything else.
    EXPECT_TRUE(stillWriting || report.find(told) != std::string::npos) << "blkid: " << type << report;
    pause(500);
    EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-cancel-format-screenshot.png"));
    program.click(main, box.width - 42, 27);  // Exit
    EXPECT_EQ(program.waitForExit(15000), 0) << program.log();
}

// A logout during a backup of a card whose first 64 KiB answer each read only
// after 6 s, and then with an error (a failing card in a reader): the window
// goes at once, before the read under way returns; the program ends once it
// has (long before the search of the area could have read it all) with its
// settings saved, no image carries the name chosen, and the program leaves
// nothing holding the card: its loop device and the mount that serves it go
// with the test's card.
TEST_F(LogoutBackupProgramTest, SigtermDuringABackupOfAHangingCardEndsWithoutAnImageUnderItsName) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without the unreadable_image_fs helper";
#else
    if (!GuiProgram::available() || !GuiProgram::haveWindowManager())
        GTEST_SKIP() << "no display, or Xvfb, xdotool, import, openbox or xprop missing";
    constexpr double kReadWait = 6.0;
    auto hanging = std::make_unique<UnreadableLoopDevice>(
        UNREADABLE_IMAGE_FS, LoopDevice::blankImage(scratch / "hanging.img", 16 << 20), 0, 64 * 1024, EIO,
        static_cast<long>(kReadWait * 1000));
    if (hanging->node().empty()) GTEST_SKIP() << hanging->skipReason();
    const std::string node = hanging->node();
    const std::string served = hanging->servedPath();
    ASSERT_TRUE(OwnCardRow::enableDebugLog(debugLog));
    ASSERT_TRUE(program.startWithWindowManager());
    main = program.waitForWindow("^QZM - memory card diagnostics$");
    ASSERT_FALSE(main.empty()) << "the main window did not appear\n" << program.log();
    pause(1000);
    const std::string wizard = OwnCardRow::openWizard(program, main, node, OwnCardRow::kRepair,
                                                      "^Repair - choose the operations$", debugLog);
    ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open on " << node << "\n" << program.log();
    pause(700);
    GuiProgram::Geometry box = program.geometry(wizard);
    program.click(wizard, box.width - kWizardNext, box.height - 24);  // Next: the backup's settings
    ASSERT_FALSE(program.waitForWindow("^Backup - settings$", 10000).empty());
    pause(700);
    program.click(wizard, 526, 59);  // Browse
    const std::string image = scratch / "backup.img";
    ASSERT_TRUE(choose("^Save the backup image as$", image));
    pause(500);
    box = program.geometry(wizard);
    program.click(wizard, box.width - kWizardNext, box.height - 24);  // Finish
    ASSERT_TRUE(program.waitForWindowIdGone(wizard)) << "Finish did not end the wizard";
    pause(500);
    const std::string queued = saveReport(scratch / "queued.html");
    ASSERT_NE(queued.find("Path: " + node + "<"), std::string::npos) << queued;
    ASSERT_NE(queued.find("Image file: " + image + "<"), std::string::npos) << queued;

    const GuiProgram::Geometry mainBox = program.geometry(main);
    // The backup reads the card: its image is open under the temporary name.
    // (Start is pressed again where the window did not take the click: once
    // the run is going, Start does nothing.)
    const std::string writing = image + ".qzm-part";
    for (int waited = 0; waited < 40000 && !std::filesystem::exists(writing); waited += 100) {
        if (waited % 20000 == 0) program.click(main, mainBox.width - 101, mainBox.height - 63);  // Start
        pause(100);
    }
    if (!std::filesystem::exists(writing)) {
        const std::string log = ScratchFolder::read(debugLog);
        FAIL() << "the backup did not start; the program's log ends:\n" << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }
    pause(1000);  // early in the first read's wait
    EXPECT_TRUE(program.screenshot(std::string(KX_BUILD_DIR) + "/qzm-logout-hanging-backup-screenshot.png"));

    const auto loggedOut = std::chrono::steady_clock::now();
    const auto since = [&loggedOut] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - loggedOut).count();
    };
    ASSERT_TRUE(program.terminate());
    EXPECT_TRUE(program.waitForWindowGone("^QZM - memory card diagnostics$", 60000)) << "the main window stayed";
    const double windowGone = since();
    // The backup stops (its image renamed) only once the read under way returns.
    EXPECT_TRUE(std::filesystem::exists(writing)) << "the window waited for the read under way";
    EXPECT_EQ(program.waitForExit(90000), 0) << program.log();
    const double ended = since();
    // The area's search asks more than six of its reads.
    EXPECT_LT(windowGone, kReadWait + 5) << "the window waited for more than the read under way";
    EXPECT_LT(ended, kReadWait * 6) << "the program waited for the card";
    EXPECT_TRUE(settingsSaved(environment.registry().user())) << "no settings file holds the window's placement";
    EXPECT_FALSE(std::filesystem::exists(image)) << "an image that is not whole carries the name chosen";
    EXPECT_FALSE(std::filesystem::exists(writing)) << "the image was left under its temporary name";
    std::cout << "The window went after " << windowGone << " s, the program ended after " << ended
              << " s; a partial image is " << (std::filesystem::exists(scratch / "backup.partial.img") ? "" : "not ")
              << "kept\n";

    // Others may still read the card (a probe of the system's device manager,
    // each read waiting): the card goes once they are done.
    for (int waited = 0; waited < 60000 && heldOpen(node); waited += 200) pause(200);
    hanging.reset();
    std::string backing;
    std::ifstream("/sys/block/" + node.substr(5) + "/loop/backing_file") >> backing;
    EXPECT_NE(backing, served) << node << " is still attached";
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string table((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
    const std::string folder = std::filesystem::path(served).parent_path().string();
    EXPECT_EQ(table.find(" " + folder + " "), std::string::npos) << folder << " is still mounted";
#endif
}
