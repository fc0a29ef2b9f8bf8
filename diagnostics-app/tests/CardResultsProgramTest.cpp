// The built card program driven as a user drives it, on loop-device cards: a
// backup into a folder too small for it fails and the wipe queued after it on
// its card never runs, also when a later Start runs a check on another card;
// finished rows and a saved report keep their card after it is detached, and a
// card attached later at the same path takes nothing of them over; a wipe
// queued on a card never runs on another card of the same size put in its
// place, or on another volume that a card partitioned again put at its
// volume's node, or on a whole-card volume once the card holds a table; a failed backup leaves the image it was to replace as it was; a
// failed read's row shows all of its words at the size of a first start; the
// file choosers ask a typed path while their settings folder lies on a card
// worked on; a backup folder bound from the card after Finish gets nothing; a
// format queued after a restore that put a table on its bare card never runs.
//
// Other tests attach loop devices of their own at the same time: the program
// lists them too. A card's row is found in the list the program's debug log
// names, every wizard is checked to be on that card before anything is
// queued, and every queued operation in a saved report before Start.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MediumCut.h"
#include "OwnCardRow.h"
#include "testsupport/GuiProgram.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/PartitionedLoopDevice.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/TmpfsMount.h"
#include "testsupport/UnreadableImage.h"
#include "testsupport/UnreadableLoopDevice.h"
#include "testsupport/UserMounts.h"

namespace fs = std::filesystem;

namespace {

void pause(int milliseconds) { GuiProgram::pause(milliseconds); }

std::string shot(const std::string& name) { return std::string(KX_BUILD_DIR) + "/qzm-" + name + "-screenshot.png"; }

std::string image(const ScratchFolder& folder, const std::string& name, size_t megabytes) {
    const std::string path = folder / name;
    std::ofstream(path, std::ios::binary).seekp(static_cast<std::streamoff>(megabytes << 20) - 1).put('\0');
    return path;
}

// The bytes of a mounted card's device, its writes synced first.
std::string volumeSum(const PrivateVolume& card) {
    ShellCommand::run("sync -f " + ShellCommand::quote(card.path()));
    return ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M");
}

// What a mounted card holds, by name.
std::set<std::string> namesOn(const PrivateVolume& card) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(card.path())) found.insert(entry.path().string());
    return found;
}

// The card holds the names `held` and the bytes whose MD5 is `before`.
void expectAsBefore(const PrivateVolume& card, const std::set<std::string>& held, const std::string& before) {
    EXPECT_EQ(namesOn(card), held) << "files were made on the card";
    EXPECT_EQ(volumeSum(card), before) << "the card was written";
}

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

// The main window's buttons: the bar's (centres 84 pixels apart) and Start
// at the bottom right.
enum class Bar { Diagnostics = 1, Repair = 3, Report = 4, Rescan = 5 };
// The wizard's buttons, from its bottom right corner.
enum class WizardButton { Next = 186, Cancel = 64 };

constexpr int kWindowWidth = 1270;
constexpr int kWindowHeight = 1000;

class CardResultsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GuiProgram::available())
            GTEST_SKIP() << "no display, or Xvfb, xdotool or import missing: run the GUI tests under xvfb-run";
        if (!LoopDevice::available()) GTEST_SKIP() << "attaching loop devices needs root and losetup";
        if (!ShellCommand::haveTool("mkfs.vfat") || !ShellCommand::haveTool("md5sum"))
            GTEST_SKIP() << "mkfs.vfat and md5sum are needed";
    }

    // Starts the program with its debug log on and makes its main window as
    // large as the screen.
    // `windowManager`: under openbox, as on a desktop.
    bool start(bool windowManager = false) {
        if (!OwnCardRow::enableDebugLog(debugLog)) return false;
        program = std::make_unique<GuiProgram>(KX_QZM_EXECUTABLE, environment.folder() / "qzm.log");
        if (!(windowManager ? program->startWithWindowManager() : program->start())) return false;
        main = program->waitForWindow("^QZM - memory card diagnostics$");
        if (main.empty()) return false;
        pause(1500);
        firstStart = program->geometry(main);
        ShellCommand::run("DISPLAY=" + program->display() + " xdotool windowmove " + main + " 0 0 windowsize " + main +
                          " " + std::to_string(kWindowWidth) + " " + std::to_string(kWindowHeight));
        pause(800);
        return true;
    }

    void press(Bar button) { program->click(main, 42 + 84 * static_cast<int>(button), 27); }
    // Next on `wizard` until its page `title` shows (a click the wizard did not
    // take yet is made again); false when it never does.
    bool next(const std::string& wizard, const std::string& title) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            press(wizard, WizardButton::Next);
            if (!program->waitForWindow(title, 10000).empty()) return true;
        }
        return false;
    }
    // Finish (Next on the last page) until the wizard has gone.
    bool finish(const std::string& wizard) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            press(wizard, WizardButton::Next);
            if (program->waitForWindowIdGone(wizard)) return true;
        }
        return false;
    }
    void pressStart() {
        const GuiProgram::Geometry box = program->geometry(main);
        program->click(main, box.width - 101, box.height - 63);
    }
    void press(const std::string& wizard, WizardButton button) {
        const GuiProgram::Geometry box = program->geometry(wizard);
        program->click(wizard, box.width - static_cast<int>(button), box.height - 24);
    }

    // Opens the repair wizard of the selected card; its window, empty when it
    // does not open.
    std::string openRepairWizard() { return openWizard(OwnCardRow::kRepair, "^Repair - choose the operations$"); }

    // The wizard of the bar button at `buttonX`, titled `title`, once it opened
    // on the card selected last (selected again where a click was lost or the
    // rows moved as other cards came and went); empty when it never did.
    std::string openWizard(int buttonX, const std::string& title) {
        const std::string wizard =
            OwnCardRow::openWizard(*program, main, m_selected, buttonX, title, debugLog, m_selectedKind);
        if (!wizard.empty()) pause(700);
        return wizard;
    }

    // Opens the repair wizard of the selected card, goes on to the backup's
    // settings (the backup is ticked from the start) and presses Browse; the
    // wizard's window, empty when it or the settings page does not open.
    std::string browseForBackupImage() {
        const std::string wizard = openRepairWizard();
        if (wizard.empty()) return wizard;
        if (!next(wizard, "^Backup - settings$")) return std::string();
        pause(700);
        program->click(wizard, 526, 59);  // Browse
        return wizard;
    }

    // Waits for the question titled `title` and answers Yes; false when it
    // does not come or does not go.
    bool answerYes(const std::string& title) {
        const std::string question = program->waitForWindow(title, 10000);
        if (question.empty()) return false;
        pause(500);
        const GuiProgram::Geometry box = program->geometry(question);
        program->click(question, box.width / 2 - 50, box.height - 24);  // Yes
        return program->waitForWindowIdGone(question);
    }

    // Selects the row of the disk `node` (of the volume, with `kind`
    // "volume"); false when it is not listed.
    bool selectDisk(const std::string& node, const std::string& kind = "disk") {
        m_selected = node;
        m_selectedKind = kind;
        return OwnCardRow::select(*program, main, node, debugLog, kind);
    }

    // Queues a wipe alone on the selected card or volume through the repair
    // wizard; `queued`: the report saved then.
    void queueWipeOfSelectedCard(const ScratchFolder& scratch, std::string& queued) {
        const std::string wizard = openRepairWizard();
        ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open";
        program->click(wizard, 156, 61);  // Backup: not wanted
        program->click(wizard, 156, 92);  // Wipe: the question first
        ASSERT_TRUE(answerYes("^The device will be overwritten$")) << "ticking the wipe did not ask";
        ASSERT_TRUE(next(wizard, "^Wipe - settings$"));
        pause(500);
        ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
        queued = saveReport(scratch / "queued.html");
    }

    // Starts the run: the queued wipe is left Not run as on another volume,
    // and the card `node` still holds the bytes whose MD5 is `before`.
    void expectWipeNotRunOnAnotherVolume(const std::string& node, const std::string& before) {
        pressStart();
        const std::string after =
            reportOnceEnded([](const std::string& text) { return text.find("Not run") != std::string::npos; });
        EXPECT_NE(after.find("<b>Wipe</b><br>\nState: Not run: this volume is no longer the one it was queued for"),
                  std::string::npos)
            << after;
        EXPECT_EQ(after.find("State: Done"), std::string::npos) << after;
        EXPECT_EQ(ShellCommand::md5sumOf(node, "iflag=direct bs=1M"), before) << "the card was written";
    }

    // Rescan, until the list it made is named in the debug log.
    void rescan() { OwnCardRow::rescan(*program, main, debugLog); }

    // Types `path` into the open file chooser with that title and takes it.
    bool choose(const std::string& title, const std::string& path) {
        return program->chooseOrDismiss(title, path, 10000);
    }

    // The Diagnostics wizard on the selected disk with its three read checks.
    void queueReadChecks() {
        const std::string wizard = openWizard(OwnCardRow::kDiagnostics, "^Diagnostics - choose the operations$");
        ASSERT_FALSE(wizard.empty()) << "the diagnostics wizard did not open on " << m_selected;
        pause(700);
        for (const char* page : {"^Diagnostic sequential read - settings$", "^Diagnostic random read - settings$",
                                 "^Diagnostic butterfly read - settings$"}) {
            ASSERT_TRUE(next(wizard, page)) << page;
            pause(500);
        }
        ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
        pause(500);
    }

    // Saves the report through its dialog as `path`; the file's text.
    std::string saveReport(const std::string& path) {
        press(Bar::Report);
        const std::string report = program->waitForWindow("^Report$", 10000);
        if (report.empty()) return "(the report dialog did not open)";
        pause(1000);
        const GuiProgram::Geometry box = program->geometry(report);
        program->click(report, box.width - 265, box.height - 30);  // Save
        const bool chosen = choose("^Save the report as$", path);
        pause(300);
        program->click(report, box.width - 61, box.height - 30);  // Close
        program->waitForWindowIdGone(report);
        pause(300);
        return chosen ? ScratchFolder::read(path) : "(the report was not saved)";
    }

    // Reports saved one after another until one shows the run's end.
    std::string reportOnceEnded(const std::function<bool(const std::string&)>& ended, int attempts = 20) {
        std::string text;
        for (int i = 0; i < attempts; ++i) {
            text = saveReport(environment.folder() / ("report-" + std::to_string(++m_reports) + ".html"));
            if (ended(text)) break;
            pause(1000);
        }
        return text;
    }

    bool exitProgram() {
        program->click(main, program->geometry(main).width - 42, 27);
        return program->waitForExit(15000) == 0;
    }

    ProgramEnvironment environment;
    const std::string debugLog = environment.folder() / "qzm-debug.log";
    std::unique_ptr<GuiProgram> program;
    std::string main;
    GuiProgram::Geometry firstStart;  // the main window as the program opened it

private:
    int m_reports = 0;
    std::string m_selected;  // the node of the row selected last
    std::string m_selectedKind;  // its kind: "disk" or "volume"
};

}  // namespace

TEST_F(CardResultsProgramTest, AFailedBackupLeavesTheCardUnwrittenAlsoAfterALaterStart) {
    TmpfsMount full(1 << 20);
    if (!full.isMounted()) GTEST_SKIP() << "a small tmpfs could not be mounted";
    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 16);
    ASSERT_EQ(ShellCommand::run("mkfs.vfat -n QZMCARD " + ShellCommand::quote(cardImage) + " >/dev/null 2>&1").exitCode,
              0);
    LoopDevice card(cardImage);
    ASSERT_TRUE(card.ok()) << "losetup failed";
    const std::string original = ShellCommand::md5sumOf(card.node());
    ASSERT_FALSE(original.empty());

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    // Repair: the backup (ticked from the start) and the wipe after it.
    const std::string wizard = openRepairWizard();
    ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open";
    program->click(wizard, 156, 92);  // Wipe: the question first
    ASSERT_TRUE(answerYes("^The device will be overwritten$")) << "ticking the wipe did not ask";
    ASSERT_TRUE(next(wizard, "^Backup - settings$"));
    pause(700);
    program->click(wizard, 526, 59);  // Browse
    const std::string backup = full.path() + "/card-backup.img";
    ASSERT_TRUE(choose("^Save the backup image as$", backup));
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("failed-backup-wizard"), wizard));
    ASSERT_TRUE(next(wizard, "^Wipe - settings$"));
    pause(500);
    ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";

    // Both rows are on this card, before anything runs.
    const std::string queued = saveReport(scratch / "queued.html");
    ASSERT_EQ(count(queued, "Path: " + card.node() + "<"), 2u) << queued;
    ASSERT_EQ(count(queued, "State: Waiting to start"), 2u) << queued;

    pressStart();
    const std::string failed =
        reportOnceEnded([](const std::string& text) { return text.find("Not run") != std::string::npos; });
    EXPECT_NE(failed.find("<b>Backup</b><br>\nState: Failed: "), std::string::npos) << failed;
    EXPECT_EQ(failed.find("Failed: res"), std::string::npos) << failed;
    EXPECT_NE(failed.find("<b>Wipe</b><br>\nState: Not run: the Backup before it on this card failed"),
              std::string::npos)
        << failed;
    EXPECT_EQ(ShellCommand::md5sumOf(card.node()), original);
    // What was written of the image is marked incomplete, in the row too.
    const std::string partial = full.path() + "/card-backup.partial.img";
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_TRUE(fs::exists(partial));
    EXPECT_NE(failed.find("Image file: " + partial), std::string::npos) << failed;

    // A second card attached now, and a read-only check on it started alone.
    LoopDevice second(image(scratch, "second.img", 8));
    ASSERT_TRUE(second.ok()) << "losetup failed";
    ASSERT_TRUE(selectDisk(second.node())) << second.node() << " is not listed";
    queueReadChecks();
    if (HasFatalFailure()) return;
    const std::string checks = saveReport(scratch / "checks.html");
    ASSERT_EQ(count(checks, "Path: " + second.node() + "<"), 3u) << checks;
    ASSERT_EQ(count(checks, "State: Waiting to start"), 3u) << checks;
    pressStart();
    const std::string after =
        reportOnceEnded([](const std::string& text) { return count(text, "State: Done: ") == 3; });
    EXPECT_EQ(count(after, "State: Done: "), 3u) << after;
    EXPECT_NE(after.find("<b>Wipe</b><br>\nState: Not run: the Backup before it on this card failed"),
              std::string::npos)
        << after;
    EXPECT_EQ(ShellCommand::md5sumOf(card.node()), original) << "the first card was written";
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("failed-backup"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}

TEST_F(CardResultsProgramTest, ResultsAndTheReportKeepTheirCardAfterItIsDetached) {
    ScratchFolder scratch;
    LoopDevice card(image(scratch, "card.img", 8));
    ASSERT_TRUE(card.ok()) << "losetup failed";
    const std::string node = card.node();

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(node)) << node << " is not listed";
    queueReadChecks();
    if (HasFatalFailure()) return;
    const std::string queued = saveReport(scratch / "queued.html");
    ASSERT_EQ(count(queued, "Path: " + node + "<"), 3u) << queued;
    pressStart();
    const std::string done =
        reportOnceEnded([](const std::string& text) { return count(text, "State: Done: ") == 3; });
    ASSERT_EQ(count(done, "State: Done: 8.0 MiB"), 3u) << done;

    // The card is pulled out and the program looks again. Another image goes
    // to the same node, which tests beside this one leave free meanwhile.
    std::optional<LoopNodeLock> nodeKept(std::in_place);
    ASSERT_TRUE(card.detach());
    rescan();
    LoopDevice next(image(scratch, "next.img", 12), node);
    nodeKept.reset();
    ASSERT_TRUE(next.ok()) << node << " was taken in the meantime";
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("detached"), main));
    const std::string detached = saveReport(scratch / "detached.html");
    EXPECT_EQ(count(detached, "Path: " + node + "<"), 3u) << detached;
    EXPECT_EQ(count(detached, "State: Done: 8.0 MiB"), 3u) << detached;
    EXPECT_EQ(count(detached, "Size: 8.0 MiB"), 3u) << detached;
    EXPECT_EQ(detached.find("src=\"\""), std::string::npos) << detached;

    // The new card at that path takes nothing over.
    rescan();
    const std::string later = saveReport(scratch / "later.html");
    EXPECT_EQ(count(later, "Path: " + node + "<"), 3u) << later;
    EXPECT_EQ(count(later, "State: Done: 8.0 MiB"), 3u) << later;
    EXPECT_EQ(count(later, "Size: 8.0 MiB"), 3u) << later;
    EXPECT_EQ(later.find("12.0 MiB"), std::string::npos) << later;
    EXPECT_EQ(later.find("src=\"\""), std::string::npos) << later;
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("detached-later"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}

// A wipe queued on a card, then another card of the same size put in the same
// reader: the wipe never runs on it, and its row says why.
TEST_F(CardResultsProgramTest, AQueuedWipeNeverRunsOnAnotherCardInTheSameReader) {
    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 16);
    const std::string otherImage = image(scratch, "other.img", 16);
    for (const auto& [label, path] : {std::pair{"FIRST", cardImage}, std::pair{"OTHER", otherImage}})
        ASSERT_EQ(ShellCommand::run(std::string("mkfs.vfat -n ") + label + " " + ShellCommand::quote(path) +
                                    " >/dev/null 2>&1")
                      .exitCode,
                  0);
    std::optional<LoopDevice> card(std::in_place, cardImage);
    ASSERT_TRUE(card->ok()) << "losetup failed";
    const std::string node = card->node();

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(node)) << node << " is not listed";
    std::string queued;
    queueWipeOfSelectedCard(scratch, queued);
    if (HasFatalFailure()) return;
    ASSERT_EQ(count(queued, "Path: " + node + "<"), 1u) << queued;
    ASSERT_NE(queued.find("<b>Wipe</b><br>\nState: Waiting to start"), std::string::npos) << queued;

    // The other card goes into the same reader; the program looks again.
    {
        LoopNodeLock nodeKept;
        ASSERT_TRUE(card->detach());
        card.emplace(otherImage, node);
    }
    ASSERT_TRUE(card->ok()) << node << " was taken in the meantime";
    const std::string other = ShellCommand::md5sumOf(node);
    ASSERT_FALSE(other.empty());
    rescan();
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("another-card-queued"), main));

    pressStart();
    const std::string after =
        reportOnceEnded([](const std::string& text) { return text.find("Not run") != std::string::npos; });
    EXPECT_NE(after.find("<b>Wipe</b><br>\nState: Not run: another card is in the reader"), std::string::npos)
        << after;
    EXPECT_EQ(ShellCommand::md5sumOf(node), other) << "the other card was written";
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("another-card"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}

// A backup told to replace an image fails part-way, on a card whose second
// half can no longer be read (its loop device shrank, as a failing card
// drops off): the old image is there as it was, the part copied beside it
// under the partial name.
TEST_F(CardResultsProgramTest, AFailedBackupKeepsTheImageItWasToReplace) {
    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 16);
    LoopDevice card(cardImage);
    ASSERT_TRUE(card.ok()) << "losetup failed";
    const std::string old = scratch / "old.IMG";
    ASSERT_EQ(ShellCommand::run("head -c 20M /dev/urandom > " + ShellCommand::quote(old)).exitCode, 0);
    const std::string oldSum = ShellCommand::md5sumOf(old);
    ASSERT_FALSE(oldSum.empty());

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    const std::string wizard = browseForBackupImage();
    ASSERT_FALSE(wizard.empty()) << "the repair wizard's backup settings did not open";
    ASSERT_TRUE(choose("^Save the backup image as$", old));
    ASSERT_TRUE(answerYes("^Replace the image\\?$")) << "choosing an existing image did not ask";
    pause(500);
    ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
    ASSERT_EQ(ShellCommand::run("truncate -s 8M " + ShellCommand::quote(cardImage) + " && losetup -c " +
                                ShellCommand::quote(card.node()))
                  .exitCode,
              0);

    pressStart();
    const std::string failed =
        reportOnceEnded([](const std::string& text) { return text.find("State: Failed") != std::string::npos; });
    EXPECT_NE(failed.find("<b>Backup</b><br>\nState: Failed: "), std::string::npos) << failed;
    EXPECT_EQ(ShellCommand::md5sumOf(old), oldSum) << "the old image was changed";
    const std::string partial = scratch / "old.partial.IMG";
    EXPECT_TRUE(fs::exists(partial));
    std::error_code error;
    EXPECT_EQ(fs::file_size(partial, error), 8u << 20);
    EXPECT_NE(failed.find("Image file: " + partial), std::string::npos) << failed;
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("failed-backup-replacing"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}

// A card that fails to read midway: at the size the program first opens with,
// and wider, the failed read's row shows every word, the byte offset and the
// end of the sentence included (the screenshots show it).
TEST_F(CardResultsProgramTest, AFailedReadsRowIsWholeAtTheFirstStartSize) {
    if (!MediumCutUnderFile::available()) GTEST_SKIP() << "needs mkfs.ext2 and filefrag";
    ScratchFolder scratch;
    MediumCutUnderFile medium(scratch / "medium", 64u << 20);
    if (!medium.ok()) GTEST_SKIP() << "an ext2 volume could not be made and mounted here";
    // Written out, not sparse: every block of the card is on the medium.
    const std::string cardImage = medium.folder() + "/card.img";
    std::ofstream(cardImage, std::ios::binary) << std::string(16u << 20, 'c');
    ASSERT_EQ(fs::file_size(cardImage), 16u << 20);
    std::optional<LoopDevice> card(std::in_place, cardImage);
    ASSERT_TRUE(card->ok()) << "losetup failed";

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(card->node())) << card->node() << " is not listed";
    queueReadChecks();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(medium.cutAt(cardImage, 8u << 20));
    pressStart();
    const std::string ended = reportOnceEnded(
        [](const std::string& text) { return text.find("could not be read.") != std::string::npos; });
    ASSERT_NE(ended.find("(from byte 8388608) could not be read."), std::string::npos) << ended;

    // Back to the size of the first start, then wider.
    for (const int width : {firstStart.width, 1000, 1200}) {
        const int height = width == firstStart.width ? firstStart.height : 700;
        ShellCommand::run("DISPLAY=" + program->display() + " xdotool windowsize " + main + " " +
                          std::to_string(width) + " " + std::to_string(height));
        pause(800);
        const GuiProgram::Geometry now = program->geometry(main);
        EXPECT_EQ(now.width, width);
        EXPECT_TRUE(program->screenshot(shot("failed-read-" + std::to_string(width)), main));
    }
    EXPECT_TRUE(exitProgram());
    card.reset();
}

// A backup image chosen in the file dialog keeps the name typed, extension in
// any letter case included; ".IMG" is added only to a name without one.
TEST_F(CardResultsProgramTest, ABackupImageKeepsTheExtensionTyped) {
    ScratchFolder scratch;
    LoopDevice card(image(scratch, "card.img", 8));
    ASSERT_TRUE(card.ok()) << "losetup failed";
    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    const std::string folder = scratch / "images";
    fs::create_directories(folder);
    for (const char* typed : {"new-backup.img", "Second.Img", "bare"}) {
        const std::string wizard = browseForBackupImage();
        ASSERT_FALSE(wizard.empty()) << "the repair wizard's backup settings did not open";
        ASSERT_TRUE(choose("^Save the backup image as$", folder + "/" + typed)) << typed;
        pause(500);
        ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
        pause(500);
    }
    const std::string queued = saveReport(scratch / "queued.html");
    for (const char* taken : {"new-backup.img<", "Second.Img<", "bare.IMG<"})
        EXPECT_NE(queued.find("Image file: " + folder + "/" + taken), std::string::npos) << taken << "\n" << queued;
    EXPECT_EQ(queued.find(".img.IMG"), std::string::npos) << queued;
    EXPECT_TRUE(exitProgram()) << program->log();
}

// The file choosers' settings folder (XDG_CONFIG_HOME) lies on the card the
// repair wizard is for: Browse on the backup page asks the path as text and
// says why, and so does the report's Save while the backup is queued on the
// card; the paths typed are taken, the settings are not saved at the end (and
// closing says so), and nothing is written on the card.
TEST_F(CardResultsProgramTest, ChoosersAskATypedPathWhileTheirSettingsFolderLiesOnTheCard) {
    ScratchFolder scratch;
    PrivateVolume card(scratch / "card.img", scratch / "card", 16 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    const std::string settings = card.path() + "/config";
    fs::create_directories(settings);
    environment.set("XDG_CONFIG_HOME", settings);
    const std::string images = scratch / "images";
    fs::create_directories(images);
    const auto typedBoxes = [this] {
        size_t boxes = 0;
        OwnCardRow::lastAfter(debugLog, "No file chooser for ", &boxes);
        return boxes;
    };

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    const std::string before = volumeSum(card);
    ASSERT_FALSE(before.empty());
    const std::set<std::string> held = namesOn(card);
    const std::string wizard = browseForBackupImage();
    ASSERT_FALSE(wizard.empty()) << "the repair wizard's backup settings did not open";
    ASSERT_FALSE(program->waitForWindow("^Save the backup image as$", 10000).empty()) << program->log();
    pause(800);
    EXPECT_EQ(typedBoxes(), 1u) << "the file chooser opened";
    EXPECT_TRUE(program->screenshot(shot("typed-backup-path")));
    ASSERT_TRUE(choose("^Save the backup image as$", images + "/backup"));
    pause(500);
    ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
    pause(500);

    const std::string queued = saveReport(scratch / "queued.html");
    EXPECT_EQ(typedBoxes(), 2u) << "the report's file chooser opened";
    EXPECT_NE(queued.find("Path: " + card.node() + "<"), std::string::npos) << queued;
    EXPECT_NE(queued.find("Image file: " + images + "/backup.IMG<"), std::string::npos) << queued;
    expectAsBefore(card, held, before);
    // The settings stay in memory at the end, and closing says so.
    program->click(main, program->geometry(main).width - 42, 27);
    const std::string told = program->waitForWindow("^Settings not saved$", 15000);
    ASSERT_FALSE(told.empty()) << program->log();
    pause(300);
    EXPECT_TRUE(program->screenshot(shot("settings-not-saved"), told));
    program->key(told, "Return");
    EXPECT_EQ(program->waitForExit(15000), 0) << program->log();
    expectAsBefore(card, held, before);
}

// Home lies on the card the checks are queued for, or in a view whose place
// cannot be told (its source moved away), so the print dialog's "Print to
// File" proposes a file there: printed so, the report is refused and told, or
// asked about first (No, the default, prints nothing). With the toolkit's
// cache folder in that home too, the print dialog (whose file chooser writes
// there) does not open, and that is told. The card stays as it was through
// the program's end.
TEST_F(CardResultsProgramTest, AReportPrintedToAFileOnTheCardIsRefusedAndOneUntoldIsAsked) {
    ScratchFolder scratch;
    PrivateVolume card(scratch / "card.img", scratch / "card", 16 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    fs::create_directories(card.path() + "/home");
    UserMounts user(scratch / "mounts");
    { std::ofstream(scratch / "source.img") << "served"; }
    const std::string view = user.view("a one-file view", scratch.path(), "source.img", "mounts/view");
    fs::rename(scratch / "source.img", scratch / "moved.img");
    struct Case {
        const char* how;
        std::string home;
        bool cacheElsewhere;
        const char* told;
        const char* screenshot;
    };
    std::vector<Case> cases = {
        {"home on the card", card.path() + "/home", true, "^Report not printed$", "print-to-file-on-card"},
        {"home and its cache folder on the card", card.path() + "/home", false, "^Report not printed$",
         "print-folders-on-card"}};
    if (!view.empty()) {
        cases.push_back({"home where its place cannot be told", view, true, "^The place cannot be checked$",
                         "print-to-file-untold"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        environment.set("HOME", c.home);
        if (c.cacheElsewhere) {
            environment.set("XDG_CACHE_HOME", scratch / "cache");
        } else {
            environment.unset("XDG_CACHE_HOME");
        }
        ASSERT_TRUE(start(true)) << program->log();
        ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
        // Once the window manager has made its own files in the home folder.
        const std::string before = volumeSum(card);
        ASSERT_FALSE(before.empty());
        const std::set<std::string> held = namesOn(card);
        queueReadChecks();
        if (HasFatalFailure()) return;

        press(Bar::Report);
        const std::string report = program->waitForWindow("^Report$", 10000);
        ASSERT_FALSE(report.empty()) << "the report dialog did not open";
        pause(1000);
        const GuiProgram::Geometry box = program->geometry(report);
        program->click(report, box.width - 163, box.height - 30);  // Print
        if (c.cacheElsewhere) {
            const std::string print = program->waitForWindow("^Print$", 15000);
            ASSERT_FALSE(print.empty()) << "the print dialog did not open\n" << program->log();
            pause(1000);
            program->click(print, 82, 87);  // the "Print to File" row
            pause(700);
            const GuiProgram::Geometry dialog = program->geometry(print);
            program->click(print, dialog.width - 58, dialog.height - 30);  // Print
        }
        const std::string told = program->waitForWindow(c.told, 15000);
        EXPECT_TRUE(program->screenshot(shot(c.screenshot)));
        ASSERT_FALSE(told.empty()) << program->log();
        program->key(told, "Return");  // OK, or No
        ASSERT_TRUE(program->waitForWindowIdGone(told));
        program->click(report, box.width - 61, box.height - 30);  // Close
        EXPECT_TRUE(program->waitForWindowIdGone(report)) << "the report dialog stayed";
        EXPECT_FALSE(fs::exists(c.home + "/report.pdf"));
        EXPECT_TRUE(exitProgram()) << program->log();
        // The window manager too, whose home the view may be: its mount goes.
        program.reset();
        expectAsBefore(card, held, before);
    }
    EXPECT_TRUE(ScratchFolder::read(scratch / "moved.img") == "served");
}

// A backup's image chosen in folders that are the card's volume under other
// names, as users mount them: a bind mount of a folder on it, fusefat of an
// image on it given relative, an overlay whose upper layer on it is given
// relative, a view of a folder on it that opens by name per request; views
// whose servers keep a state file of their own open or name the folder in
// their environment, an overlay whose upper folder's bind mount was taken
// away since, the card's node through a second loop device. The walk tells
// each onto the card, so each is refused (not asked about); nothing is made
// there, and the card is the same after the program's end.
TEST_F(CardResultsProgramTest, ABackupImageInAWayOntoTheCardsVolumeIsNotTaken) {
    ScratchFolder scratch;
    // In a mount namespace of the test's own, which the program shares.
    PrivateVolume card(scratch / "card.img", scratch / "card", 16 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    const std::string mounts = scratch / "mounts";
    // Gone after the mount over it.
    LoopDevice nodeLoop(card.node(), 512, true);
    UserMounts user(mounts);
    fs::create_directories(card.path() + "/DCIM");
    fs::create_directories(card.path() + "/upper");
    fs::create_directories(card.path() + "/overlaywork");
    fs::create_directories(mounts + "/lower");
    const auto q = ShellCommand::quote;
    std::vector<std::pair<std::string, std::string>> ways;  // how, folder
    const auto add = [&ways](const std::string& how, const std::string& folder) {
        if (!folder.empty()) ways.emplace_back(how, folder);
    };
    add("a bind mount of a folder on it",
        user.typed("bind mount", "/", "mount --bind " + q(card.path() + "/DCIM") + " " + q(mounts + "/bound"),
                   mounts + "/bound"));
    if (ShellCommand::haveTool("fusefat") && UserMounts::makeImage(card.path() + "/fat.img"))
        add("fusefat with relative paths", user.typed("fusefat with relative paths", mounts,
                                                      "fusefat -o rw+ ../card/fat.img fatrel", mounts + "/fatrel"));
    // Without access times, as the card: the chooser's listing would stamp them.
    add("an overlay with relative folders",
        user.typed("an overlay with relative folders", mounts,
                   "mount -t overlay overlay -o noatime,lowerdir=lower,upperdir=../card/upper,"
                   "workdir=../card/overlaywork overlay",
                   mounts + "/overlay"));
    add("a view of a folder on it", user.view("a view of a folder on it", mounts, "../card/DCIM", "view"));
    add("a view of a folder on it whose server keeps a state file",
        user.view("a view keeping a state file", mounts, "../card/DCIM", "stateful",
                  UserMounts::ViewServer{scratch / "stateful.db", false}));
    add("a view of a folder on it named in its server's environment",
        user.view("a view named in the environment", mounts, card.path() + "/DCIM", "environment",
                  UserMounts::ViewServer{std::string(), true}));
    fs::create_directories(card.path() + "/layers/upper");
    fs::create_directories(card.path() + "/layers/work");
    if (!user.typed("a bind mount of the layers' folder", "/",
                    "mount --bind " + q(card.path() + "/layers") + " " + q(mounts + "/layers"), mounts + "/layers")
             .empty())
        add("an overlay whose upper folder's bind mount was taken away",
            user.typed("an overlay over a bind mount taken away", mounts,
                       "mount -t overlay overlay -o noatime,lowerdir=lower,upperdir=" + mounts +
                           "/layers/upper,workdir=" + mounts + "/layers/work unbound && umount -l layers",
                       mounts + "/unbound"));
    if (nodeLoop.ok())
        add("the card's node through a second loop device",
            user.typed("the card's node through a loop device", "/",
                       "mount -o ro " + q(nodeLoop.node()) + " " + q(mounts + "/nodeloop"), mounts + "/nodeloop"));
    ASSERT_GE(ways.size(), 2u) << "too few ways onto the card could be mounted here";

    ASSERT_TRUE(start(true)) << program->log();
    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    const std::string before = volumeSum(card);
    ASSERT_FALSE(before.empty());
    const std::set<std::string> held = namesOn(card);
    const std::string wizard = openRepairWizard();
    ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open";
    press(wizard, WizardButton::Next);
    ASSERT_FALSE(program->waitForWindow("^Backup - settings$", 10000).empty());
    pause(700);
    for (const auto& [how, folder] : ways) {
        SCOPED_TRACE(how);
        program->click(wizard, 526, 59);  // Browse
        ASSERT_TRUE(choose("^Save the backup image as$", folder + "/backup.img"));
        const std::string told = program->waitForWindow("^(Image not taken|The place cannot be checked)$", 10000);
        ASSERT_FALSE(told.empty()) << "the image was taken\n" << program->log();
        // Each of these ways can be told to lead onto the card: refused, not asked.
        EXPECT_EQ(program->waitForWindow("^Image not taken$", 1000), told) << "asked about, not refused";
        pause(300);
        program->key(told, "Return");  // OK, or No
        ASSERT_TRUE(program->waitForWindowIdGone(told));
        EXPECT_FALSE(fs::exists(folder + "/backup.img"));
    }
    EXPECT_TRUE(program->screenshot(shot("backup-image-in-ways-onto-card"), main));
    press(wizard, WizardButton::Cancel);
    ASSERT_TRUE(program->waitForWindowIdGone(wizard));
    EXPECT_TRUE(exitProgram()) << program->log();
    expectAsBefore(card, held, before);
}

// A card whose block count is no multiple of the blocks per read or write
// (32), its last 8 blocks unreadable: each of the three checks reaches them,
// fails there and says which blocks could not be read.
TEST_F(CardResultsProgramTest, ChecksReachTheUnreadableLastBlocksOfACard) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without the unreadable_image_fs helper";
#else
    ScratchFolder scratch;
    constexpr uint64_t kGood = 16u << 20;
    const std::string cardImage = LoopDevice::blankImage(scratch / "card.img", kGood + 8 * 512);
    UnreadableImage served(UNREADABLE_IMAGE_FS, cardImage, kGood, 8 * 512);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    LoopDevice card(served.path(), 512, true);
    ASSERT_TRUE(card.ok()) << "losetup failed";

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    queueReadChecks();
    if (HasFatalFailure()) return;
    const std::string queued = saveReport(scratch / "queued.html");
    ASSERT_EQ(count(queued, "Path: " + card.node() + "<"), 3u) << queued;
    pressStart();
    const std::string ended = reportOnceEnded(
        [](const std::string& text) { return count(text, "State: Failed") + count(text, "State: Done") == 3; });
    EXPECT_EQ(count(ended, "Blocks 32768 to 32775 (from byte 16777216) could not be read."), 3u) << ended;
    EXPECT_EQ(count(ended, "State: Done"), 0u) << ended;
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("unreadable-last-blocks"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
#endif
}

// A wipe of a card and a format of its volume queued for one run: the wipe
// takes the partition table with it, so the format is not run and fails as on
// a removed card; the card stays wiped.
TEST_F(CardResultsProgramTest, AFormatAfterAWipeOfItsCardIsNotRun) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 32);
    PartitionedLoopDevice card(cardImage, "label: dos\nstart=2048, type=c\n", 1);
    ASSERT_TRUE(card.ok()) << "no partitioned loop device";
    ASSERT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.vfat -n QZMCARD " +
                                ShellCommand::quote(card.partition(1)) + " >/dev/null 2>&1")
                  .exitCode,
              0);
    const std::string zeros = ShellCommand::md5sumOf("/dev/zero", "bs=1M count=32");

    ASSERT_TRUE(start()) << program->log();
    // The disk's wipe alone, then its volume's format alone.
    struct Step { std::string node; const char* kind; int item; const char* settings; };
    for (const Step& step : {Step{card.node(), "disk", 92, "^Wipe - settings$"},
                             Step{card.partition(1), "volume", 123, "^Format - settings$"}}) {
        ASSERT_TRUE(selectDisk(step.node, step.kind)) << step.node << " is not listed";
        const std::string wizard = openRepairWizard();
        ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open on " << step.node;
        program->click(wizard, 156, 61);  // Backup: not wanted
        program->click(wizard, 156, step.item);  // the question first
        ASSERT_TRUE(answerYes("^The device will be overwritten$")) << "ticking " << step.settings << " did not ask";
        ASSERT_TRUE(next(wizard, step.settings)) << step.settings;
        pause(500);
        ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
    }
    const std::string queued = saveReport(scratch / "queued.html");
    ASSERT_EQ(count(queued, "Path: " + card.node() + "<"), 1u) << queued;
    ASSERT_EQ(count(queued, "Path: " + card.partition(1) + "<"), 1u) << queued;
    ASSERT_EQ(count(queued, "State: Waiting to start"), 2u) << queued;

    pressStart();
    const std::string ended = reportOnceEnded([](const std::string& text) {
        return text.find("<b>Format</b><br>\nState: ") != std::string::npos &&
               text.find("<b>Format</b><br>\nState: Waiting") == std::string::npos;
    });
    EXPECT_NE(ended.find("<b>Wipe</b><br>\nState: Done"), std::string::npos) << ended;
    EXPECT_NE(ended.find("<b>Format</b><br>\nState: Failed: The file or device was not found."), std::string::npos)
        << ended;
    EXPECT_EQ(ended.find("FAT16 made"), std::string::npos) << ended;
    EXPECT_EQ(ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M"), zeros) << "the wiped card was written";
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("format-after-wipe"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}

// A backup's image folder that becomes a folder of the card after Finish (a
// folder on the card bound over it) gets nothing at Start: the backup fails
// saying so, nothing is made in the card's folder, the card keeps its bytes.
TEST_F(CardResultsProgramTest, ABackupFolderBoundFromTheCardAfterFinishGetsNothing) {
    ScratchFolder scratch;
    // In a mount namespace of the test's own, which the program shares.
    PrivateVolume card(scratch / "card.img", scratch / "card", 16 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    fs::create_directories(card.path() + "/DCIM");
    fs::create_directories(scratch / "out");

    ASSERT_TRUE(start(true)) << program->log();
    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    const std::string wizard = openRepairWizard();
    ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open";
    ASSERT_TRUE(next(wizard, "^Backup - settings$"));
    pause(700);
    program->click(wizard, 526, 59);  // Browse
    const std::string backup = scratch / "out/card-backup.img";
    ASSERT_TRUE(choose("^Save the backup image as$", backup));
    pause(500);
    ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
    const std::string queued = saveReport(scratch / "queued.html");
    ASSERT_EQ(count(queued, "Path: " + card.node() + "<"), 1u) << queued;

    ASSERT_EQ(ShellCommand::run("mount --bind " + ShellCommand::quote(card.path() + "/DCIM") + " " +
                                ShellCommand::quote(scratch / "out"))
                  .exitCode,
              0);
    ::sync();
    const std::string before = ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M");
    pressStart();
    const std::string ended =
        reportOnceEnded([](const std::string& text) { return text.find("State: Failed") != std::string::npos; });
    EXPECT_NE(ended.find("<b>Backup</b><br>\nState: Failed: "), std::string::npos) << ended;
    EXPECT_NE(ended.find("The folder of " + backup + " lies on this card now"), std::string::npos) << ended;
    EXPECT_TRUE(fs::is_empty(card.path() + "/DCIM")) << "something was made in the card's folder";
    ::sync();
    EXPECT_EQ(ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M"), before) << "the card was written";
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("backup-folder-bound-from-card"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
    ShellCommand::run("umount " + ShellCommand::quote(scratch / "out"));
}

// A restore that puts a partition table on a bare card, then a format of the
// card's whole-card volume queued in the same run: the format is not run and
// the card holds the restored image.
TEST_F(CardResultsProgramTest, AFormatAfterARestoreThatWroteATableIsNotRun) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 16);
    ASSERT_EQ(ShellCommand::run("mkfs.vfat -n QZMCARD " + ShellCommand::quote(cardImage) + " >/dev/null 2>&1").exitCode,
              0);
    const std::string restored = image(scratch, "restored.img", 16);
    ASSERT_EQ(ShellCommand::run("printf 'label: dos\\nstart=2048, type=c\\n' | PATH=\"$PATH:/usr/sbin:/sbin\" sfdisk -q " +
                                ShellCommand::quote(restored) + " >/dev/null 2>&1")
                  .exitCode,
              0);
    LoopDevice card(cardImage);
    ASSERT_TRUE(card.ok()) << "losetup failed";

    ASSERT_TRUE(start(true)) << program->log();
    // The disk's restore alone, then its whole-card volume's format alone.
    struct Step { const char* kind; int item; const char* settings; };
    for (const Step& step : {Step{"disk", 172, "^Restore - settings$"}, Step{"volume", 123, "^Format - settings$"}}) {
        ASSERT_TRUE(selectDisk(card.node(), step.kind)) << step.kind << " " << card.node() << " is not listed";
        const std::string wizard = openRepairWizard();
        ASSERT_FALSE(wizard.empty()) << "the repair wizard did not open on the " << step.kind;
        program->click(wizard, 156, 61);  // Backup: not wanted
        program->click(wizard, 156, step.item);  // the question first
        ASSERT_TRUE(answerYes("^The device will be overwritten$")) << "ticking " << step.settings << " did not ask";
        ASSERT_TRUE(next(wizard, step.settings)) << step.settings;
        pause(700);
        if (std::string(step.kind) == "disk") {
            program->click(wizard, 526, 59);  // Browse
            ASSERT_TRUE(choose("^Restore from the image$", restored));
            pause(500);
        }
        ASSERT_TRUE(finish(wizard)) << "Finish did not end the wizard";
    }
    const std::string queued = saveReport(scratch / "queued.html");
    ASSERT_EQ(count(queued, "Path: " + card.node() + "<"), 2u) << queued;
    ASSERT_EQ(count(queued, "State: Waiting to start"), 2u) << queued;

    pressStart();
    const std::string ended = reportOnceEnded([](const std::string& text) {
        return text.find("<b>Format</b><br>\nState: ") != std::string::npos &&
               text.find("<b>Format</b><br>\nState: Waiting") == std::string::npos;
    });
    EXPECT_NE(ended.find("<b>Restore</b><br>\nState: Done"), std::string::npos) << ended;
    EXPECT_NE(ended.find("<b>Format</b><br>\nState: Not run: this volume is no longer the one it was queued for"),
              std::string::npos)
        << ended;
    EXPECT_EQ(ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M"), ShellCommand::md5sumOf(restored))
        << "the restored card was written";
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("format-after-restore"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}

namespace {

// A card whose reads hang, attached beside the card to check: the program
// starts and rescans without waiting for it, lists it as not answering, and
// checks the other card.
TEST_F(CardResultsProgramTest, ACardThatDoesNotAnswerLeavesTheOtherCardsUsable) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without the unreadable_image_fs helper";
#else
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox and xprop are needed";
    ScratchFolder scratch;
    const std::string hangingImage = scratch / "hanging.img";
    ASSERT_EQ(ShellCommand::run("truncate -s 16M " + ShellCommand::quote(hangingImage) +
                                " && PATH=\"$PATH:/usr/sbin\" mkfs.vfat " + ShellCommand::quote(hangingImage) +
                                " >/dev/null").exitCode,
              0);
    // Its first 64 KiB, where every probe reads, never answer while the test runs.
    UnreadableLoopDevice hanging(UNREADABLE_IMAGE_FS, hangingImage, 0, 64 * 1024, UnreadableImage::Fault::hang);
    if (hanging.node().empty()) GTEST_SKIP() << hanging.skipReason();
    const std::string cardImage = LoopDevice::blankImage(scratch / "card.img", 4u << 20);
    LoopDevice card(cardImage);
    ASSERT_TRUE(card.ok()) << "losetup failed";

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(start(true)) << program->log();
    // Every rescan ends without waiting for the card that does not answer:
    // the card answers no read until it is released below, so a list that
    // comes at all came without it (the bound only keeps a wait from passing).
    for (int time = 0; time < 2; ++time) {
        const auto before = std::chrono::steady_clock::now();
        const std::vector<std::string> rows = OwnCardRow::rescan(*program, main, debugLog);
        EXPECT_FALSE(rows.empty()) << "no list came";
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
        const std::string log = ScratchFolder::read(debugLog);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "disk " + hanging.node()), rows.end())
            << "the card that does not answer is not listed; the program's log ends:\n"
            << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_NE(ScratchFolder::read(debugLog).find(hanging.node() + " did not answer"), std::string::npos)
        << "the probe of the card that does not answer was not given up";
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("card-not-answering"), main));
    // Answering again: the read that waits ends. (Other programs on this
    // machine that open the card wait meanwhile; a program ends only once its
    // reads have: the system holds it until then.)
    hanging.release();

    ASSERT_TRUE(selectDisk(card.node())) << card.node() << " is not listed";
    queueReadChecks();
    if (HasFatalFailure()) return;
    pressStart();
    const std::string ended = reportOnceEnded(
        [](const std::string& text) { return count(text, "State: Done") + count(text, "State: Failed") == 3; });
    EXPECT_EQ(count(ended, "State: Done"), 3u) << ended;
    EXPECT_TRUE(exitProgram()) << program->log();
#endif
}

}  // namespace

// A wipe queued on a card's first volume, then the card partitioned again
// outside the program: the first partition moved onto the second's area, same
// size, the kernel's table read again. The volume's node now names the second
// volume: the wipe is not run, its row says why, and the card is untouched.
TEST_F(CardResultsProgramTest, AWipeQueuedOnAVolumeIsNotRunOnAnotherVolumeAtItsNode) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 32);
    PartitionedLoopDevice card(cardImage,
                               "label: dos\nstart=2048, size=16384, type=c\nstart=18432, size=16384, type=c\n", 2);
    ASSERT_TRUE(card.ok()) << "no partitioned loop device";
    const std::string sbin = "export PATH=\"$PATH:/usr/sbin:/sbin\"; ";
    ASSERT_EQ(ShellCommand::run(sbin + "mkfs.vfat -n PARTONE " + ShellCommand::quote(card.partition(1)) +
                                " >/dev/null 2>&1 && mkfs.vfat -n PARTTWO " + ShellCommand::quote(card.partition(2)) +
                                " >/dev/null 2>&1")
                  .exitCode,
              0);

    ASSERT_TRUE(start()) << program->log();
    ASSERT_TRUE(selectDisk(card.partition(1), "volume")) << card.partition(1) << " is not listed";
    std::string queued;
    queueWipeOfSelectedCard(scratch, queued);
    if (HasFatalFailure()) return;
    ASSERT_NE(queued.find("Volume PARTONE"), std::string::npos) << queued;
    ASSERT_NE(queued.find("<b>Wipe</b><br>\nState: Waiting to start"), std::string::npos) << queued;

    const std::string disk = ShellCommand::quote(card.node());
    ASSERT_EQ(ShellCommand::run(sbin + "printf 'label: dos\\nstart=18432, size=16384, type=c\\n' | sfdisk -q " + disk +
                                " >/dev/null 2>&1 && { blockdev --rereadpt " + disk + "; partx -d " + disk +
                                "; partx -a " + disk + "; } >/dev/null 2>&1")
                  .exitCode,
              0);
    ASSERT_EQ(ShellCommand::run(sbin + "blkid -p -o value -s LABEL " + ShellCommand::quote(card.partition(1))).output,
              "PARTTWO\n");
    const std::string before = ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M");

    expectWipeNotRunOnAnotherVolume(card.node(), before);
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("another-volume"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}

// A wipe queued on a whole-card volume (a card without a partition table),
// then the card partitioned outside the program: a DOS table over the old boot
// sector (which still reads as the old FAT volume) and a new volume with a
// file in its partition. The card now holds a partition table: the queued
// volume is gone, the wipe is not run, its row says why, and the card is
// untouched.
TEST_F(CardResultsProgramTest, AWipeQueuedOnAWholeCardVolumeIsNotRunOnceTheCardHoldsATable) {
    if (!GuiProgram::haveWindowManager()) GTEST_SKIP() << "openbox and xprop are needed";
    if (!ShellCommand::haveTool("sfdisk") || !ShellCommand::haveTool("mcopy"))
        GTEST_SKIP() << "sfdisk and mtools are needed";
    ScratchFolder scratch;
    const std::string cardImage = image(scratch, "card.img", 32);
    const std::string sbin = "export PATH=\"$PATH:/usr/sbin:/sbin\"; ";
    ASSERT_EQ(ShellCommand::run(sbin + "mkfs.vfat -n WHOLECARD " + ShellCommand::quote(cardImage) + " >/dev/null 2>&1")
                  .exitCode,
              0);
    LoopDevice card(cardImage);
    ASSERT_TRUE(card.ok()) << "losetup failed";

    ASSERT_TRUE(start(true)) << program->log();
    ASSERT_TRUE(selectDisk(card.node(), "volume")) << card.node() << " is not listed as a volume";
    std::string queued;
    queueWipeOfSelectedCard(scratch, queued);
    if (HasFatalFailure()) return;
    ASSERT_NE(queued.find("Volume WHOLECARD"), std::string::npos) << queued;
    ASSERT_NE(queued.find("<b>Wipe</b><br>\nState: Waiting to start"), std::string::npos) << queued;

    // As a user partitions it: the table (the kernel cannot read a loop
    // device's table again, the card's bytes are what count), then a volume
    // with a file at the partition's place.
    const std::string disk = ShellCommand::quote(card.node());
    ShellCommand::run(sbin + "printf 'label: dos\\nstart=2048, type=c\\n' | sfdisk -q " + disk + " >/dev/null 2>&1");
    ASSERT_NE(ShellCommand::run(sbin + "sfdisk -d " + disk + " 2>/dev/null").output.find("start=        2048"),
              std::string::npos)
        << "sfdisk wrote no table";
    const std::string note = scratch.write("note.txt", "a file on the new volume\n");
    ASSERT_EQ(ShellCommand::run(sbin + "mkfs.vfat --offset 2048 -n NEWVOLUME " + disk + " 31744 >/dev/null 2>&1 && " +
                                "MTOOLS_SKIP_CHECK=1 mcopy -i " + disk + "@@1M " + ShellCommand::quote(note) +
                                " ::note.txt 2>/dev/null")
                  .exitCode,
              0);
    ASSERT_EQ(ShellCommand::run(sbin + "blkid -p -o value -s LABEL " + disk).output, "WHOLECARD\n")
        << "the old boot sector no longer reads as the queued volume";
    const std::string before = ShellCommand::md5sumOf(card.node(), "iflag=direct bs=1M");

    expectWipeNotRunOnAnotherVolume(card.node(), before);
    EXPECT_EQ(ShellCommand::run("MTOOLS_SKIP_CHECK=1 mtype -i " + disk + "@@1M ::note.txt 2>/dev/null").output,
              "a file on the new volume\n");
    pause(500);
    EXPECT_TRUE(program->screenshot(shot("whole-card-partitioned"), main));
    EXPECT_TRUE(exitProgram()) << program->log();
}
