// The repair wizard end to end on a loop device: backup, wipe and restore
// configured through the wizard controller and the image choice of its pages,
// handed over as Finish does and run by the real operation manager; the
// restored card is the original again (md5sum). Needs root and losetup;
// skipped with a message otherwise. Every loop device is detached.
#include <gtest/gtest.h>

#include <set>

#include "FixedTicks.h"
#include "../../diagnostics-ops/tests/TestDevices.h"
#include "diagnosticsapp/ImageFileChoice.h"
#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationWipe.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

// The card's content as dd reads it past the page cache.
std::string deviceDigest(const std::string& node) { return ShellCommand::md5sumOf(node, "iflag=direct bs=1M"); }

}  // namespace

TEST(RepairRunLoopTest, BackupWipeRestoreGivesTheCardBack) {
    if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
    constexpr uint64_t kBlocks = 8192;  // 4 MiB of 512-byte blocks
    ScratchFolder scratch;
    const std::string cardImage = scratch / "card.img";
    ASSERT_EQ(ShellCommand::run("head -c " + std::to_string(kBlocks * 512) + " /dev/urandom > " +
                                ShellCommand::quote(cardImage)).exitCode, 0);
    LoopDevice loop(cardImage, 512);
    ASSERT_TRUE(loop.ok()) << "losetup failed";
    const std::string original = deviceDigest(loop.node());
    ASSERT_FALSE(original.empty());

    TestFinder finder;
    TestDevice& card =
        finder.add(std::make_unique<TestDevice>("PD:loop", Devices::dcPhysical, loop.node(), 512, kBlocks));
    WizardControllerRepair wizard(card);

    // List page: the backup unticked and ticked again after the wipe and the
    // restore, so it is the newest operation.
    Ticks ticks({1, 3});
    wizard.setListPage(&ticks);
    wizard.leavePage(0);
    wizard.setListPage(&ticks);
    ticks.items = {0, 1, 3};
    ASSERT_TRUE(wizard.canAdvance());
    wizard.nextPage();
    wizard.leavePage(0);
    ASSERT_GT(wizard.getOperation(0)->getId(), wizard.getOperation(1)->getId());

    // Backup page.
    ASSERT_EQ(wizard.getPageIndex(), 1);
    const std::string backupImage = scratch / "backup/card.IMG";
    std::filesystem::create_directories(scratch / "backup");
    ImageFileChoice backupChoice(wizard, *wizard.getBackup());
    EXPECT_EQ(backupChoice.choose(loop.node(), true), ImageFileChoice::Outcome::OnDevice);
    EXPECT_EQ(backupChoice.choose(backupImage, false), ImageFileChoice::Outcome::Accepted);
    ASSERT_TRUE(wizard.canAdvance());
    // Wipe page.
    wizard.nextPage();
    ASSERT_EQ(wizard.getPageIndex(), 2);
    auto* wipe = dynamic_cast<OperationWipe*>(wizard.getOperation(1));
    wipe->setMethod(wmRandom);
    // Restore page: it starts with the backup's image, which is written only by the run.
    wizard.nextPage();
    ASSERT_EQ(wizard.getPageIndex(), 4);
    wizard.prepareRestorePage();
    EXPECT_EQ(wizard.getRestore()->getFileName(), backupImage);
    ASSERT_TRUE(wizard.isLastPage());
    ASSERT_TRUE(wizard.canAdvance());

    // Finish.
    OperationManager manager(finder);
    RecordingListener listener;
    std::string afterWipe;
    const Operation* wiping = wipe;
    listener.onComplete = [&](const std::string& id) {
        if (id == wiping->getId()) afterWipe = deviceDigest(loop.node());
    };
    manager.addEventHandler(&listener);
    ASSERT_TRUE(wizard.finish(manager));
    ASSERT_EQ(manager.getOperationCount(), 3);
    const OperationKind order[] = {okRepairBackup, okRepairWipe, okRepairRestore};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(manager.getOperation(i)->getKind(), order[i]);

    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(Operation::getKindName(order[i]));
        EXPECT_EQ(manager.getOperation(i)->getStatus().state, osCompleted);
        EXPECT_EQ(manager.getOperation(i)->getStatus().result, resOK);
    }
    EXPECT_EQ(ShellCommand::md5sumOf(backupImage), original);
    EXPECT_FALSE(afterWipe.empty());
    EXPECT_NE(afterWipe, original);  // the wipe did overwrite the card
    EXPECT_EQ(deviceDigest(loop.node()), original);
}
