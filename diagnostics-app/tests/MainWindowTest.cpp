// The main window over a started controller: a run from Start with its rows,
// buttons and refused close, a failed backup that stops the run, and the
// device list after a rescan.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "QZMFixture.h"
#include "diagnosticsapp/GridCellRendererDevice.h"
#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationWipe.h"
#include "diagnosticsops/QZMDevice.h"
#include "diagnosticsops/OperationPatternIO.h"
#include "diagnosticsops/OperationPatterns.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/ConfigNode.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "platform/Shell.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ShellCommand.h"
#include "uiwindows/MessageButtons.h"
#include "widgets/TransparentButton.h"

using EngineTesting::FakeDeviceManager;
using EngineTesting::FakeDeviceSetup;

namespace {

// A loop device over an image file, detached in every path. Needs root.
std::string makeImage(const ScratchFolder& folder, const std::string& name, size_t bytes) {
    // The folder is the test's own ScratchFolder, passed by reference, so it has to outlive
    // whatever opens the returned path.
    const std::string path = folder / name;
    // The stream is a temporary: it is destroyed at the end of this statement, which writes out
    // and closes the file before the path is handed to a loop device or a card. The content is
    // built in memory first, so a 64 MiB image takes that much for a moment.
    std::ofstream(path, std::ios::binary) << std::string(bytes, '\x5A');
    return path;
}

// A card over an image file: the worker opens it by its path.
FakeDeviceSetup imageCard(const std::string& name, const std::string& image, uint64_t blocks) {
    // The "PD:" prefix is added here, so imageCard("big", ...) is the card that operations,
    // selectDevice and unplug name as "PD:big". A card that no started operation reads may have a
    // path to nothing, as the "/nonexistent" ones do.
    FakeDeviceSetup setup;
    setup.identifier = "PD:" + name;
    setup.uniquePath = image;
    setup.physicalType = Devices::pdtRemovableDisk;
    // Counted in blocks, not bytes. Callers with a real image divide its size by 512, so the count
    // and the file agree: a 2 MiB image goes with 4096 blocks.
    setup.blockCount = blocks;
    return setup;
}

}  // namespace

// Adds to QZMFixture what several window tests share: queueing an operation, reading a button,
// starting with a big card, and checking a close during a run. The window `main` and the
// `controller` come from the base, and a test may use them only after startProgram has returned
// true.
class MainWindowTest : public QZMFixture {
protected:
    // The value is set on the class and not on an object, so it would carry over into the next
    // test; TearDown puts 100 back for that reason.
    void SetUp() override { OperationPatternIO::setSettleMilliseconds(0); }
    void TearDown() override {
        QZMFixture::TearDown();
        OperationPatternIO::setSettleMilliseconds(100);
    }
    // Queues the operation and returns a plain pointer for reading its status later. The manager
    // owns the object from here on, so the pointer is good only until the operation is removed or
    // the controller goes.
    Operation* queue(std::unique_ptr<Operation> operation) {
        // Taken before the move: afterwards `operation` is empty and get() would give null.
        Operation* raw = operation.get();
        controller->getOperationManager().addOperation(std::move(operation));
        return raw;
    }
    // Reads the button as it is at this moment, without handling events. Where the window updates
    // its buttons a little later, the tests put this inside pumpUntil.
    bool enabled(QZMMain::Command command) { return main->getButton(command)->IsEnabled(); }
    // After a close during a run: the window is hidden at once, and the frame
    // destroyed once the tick has collected the stopped worker.
    void expectClosedOnceStopped() {
        // The weak reference turns null when the window is destroyed, which makes `!frame` below a
        // test for the destruction itself. It has to be made while `main` still points at the
        // frame.
        wxWeakRef<QZMMain> frame(main);
        main = nullptr;  // the toolkit destroys the frame
        // Checked before events are pumped again, while the frame still exists: hiding may not
        // wait for the worker, destroying it does.
        EXPECT_FALSE(frame->IsShown()) << "the window waited for the run";
        // Both have to hold: the worker is collected and the frame is gone. The operations can
        // still be asked for their status afterwards, because the controller stays.
        EXPECT_TRUE(pumpUntil([&] { return !controller->getOperationManager().hasWorker() && !frame; }, 30));
    }
    // The program with one 64 MiB card "PD:big" over an image file in `scratch`.
    bool startWithBigCard(const ScratchFolder& scratch) {
        // Written before startProgram and captured by value, so the factory below has its own copy
        // of the path whenever it is called.
        const std::string image = makeImage(scratch, "big.img", 64u << 20);
        return startProgram([image] {
            auto manager = std::make_unique<FakeDeviceManager>();
            // 64 MiB in blocks of 512 bytes is 131072 blocks, exactly the length of the image.
            manager->plugPhysical(imageCard("big", image, (64u << 20) / 512));
            return manager;
        });
    }
};

TEST_F(MainWindowTest, ReadPassOnALoopDeviceFromStart) {
    // The conditions are tried in order, root and losetup first and the display later, and a lack
    // of either skips the test instead of failing it.
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    ScratchFolder scratch;
    // Declared after `scratch`, so it is destroyed before it: the loop device goes first, then the
    // folder with its image.
    LoopDevice loop(makeImage(scratch, "card.img", 16u << 20));
    ASSERT_FALSE(loop.node().empty()) << "losetup failed";
    // No factory for a fake manager is given, so the list holds the machine's own devices. The
    // loop device has to be attached before this call to be found in it.
    if (!startProgram(nullptr)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";

    // The machine's other devices may be listed too, so the card is looked up by its path and not
    // taken by its index.
    QZMDeviceWrapper* card = nullptr;
    for (int i = 0; i < controller->getDeviceCount(); ++i)
        if (controller->getDevice(i)->getDevicePath() == loop.node()) card = controller->getDevice(i);
    ASSERT_NE(card, nullptr) << "the loop device is not listed";
    EXPECT_EQ(main->getDeviceList()->GetNumberRows(), controller->getDeviceCount());
    // Nothing is queued yet, so there is nothing to start even though devices are listed.
    EXPECT_FALSE(enabled(QZMMain::Start));

    Operation* read = queue(std::make_unique<OperationDiagnosticSequentialRead>(card->getIdentifier()));
    EXPECT_EQ(main->getOperationList()->GetNumberRows(), 1);
    // The new row is expected at once, but the button only after events have been handled, hence
    // the wait here and not above.
    EXPECT_TRUE(pumpUntil([&] { return enabled(QZMMain::Start); }));

    click(QZMMain::Start);
    EXPECT_TRUE(controller->getOperationManager().hasWorker());
    EXPECT_TRUE(enabled(QZMMain::Cancel));
    EXPECT_FALSE(enabled(QZMMain::Start));
    EXPECT_FALSE(enabled(QZMMain::Options));

    // Closing by the user asks first; No keeps the run and the window.
    int asked = 0;
    // The messenger takes the place of the message box: it answers No at once, so the test doesn't
    // block on a dialog. It also checks that No was offered at all, since the answer would mean
    // nothing otherwise.
    main->setMessenger([&](const wxString& message, const wxString&, int flags) {
        ++asked;
        EXPECT_NE(message.Find("Cancel the operation and close QZM?"), wxNOT_FOUND);
        EXPECT_NE(flags & UIWindows::kMessageNo, 0);
        return UIWindows::kMessageNo;
    });
    // Close(false) lets the handler veto, and returns false when it did. That is how the refused
    // close shows here.
    EXPECT_FALSE(main->Close(false));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(main->IsShown());
    EXPECT_TRUE(controller->getOperationManager().hasWorker());
    EXPECT_TRUE(controller->getConfiguration()->hasValue("Windows/QZMMain/W"));  // saved all the same
    EXPECT_TRUE(controller->getConfiguration()->hasValue("Windows/QZMMain/SashPosition"));

    // Filled in by the condition below, which is called again and again while events are pumped:
    // `seen` keeps the highest progress, `shot` limits the screenshot to one.
    float seen = 0;
    bool sawRunning = false;
    bool shot = false;
    ASSERT_TRUE(pumpUntil(
        [&] {
            // Copied once per call, so the state and the progress compared below come from the
            // same reading.
            const OperationStatus status = read->getStatus();
            if (status.state == osRunning) {
                sawRunning = true;
                seen = std::max(seen, status.progress);
                // Past 0.3 the picture shows a bar that is partly filled. The card is selected
                // first so that its information lines are in the picture too.
                if (!shot && status.progress > 0.3f) {
                    shot = true;
                    main->selectDevice(card->getIdentifier());
                    screenshot(main, "qzm-progress-screenshot.png");
                }
            }
            // The wait ends when the worker is collected, not when the operation reports its end;
            // the button checks after the loop rely on that.
            return !controller->getOperationManager().hasWorker();
        },
        60));
    EXPECT_TRUE(sawRunning);
    EXPECT_GT(seen, 0.0f);
    EXPECT_EQ(read->getStatus().state, osCompleted);
    EXPECT_FLOAT_EQ(read->getStatus().progress, 1.0f);
    // The whole card read exactly once: 16 MiB is 16777216 bytes. A second pass or a skipped block
    // would change the count.
    EXPECT_EQ(read->getStatus().ioByteCount, 16ull << 20);
    EXPECT_FALSE(enabled(QZMMain::Start));  // nothing Pending any more
    EXPECT_FALSE(enabled(QZMMain::Cancel));
    main->getOperationList()->SelectRow(0);
    screenshot(main, "qzm-run-screenshot.png");
}

// Options hiding the disks after a read was queued on one: the card is still
// in the reader, so Start runs the read on it (hiding is a view setting).
TEST_F(MainWindowTest, AReadQueuedOnACardTheOptionsHideStillRuns) {
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    ScratchFolder scratch;
    LoopDevice loop(makeImage(scratch, "card.img", 4u << 20));
    ASSERT_FALSE(loop.node().empty()) << "losetup failed";
    if (!startProgram(nullptr)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    // The class is compared as well as the path, because this test hides the devices of class
    // dcPhysical and expects this very one to go from the list.
    QZMDeviceWrapper* card = nullptr;
    for (int i = 0; i < controller->getDeviceCount(); ++i)
        if (controller->getDevice(i)->getDevicePath() == loop.node() &&
            controller->getDevice(i)->getDeviceClass() == Devices::dcPhysical)
            card = controller->getDevice(i);
    ASSERT_NE(card, nullptr) << "the loop disk is not listed";
    // A copy, since the wrapper behind `card` may not be used once the disk is hidden; the lookups
    // after that go by this string.
    const std::string identifier = card->getIdentifier();
    // As the wizard's Finish queues it: the card and its medium recorded.
    auto queued = std::make_unique<OperationDiagnosticSequentialRead>(identifier);
    // Has to come before queue(), which moves the operation away. It is also called on the
    // concrete type, before the pointer becomes a plain Operation.
    queued->recordDevice(*card);
    Operation* read = queue(std::move(queued));

    controller->setShowPhysicalDevices(false);
    // Changing the setting may leave a rescan to be done later by the window; the list is looked
    // at only once no request is open.
    ASSERT_TRUE(pumpUntil([&] { return !main->isRescanRequested(); }));
    // Gone from the controller's devices, not merely from the rows. The run below therefore has to
    // reach the card by what the operation recorded.
    EXPECT_EQ(controller->getDevices().findPhysicalDevice(identifier), nullptr) << "the disk is still listed";
    for (int i = 0; i < controller->getDeviceCount(); ++i)
        EXPECT_NE(controller->getDevice(i)->getDeviceClass(), Devices::dcPhysical);
    ASSERT_TRUE(pumpUntil([&] { return enabled(QZMMain::Start); }));

    click(QZMMain::Start);
    ASSERT_TRUE(pumpUntil([&] { return !controller->getOperationManager().hasWorker(); }, 60));
    EXPECT_EQ(read->getStatus().state, osCompleted) << controller->getResultText(read->getStatus().result);
    EXPECT_EQ(read->getStatus().result, resOK);
    // 4 MiB, or 4194304 bytes: the hidden card was read to its end, not just opened.
    EXPECT_EQ(read->getStatus().ioByteCount, 4ull << 20);
    main->getOperationList()->SelectRow(0);
    screenshot(main, "qzm-hidden-card-run-screenshot.png");

    // Shown again, the disk is listed as before.
    controller->setShowPhysicalDevices(true);
    ASSERT_TRUE(pumpUntil([&] { return !main->isRescanRequested(); }));
    EXPECT_NE(controller->getDevices().findPhysicalDevice(identifier), nullptr);
}

// A failed backup: the wipe queued after it on its card is not run, the read
// is; nothing is left for a later Start; a queued row can be taken off.
TEST_F(MainWindowTest, AFailedBackupLeavesTheLaterWritesOnItsCardNotRun) {
    ScratchFolder scratch;
    // 512 * 4096 bytes is 2 MiB, matching the 4096 blocks given to the card. The letter 'c'
    // throughout makes a write by the wipe show up in the comparison at the end.
    const std::string image = scratch.write("card.img", std::string(512 * 4096, 'c'));
    if (!startProgram([&] {
            auto manager = std::make_unique<FakeDeviceManager>();
            manager->plugPhysical(imageCard("card", image, 4096));
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    ASSERT_EQ(controller->getDeviceCount(), 1);

    auto backup = std::make_unique<OperationBackup>("PD:card");
    // The folder in this path doesn't exist, so the backup cannot create its file. It fails on the
    // target side while the card itself stays readable for the later read.
    backup->setFileName(scratch / "no-such-folder/backup.img");
    // The order is what is tested: the backup fails first, then comes a write and then a read, all
    // three on the same card.
    Operation* failing = queue(std::move(backup));
    Operation* wipe = queue(std::make_unique<OperationWipe>("PD:card"));
    Operation* later = queue(std::make_unique<OperationDiagnosticSequentialRead>("PD:card"));
    EXPECT_EQ(main->getOperationList()->GetNumberRows(), 3);
    click(QZMMain::Start);
    ASSERT_TRUE(pumpUntil([&] { return !controller->getOperationManager().hasWorker(); }, 30));
    EXPECT_EQ(failing->getStatus().state, osFailed);
    // osNotRun differs from osFailed: the wipe was passed over and did not start. The read after
    // it completes, so the failure doesn't end the whole queue.
    EXPECT_EQ(wipe->getStatus().state, osNotRun);
    EXPECT_EQ(later->getStatus().state, osCompleted);
    // The image still holds its first content, which shows by the bytes, and not only by the
    // state, that the wipe wrote nothing.
    EXPECT_EQ(ScratchFolder::read(image), std::string(512 * 4096, 'c'));
    // Gives the window a chance to refresh its buttons after the worker was collected. Start then
    // stays off, because failed, not run and completed operations don't count as waiting.
    GuiSession::pump();
    EXPECT_FALSE(enabled(QZMMain::Start));
    screenshot(main, "qzm-notrun-screenshot.png");

    // A queued operation is taken off the list again.
    Operation* queued = queue(std::make_unique<OperationWipe>("PD:card"));
    // The id is copied while the operation exists. Removing it from the list ends the use of
    // `queued`, so the lookup afterwards goes by the id.
    const std::string id = queued->getId();
    EXPECT_TRUE(pumpUntil([&] { return enabled(QZMMain::Start); }));
    // Rows count from 0: the three finished operations have rows 0 to 2, the new one has row 3.
    main->getOperationList()->SelectRow(3);
    main->removeSelectedOperations();
    EXPECT_EQ(controller->getOperationManager().findOperation(id), nullptr);
    // Only the selected row went; the finished ones stay as a record of the run.
    EXPECT_EQ(main->getOperationList()->GetNumberRows(), 3);
    EXPECT_TRUE(pumpUntil([&] { return !enabled(QZMMain::Start); }));
}

TEST_F(MainWindowTest, CancelReturnsAtOnceAndTheTickCollectsTheWorker) {
    ScratchFolder scratch;
    if (!startWithBigCard(scratch)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    Operation* read = queue(std::make_unique<OperationDiagnosticRandomRead>("PD:big"));
    // Queued behind the read on the same card, to show that Cancel ends the whole run and not just
    // the operation in progress.
    Operation* after = queue(std::make_unique<OperationDiagnosticSequentialRead>("PD:big"));
    click(QZMMain::Start);
    // Cancel is clicked only once the read is running; clicked earlier it could meet an operation
    // that has not begun, and the states below would differ.
    ASSERT_TRUE(pumpUntil([&] { return read->getStatus().state == osRunning; }))
        << Operation::getStateName(read->getStatus().state) << " " << read->getStatus().result;
    click(QZMMain::Cancel);
    EXPECT_TRUE(controller->getOperationManager().hasWorker());  // not waited for here
    ASSERT_TRUE(pumpUntil([&] { return !controller->getOperationManager().hasWorker(); }, 30));
    EXPECT_EQ(read->getStatus().state, osFailed);
    // A cancelled operation ends as osFailed, and only the result tells it from a real failure.
    // The one that had not started becomes osNotRun.
    EXPECT_EQ(read->getStatus().result, resCancelled);
    EXPECT_EQ(after->getStatus().state, osNotRun);
}

TEST_F(MainWindowTest, RescanKeepsTheSelectionAndTheWrapper) {
    // Borrowed from the manager that the factory hands over, so that the test can unplug cards
    // later. It is set inside startProgram and may be used only while the program keeps the
    // manager.
    FakeDeviceManager* devices = nullptr;
    if (!startProgram([&] {
            auto manager = std::make_unique<FakeDeviceManager>();
            manager->plugPhysical(imageCard("a", "/nonexistent/a", 100));
            manager->plugPhysical(imageCard("b", "/nonexistent/b", 100));
            devices = manager.get();
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    ASSERT_EQ(controller->getDeviceCount(), 2);
    main->selectDevice("PD:b");
    // Kept to compare the address after the rescan: whoever holds a wrapper of a card that stays
    // plugged in must find the same object afterwards.
    QZMDeviceWrapper* b = controller->findDevice("PD:b");
    EXPECT_EQ(main->getSelectedDeviceId(), "PD:b");
    EXPECT_FALSE(main->getInfoLine(0)->GetLabel().empty());
    // Changes only what the fake manager reports; the window learns of it through the rescan. "b"
    // then moves from row 1 to row 0, so a selection kept by row number would be lost.
    devices->unplug("PD:a");
    click(QZMMain::Rescan);
    ASSERT_TRUE(pumpUntil([&] { return !main->isRescanRequested(); }));
    EXPECT_EQ(main->getDeviceList()->GetNumberRows(), 1);
    EXPECT_EQ(main->getSelectedDeviceId(), "PD:b");
    EXPECT_EQ(controller->findDevice("PD:b"), b);
    // Without a wizard installed the wizard buttons stay off even with a selection.
    EXPECT_FALSE(enabled(QZMMain::Diagnostics));
}

namespace {

// Records the card of every wizard the main window opens.
class RecordingWizards : public WizardLauncher {
public:
    // The launcher is moved into the window, so its record is kept outside it, in a vector of the
    // test, where it can be read after each click.
    explicit RecordingWizards(std::vector<std::string>& cards) : m_cards(cards) {}
    // Notes the card and returns at once: no dialog opens, and the click that led here comes back
    // to the test.
    void runWizard(WizardKind, QZMDevice& device, wxWindow*) override { m_cards.push_back(device.getIdentifier()); }

private:
    std::vector<std::string>& m_cards;
};

// A key pressed in the device list, as the grid's window hands it on.
void pressInList(wxGrid* list, int code, bool shift) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    key.m_shiftDown = shift;
    key.SetEventObject(list);
    list->ProcessWindowEvent(key);
}

}  // namespace

// After a rescan that listed other cards before the chosen one, keys move on
// from the chosen card's row and choose one card: the wizard opens on the card
// whose row is selected, and an empty list takes the keys without a toolkit
// check failing.
TEST_F(MainWindowTest, KeysAfterARescanChooseOneCardAndTheWizardOpensOnIt) {
    FakeDeviceManager* devices = nullptr;
    if (!startProgram([&] {
            auto manager = std::make_unique<FakeDeviceManager>();
            // Three cards, so that the middle one, "c", has a neighbour on each side for Up and
            // Down to reach.
            for (const char* name : {"b", "c", "d"}) manager->plugPhysical(imageCard(name, "/nonexistent/card", 100));
            devices = manager.get();
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    std::vector<std::string> wizards;
    main->setWizardLauncher(std::make_unique<RecordingWizards>(wizards));
    wxGrid* list = main->getDeviceList();
    // Clicks Rescan and waits until the window has carried it out. The lambda returns nothing, as
    // ASSERT_TRUE requires.
    const auto rescan = [&] {
        click(QZMMain::Rescan);
        ASSERT_TRUE(pumpUntil([&] { return !main->isRescanRequested(); }));
    };
    // One key press and the card expected to be chosen after it, starting from "PD:c". `keys` only
    // labels a failure.
    struct Case {
        const char* keys;
        int code;
        bool shift;
        const char* chosen;
    };
    // Space stays on "c", Down goes to "d" and Up to "b". Shift makes no difference to the result,
    // so Shift+Down ends on "d" alone and not on "c" and "d".
    const Case cases[] = {
        {"Shift+Space", WXK_SPACE, true, "PD:c"},
        {"Space", WXK_SPACE, false, "PD:c"},
        {"Shift+Down", WXK_DOWN, true, "PD:d"},
        {"Shift+Up", WXK_UP, true, "PD:b"},
        {"Down", WXK_DOWN, false, "PD:d"},
    };
    int attached = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case starts from "c" again, since the case before may have moved on to "b" or "d".
        main->selectDevice("PD:c");
        // Another card listed before the chosen one moves its row down.
        devices->plugPhysical(imageCard("a" + std::to_string(attached++), "/nonexistent/card", 100));
        rescan();
        // `attached` was already raised above. In the first case it is 1 and the list is a0, b, c,
        // d, with "c" in row 2; in the fifth it is 5 and "c" is in row 6.
        const int row = 2 + attached - 1;
        ASSERT_EQ(list->GetCellValue(row, 0).utf8_string(), "PD:c");
        EXPECT_EQ(main->getSelectedDeviceId(), "PD:c");
        // The grid moves from its cursor, which is separate from the selected rows. Were the
        // cursor left in row 1 after the first rescan, it would stand on "b", and Down would
        // choose "c" instead of "d".
        EXPECT_EQ(list->GetGridCursorRow(), row) << "keys would move on from another row";
        pressInList(list, c.code, c.shift);
        // The condition is never true, so this just handles events until the time is up and lets
        // what the key set off take effect.
        pumpUntil([] { return false; }, 0.2);
        EXPECT_EQ(main->getSelectedDeviceId(), c.chosen);
        // In a wxGrid, Shift with an arrow key normally extends the selection, so the number of
        // selected rows is checked as well as the chosen card.
        const wxArrayInt selected = list->GetSelectedRows();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(list->GetCellValue(selected[0], 0).utf8_string(), c.chosen);
        click(QZMMain::Diagnostics);
        ASSERT_FALSE(wizards.empty());
        // The newest entry is the wizard this click opened. It has to name the card in the
        // selected row, so row, selection and wizard agree.
        EXPECT_EQ(wizards.back(), c.chosen);
    }
    // Five cases plugged in a0 to a4; with the three first cards that makes eight, and the list
    // becomes empty.
    for (const char* name : {"a0", "a1", "a2", "a3", "a4", "b", "c", "d"}) devices->unplug(std::string("PD:") + name);
    rescan();
    ASSERT_EQ(list->GetNumberRows(), 0);
    for (int code : {WXK_SPACE, WXK_DOWN, WXK_UP}) pressInList(list, code, true);
    pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(main->getSelectedDeviceId(), "");
    // Emptied so that an entry from the cases above can't be taken for a wizard opened by the next
    // click.
    wizards.clear();
    click(QZMMain::Diagnostics);
    EXPECT_TRUE(wizards.empty());
}

// A row tells whether its card is still listed: a rescan that loses the card
// draws the row again.
TEST_F(MainWindowTest, RescanRedrawsTheRowsOfACardThatWentAway) {
    FakeDeviceManager* devices = nullptr;
    if (!startProgram([&] {
            auto manager = std::make_unique<FakeDeviceManager>();
            manager->plugPhysical(imageCard("a", "/nonexistent/a", 100));
            devices = manager.get();
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    // Queued but not started: it is there just to have a row that names the card.
    queue(std::make_unique<OperationDiagnosticSequentialRead>("PD:a"));
    int paints = 0;
    // A grid draws its cells on a child window of its own, so the paint events are counted there
    // and not on the grid.
    main->getOperationList()->GetGridWindow()->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        // Without Skip the grid's own paint handler would not be called and the rows would not be
        // drawn.
        event.Skip();
    });
    ASSERT_TRUE(pumpUntil([&] { return paints > 0; }));
    pumpUntil([] { return false; }, 0.5);  // every paint of the start is over
    // Counted from zero once the window is at rest, so that a paint seen later comes after the
    // rescan and not from the start.
    paints = 0;
    devices->unplug("PD:a");
    click(QZMMain::Rescan);
    // The redraw is looked for only after the rescan is done and the card has left the list, which
    // is the moment its row has something new to show.
    ASSERT_TRUE(pumpUntil([&] { return !main->isRescanRequested() && controller->getDeviceCount() == 0; }));
    EXPECT_TRUE(pumpUntil([&] { return paints > 0; }, 2)) << "the row still shows the card as listed";
}

TEST_F(MainWindowTest, AForcedCloseCancelsTheRunAndTheWindowGoesAtOnce) {
    ScratchFolder scratch;
    if (!startWithBigCard(scratch)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    Operation* read = queue(std::make_unique<OperationDiagnosticRandomRead>("PD:big"));
    click(QZMMain::Start);
    ASSERT_TRUE(pumpUntil([&] { return read->getStatus().state == osRunning; }));
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, main->GetId());
    close.SetEventObject(main);
    // A handler may not veto this close, unlike the one from Close(false), so the run cannot be
    // kept and is cancelled.
    close.SetCanVeto(false);
    main->GetEventHandler()->ProcessEvent(close);
    expectClosedOnceStopped();
    // `read` is still valid although the frame is gone, because the operation belongs to the
    // controller's manager.
    EXPECT_EQ(read->getStatus().state, osFailed);
    EXPECT_EQ(read->getStatus().result, resCancelled);
}

// A button whose dialog took the pointer's leaving is not left highlighted.
TEST_F(MainWindowTest, ButtonsAreNotLeftHighlightedAfterTheirDialog) {
    if (!startProgram([] { return std::make_unique<FakeDeviceManager>(); }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    WXUtils::TransparentButton* button = main->getButton(QZMMain::Options);
    // The middle of the button, so that the position in the event lies inside it whatever its
    // size.
    const wxSize size = button->GetClientSize();
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    enter.SetEventObject(button);
    enter.SetPosition(wxPoint(size.x / 2, size.y / 2));
    // Handed to the button directly: it takes the highlight without the real pointer being over
    // it. The check that follows makes sure there is a highlight to end.
    button->GetEventHandler()->ProcessEvent(enter);
    ASSERT_TRUE(button->isHovering());
    // The real pointer is put 400 pixels right of and below the window's corner, so that it
    // doesn't rest on the button when endHighlight is called.
    wxUIActionSimulator().MouseMove(main->GetScreenPosition() + wxPoint(400, 400));
    GuiSession::pump();
    main->endHighlight(QZMMain::Options);
    EXPECT_FALSE(button->isHovering());
}

// The device lines say what keeps a card from being read or written, and an
// unmounted volume's free space as unknown.
TEST_F(MainWindowTest, DeviceLinesTellWriteProtectionAndMissingAccess) {
    if (!startProgram([] {
            auto manager = std::make_unique<FakeDeviceManager>();
            FakeDeviceSetup locked = imageCard("locked", "/nonexistent/locked", 2048);
            locked.readOnly = true;
            manager->plugPhysical(locked);
            FakeDeviceSetup closed = imageCard("closed", "/nonexistent/closed", 2048);
            // Read access is taken away while the card is not write-protected, so the line
            // expected for "closed" can come only from the missing access.
            closed.readAccess = false;
            closed.readOnly = false;
            manager->plugPhysical(closed);
            FakeDeviceSetup volume;
            volume.identifier = "LD:closed1";
            volume.uniquePath = "/nonexistent/closed1";
            volume.blockCount = 2048;
            volume.readAccess = false;
            manager->plugLogical(volume);
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    // Builds one line from the device's exported properties and the translated text of the key.
    // The expected strings are the English texts and change with them.
    const auto line = [&](const std::string& id, const std::string& key) {
        Translation::Variables variables;
        controller->findDevice(id)->exportProperties(variables);
        return Utils::toUTF8(controller->translate(key, variables));
    };
    EXPECT_EQ(line("PD:locked", "WindowMain.PhysicalDeviceLine3"), "Ready, write-protected - /nonexistent/locked");
    EXPECT_EQ(line("PD:closed", "WindowMain.PhysicalDeviceLine3"),
              "Needs root or the \"disk\" group - /nonexistent/closed");
    EXPECT_EQ(line("PD:locked", "WindowMain.PhysicalDeviceInfoLine6"),
              "Medium present: yes, writable: no (write-protected)");
    // 2048 blocks of 512 bytes are 1 MiB, shown as "1.0 MiB".
    EXPECT_EQ(line("LD:closed1", "WindowMain.LogicalDeviceLine2"), "1.0 MiB, needs root or the \"disk\" group");
    // A volume that cannot be read has a label nobody knows, not none.
    EXPECT_EQ(line("LD:closed1", "WindowMain.LogicalDeviceLine1"), "Volume, label unknown");
    EXPECT_EQ(line("LD:closed1", "WindowMain.LogicalDeviceInfoLine2"), "Label: unknown   Serial: unknown");
    EXPECT_EQ(line("LD:closed1", "WindowMain.LogicalDeviceInfoLine5"), "Free and used blocks: unknown");
}

// What an unprivileged user sees of a card and its volume: every line of their
// rows fits the list as the window first opens; in a list made narrower a
// line ends in an ellipsis rather than in a letter cut at the edge; an
// information line that wraps is as high as its lines.
TEST_F(MainWindowTest, DeviceRowsAndInformationLinesAreReadWhole) {
    if (!startProgram([] {
            auto manager = std::make_unique<FakeDeviceManager>();
            FakeDeviceSetup card = imageCard("loop10", "/dev/loop10", 2048);
            card.readAccess = false;
            // The card names its volume here and the volume names its card in physicalIds below,
            // so the two are linked from both sides.
            card.logicalIds = {"LD:loop10p1"};
            manager->plugPhysical(card);
            FakeDeviceSetup volume;
            volume.identifier = "LD:loop10p1";
            volume.uniquePath = "/dev/loop10p1";
            volume.blockCount = 2048;
            volume.readAccess = false;
            volume.physicalIds = {"PD:loop10"};
            volume.mountPoints = {"/media/card"};
            manager->plugLogical(volume);
            // A copy of the closed volume, with its size and mount point, then changed into a
            // readable one that belongs to no card. Its long serial is what makes an information
            // line wrap further down.
            FakeDeviceSetup named = volume;
            named.identifier = "LD:sdb1";
            named.uniquePath = "/dev/sdb1";
            named.readAccess = true;
            named.volumeLabel = "EXTCARD";
            named.volumeSerial = "f045d069-f025-4b62-967f-d2e88f65bdd4";
            named.physicalIds = {};
            manager->plugLogical(named);
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    wxGrid* list = main->getDeviceList();
    ASSERT_EQ(list->GetNumberRows(), 3);
    // The single column is to fill the list before its width is used below; measured earlier,
    // `room` could be taken from a width that is not final.
    pumpUntil([&] { return list->GetColSize(0) == list->GetGridWindow()->GetClientSize().GetWidth(); });
    // GetCellRenderer hands out a counted reference that the caller has to release. The smart
    // pointer does so at the end of the test, which keeps the plain pointer below valid until
    // then.
    const wxGridCellRendererPtr cellRenderer(list->GetCellRenderer(0, 0));
    auto* renderer = dynamic_cast<GridCellRendererDevice*>(cellRenderer.get());
    ASSERT_NE(renderer, nullptr);
    const QZMRows::DeviceRowMeasures& measures = renderer->getMeasures();
    // What is left for text: the column less the icon and a border on both sides. A column of 300
    // with an icon of 40 and borders of 5 would leave 250.
    const int room = list->GetColSize(0) - measures.iconWidth - 2 * measures.horizontalTextBorder;
    wxMemoryDC measure;
    // Widths depend on the font, so the text is measured in the one the controller gives for the
    // device list.
    measure.SetFont(controller->getFont("DeviceList"));
    for (int row = 0; row < list->GetNumberRows(); ++row) {
        QZMDeviceWrapper* device = controller->getDevice(row);
        Translation::Variables variables;
        device->exportProperties(variables);
        // The number of the line is added to this, which gives keys such as
        // "WindowMain.PhysicalDeviceLine1" up to the renderer's lineCount.
        const std::string base = device->getDeviceClass() == Devices::dcPhysical ? "WindowMain.PhysicalDeviceLine"
                                                                                  : "WindowMain.LogicalDeviceLine";
        for (int n = 1; n <= measures.lineCount; ++n) {
            const wxString text = wxString::FromUTF8(Utils::toUTF8(controller->translate(base + std::to_string(n), variables)));
            EXPECT_LE(measure.GetTextExtent(text).GetWidth(), room) << text;
        }
    }

    // Drawn 200 pixels wide: the columns at the row's right edge stay empty.
    const wxRect narrow(0, 0, 200, measures.itemHeight);
    wxBitmap bitmap(narrow.width, narrow.height, 24);
    {
        // The block ends the drawing context before the bitmap is converted, since a bitmap should
        // not be read while it is selected into one.
        wxMemoryDC dc(bitmap);
        // The attribute comes with a reference that belongs to the caller, so DecRef below has to
        // match this call.
        wxGridCellAttr* attr = list->GetOrCreateCellAttr(0, 0);
        renderer->Draw(*list, *attr, dc, narrow, 0, 0, false);
        attr->DecRef();
    }
    const wxImage drawn = bitmap.ConvertToImage();
    const wxColour background = controller->getBackgroundColor("DeviceList");
    // Goes over the right border, from 200 minus the border up to column 199, in the full height
    // of the row. ASSERT_EQ stops at the first wrong pixel instead of reporting each one.
    for (int y = 0; y < drawn.GetHeight(); ++y)
        for (int x = narrow.width - measures.horizontalTextBorder; x < narrow.width; ++x)
            ASSERT_EQ(wxColour(drawn.GetRed(x, y), drawn.GetGreen(x, y), drawn.GetBlue(x, y)), background)
                << "ink at the edge, (" << x << ", " << y << ")";

    // The serial wraps the label line at the pane's width.
    main->SetSize(wxSize(860, 580));
    main->selectDevice("LD:sdb1");
    GuiSession::pump();
    // Waits until the label line is higher than the line above it, a sign that it has wrapped. The
    // outcome isn't checked here; the line count below does that with a clearer message.
    pumpUntil([&] { return main->getInfoLine(1)->GetSize().GetHeight() > main->getInfoLine(0)->GetSize().GetHeight(); }, 2);
    WXUtils::TransparentText* label = main->getInfoLine(1);
    wxClientDC dc(label);
    std::vector<wxString> lines;
    // Wraps the text again at the width the line has now, to learn how many lines it needs. Two
    // lines need at least twice the character height.
    WXUtils::TransparentText::wrapLines(dc, *label, lines, label->GetClientSize().GetWidth());
    ASSERT_GE(lines.size(), 2u) << "the label line does not wrap: " << label->GetLabel();
    EXPECT_GE(label->GetSize().GetHeight(), int(lines.size()) * dc.GetCharHeight()) << label->GetLabel();
    // Compares neighbours among the six lines, 0 with 1 up to 4 with 5: a line that grew must have
    // pushed the next one down and not cover it.
    for (int i = 0; i + 1 < 6; ++i)
        EXPECT_LE(main->getInfoLine(i)->GetRect().GetBottom(), main->getInfoLine(i + 1)->GetRect().GetTop()) << i;
    const wxWindow* panel = label->GetParent();
    // The panel has to end inside its parent and the last line inside the panel, or the growth
    // would push text out of sight.
    EXPECT_LE(panel->GetRect().GetBottom(), panel->GetParent()->GetClientSize().GetHeight());
    EXPECT_LE(main->getInfoLine(5)->GetRect().GetBottom(), panel->GetClientSize().GetHeight());
    screenshot(main, "qzm-main-rows-screenshot.png");
}

// A close the user may refuse asks; Yes cancels the run and the window goes
// at once; the frame is destroyed once the run has stopped.
TEST_F(MainWindowTest, ClosingDuringARunAsksAndYesCancelsIt) {
    ScratchFolder scratch;
    if (!startWithBigCard(scratch)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    Operation* read = queue(std::make_unique<OperationDiagnosticRandomRead>("PD:big"));
    Operation* next = queue(std::make_unique<OperationDiagnosticSequentialRead>("PD:big"));
    int asked = 0;
    // The comma counts the question first and then gives Yes as the answer.
    main->setMessenger([&](const wxString&, const wxString&, int) { return ++asked, UIWindows::kMessageYes; });
    click(QZMMain::Start);
    ASSERT_TRUE(pumpUntil([&] { return read->getStatus().state == osRunning; }));
    // True means the close was accepted, although the run has only been told to stop; the worker
    // is waited for in expectClosedOnceStopped.
    EXPECT_TRUE(main->Close(false));
    EXPECT_EQ(asked, 1);
    expectClosedOnceStopped();
    EXPECT_EQ(read->getStatus().state, osFailed);
    EXPECT_EQ(read->getStatus().result, resCancelled);
    EXPECT_EQ(next->getStatus().state, osNotRun);
}

namespace {

// Takes the place of the platform's shell: it notes what was to be opened and starts nothing.
// `opens` is the answer it gives, which lets a test play a system without a browser.
class RecordingShell : public Platform::Shell {
public:
    bool start(const std::string& target, const std::string& folder) override {
        targets.push_back(target);
        folders.push_back(folder);
        return opens;
    }
    bool opens = true;
    std::vector<std::string> targets;
    std::vector<std::string> folders;
};

}  // namespace

TEST_F(MainWindowTest, HelpOpensTheAddressFromTheResourceFolder) {
    if (!startProgram([] { return std::make_unique<FakeDeviceManager>(); }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    int told = 0;
    wxString text;
    main->setMessenger([&](const wxString& message, const wxString&, int) {
        ++told;
        text = message;
        return UIWindows::kMessageOk;
    });
    RecordingShell shell;
    // `shell` is a local object, so the previous shell is put back right after the click, before a
    // failing ASSERT could leave the test with the local one still set.
    Platform::Shell* previous = Platform::setShell(&shell);
    click(QZMMain::Help);
    Platform::setShell(previous);
    // Asserted before the elements are read, as targets[0] must not be touched in an empty vector.
    ASSERT_EQ(shell.targets.size(), 1u);
    EXPECT_EQ(shell.targets[0], "https://www.example.com/qzm/help/");
    EXPECT_EQ(shell.folders[0], controller->getApplicationResourcePath());
    EXPECT_EQ(told, 0);

    // No browser to start: the user is told where the help is.
    shell.opens = false;
    Platform::setShell(&shell);
    click(QZMMain::Help);
    Platform::setShell(previous);
    // One message for the second click, none for the first: the box is the fallback and not an
    // addition to the browser.
    EXPECT_EQ(told, 1);
    EXPECT_NE(text.Find("https://www.example.com/qzm/help/"), wxNOT_FOUND);
}

// Help's box (or the browser) takes the pointer's leaving: once it is closed
// with the pointer elsewhere, Help is not left highlighted.
TEST_F(MainWindowTest, HelpIsNotLeftHighlightedAfterItsBox) {
    if (!startProgram([] { return std::make_unique<FakeDeviceManager>(); }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    WXUtils::TransparentButton* help = main->getButton(QZMMain::Help);
    // Stands for the time the box is open: the pointer moves off and events are handled before the
    // answer is given, so the highlight has to end after this returns.
    main->setMessenger([&](const wxString&, const wxString&, int) {
        wxUIActionSimulator().MouseMove(main->GetScreenPosition() + wxPoint(400, 400));
        GuiSession::pump();
        return UIWindows::kMessageOk;
    });
    RecordingShell shell;
    // With false the start fails and the messenger moves the pointer; with true no box comes up,
    // so the pointer is moved before the click instead.
    for (bool opens : {false, true}) {
        const wxSize size = help->GetClientSize();
        wxMouseEvent enter(wxEVT_ENTER_WINDOW);
        enter.SetEventObject(help);
        enter.SetPosition(wxPoint(size.x / 2, size.y / 2));
        help->GetEventHandler()->ProcessEvent(enter);
        // Also makes sure in the second round that the button can be highlighted again after the
        // first.
        ASSERT_TRUE(help->isHovering());
        shell.opens = opens;
        if (opens) wxUIActionSimulator().MouseMove(main->GetScreenPosition() + wxPoint(400, 400));
        Platform::Shell* previous = Platform::setShell(&shell);
        click(QZMMain::Help);
        Platform::setShell(previous);
        GuiSession::pump();
        EXPECT_FALSE(help->isHovering()) << (opens ? "after the browser" : "after the box");
    }
}

// A rescan asked for during a run is refused then, and done once the run ends.
TEST_F(MainWindowTest, ARescanDuringARunIsDoneWhenItEnds) {
    ScratchFolder scratch;
    const std::string image = makeImage(scratch, "big.img", 64u << 20);
    FakeDeviceManager* devices = nullptr;
    if (!startProgram([&] {
            auto manager = std::make_unique<FakeDeviceManager>();
            manager->plugPhysical(imageCard("big", image, (64u << 20) / 512));
            // A second card that the run doesn't use, so that it can be unplugged without
            // disturbing the read on "big".
            manager->plugPhysical(imageCard("other", "/nonexistent/other", 100));
            devices = manager.get();
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    Operation* read = queue(std::make_unique<OperationDiagnosticRandomRead>("PD:big"));
    click(QZMMain::Start);
    ASSERT_TRUE(pumpUntil([&] { return read->getStatus().state == osRunning; }));
    devices->unplug("PD:other");
    click(QZMMain::Rescan);
    // Handles events for a while, to give a rescan the chance to happen too early. The checks
    // after it then show that the request was kept but not carried out: still two rows.
    pumpUntil([] { return false; }, 0.3);
    ASSERT_TRUE(controller->getOperationManager().hasWorker());
    EXPECT_TRUE(main->isRescanRequested());
    EXPECT_EQ(main->getDeviceList()->GetNumberRows(), 2);
    click(QZMMain::Cancel);
    ASSERT_TRUE(pumpUntil([&] { return !controller->getOperationManager().hasWorker(); }, 30));
    // No second click on Rescan: the request left open from the run is carried out by itself, and
    // the list drops to one row.
    EXPECT_TRUE(pumpUntil([&] { return !main->isRescanRequested(); }));
    EXPECT_EQ(main->getDeviceList()->GetNumberRows(), 1);
}

namespace {

// Steps until the run is cancelled; its end notes whether the device manager
// was still there.
class EndlessOperation : public Operation {
public:
    // The base class needs a kind, so an existing one is given. Both references point at objects
    // of the test, which have to outlive the operation.
    EndlessOperation(const std::string& device, const std::atomic<bool>& managerGone, std::atomic<int>& ended)
        : Operation(device, okDiagnosticSequentialRead), m_managerGone(managerGone), m_ended(ended) {}
    ResultCode initialize(QZMDevice&) override { return resOK; }
    // True asks for another step, so the operation doesn't end by itself. The short sleep keeps
    // the worker from using a full processor.
    bool step(Platform::DirectDevice&) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    // Writes 2 if the manager was gone by then and 1 if not; 0 stays if this is not reached. The
    // values are atomic because the worker and the test use them from different threads.
    void finalize() override { m_ended = m_managerGone ? 2 : 1; }

private:
    const std::atomic<bool>& m_managerGone;
    std::atomic<int>& m_ended;
};

class WatchedDeviceManager : public FakeDeviceManager {
public:
    explicit WatchedDeviceManager(std::atomic<bool>& gone) : m_gone(gone) {}
    // The body runs before the base class is taken down, so the flag is up from the first moment
    // of the destruction.
    ~WatchedDeviceManager() override { m_gone = true; }

private:
    std::atomic<bool>& m_gone;
};

}  // namespace

// The controller going while a run is active stops the worker before the
// device wrappers and the device manager go.
TEST_F(MainWindowTest, DeletingTheControllerEndsTheRunBeforeTheDevicesGo) {
    ScratchFolder scratch;
    const std::string image = makeImage(scratch, "card.img", 1u << 20);
    std::atomic<bool> managerGone{false};
    if (!startProgram([&] {
            auto manager = std::make_unique<WatchedDeviceManager>(managerGone);
            manager->plugPhysical(imageCard("card", image, (1u << 20) / 512));
            return manager;
        }))
        GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    std::atomic<int> ended{0};  // 1: before the manager went, 2: after
    Operation* run = queue(std::make_unique<EndlessOperation>("PD:card", managerGone, ended));
    click(QZMMain::Start);
    ASSERT_TRUE(pumpUntil([&] { return run->getStatus().state == osRunning; }));
    // The window goes before the controller it shows. Destroy leaves the deletion of a frame to
    // the event loop, so events are pumped before the controller is reset.
    main->Destroy();
    main = nullptr;
    GuiSession::pump();
    // Ends the run as part of the destruction. `run` points into the controller's operations and
    // may not be used after this line.
    controller.reset();
    EXPECT_TRUE(managerGone);
    // 1 proves the order: the worker finished while the manager existed. A 0 would mean it had not
    // finished by the time reset() returned.
    EXPECT_EQ(ended, 1) << "the worker ran on after the devices were deleted";
}
