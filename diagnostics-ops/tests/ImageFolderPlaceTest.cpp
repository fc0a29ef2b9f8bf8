// The place of a backup's or a restore's image is judged when the operation
// starts, on the folder it then opens, and the image goes through that open
// folder: a folder that became the card's own (a bind mount of a folder on
// the card made after the image was chosen) gets nothing, and the card keeps
// its bytes. Root only: the card is an ext2 volume on a loop device in a mount
// namespace of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "framework/TranslationVariables.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UserMounts.h"

namespace {

namespace fs = std::filesystem;

TEST(ImageFolderPlaceTest, AFolderMountedFromTheCardAfterItWasChosenGetsNothing) {
    struct Case {
        const char* name;
        OperationKind kind;
        bool boundFromCard;
    };
    const Case cases[] = {
        {"a backup into a folder bound from the card", okRepairBackup, true},
        {"a restore from a folder bound from the card", okRepairRestore, true},
        {"a backup into a folder of its own", okRepairBackup, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder work;
        PrivateVolume card(work / "card.img", work / "card", 8 << 20);
        if (!card.ok()) GTEST_SKIP() << card.why();
        const uint64_t blocks = (8 << 20) / 512;
        fs::create_directories(card.path() + "/DCIM");
        fs::create_directories(work / "out");
        // A restore's image as chosen: the card's own bytes, in the folder.
        const std::string image = work / "out/Card.IMG";
        if (c.kind == okRepairRestore) fs::copy_file(work / "card.img", image);
        TestFinder finder;
        finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, work / "card.img", 512, blocks));
        std::unique_ptr<OperationBackupRestore> operation;
        if (c.kind == okRepairBackup)
            operation = std::make_unique<OperationBackup>("PD:card");
        else
            operation = std::make_unique<OperationRestore>("PD:card");
        operation->setFileName(image);
        OperationBackupRestore* queued = operation.get();
        // Chosen, queued, then the card's folder is bound over it.
        UserMounts mounts(work / "mounts");
        if (c.boundFromCard)
            ASSERT_FALSE(mounts.typed("a bind mount", "/",
                                      "mount --bind " + ShellCommand::quote(card.path() + "/DCIM") + " " +
                                          ShellCommand::quote(work / "out"),
                                      work / "out")
                             .empty());
        const std::string before = ShellCommand::md5sumOf(work / "card.img");
        OperationManager manager(finder);
        manager.addOperation(std::move(operation));
        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        Translation::Variables told;
        queued->exportProperties(told);
        EXPECT_EQ(ShellCommand::md5sumOf(work / "card.img"), before) << "the card was written";
        if (!c.boundFromCard) {
            EXPECT_EQ(queued->getStatus().state, osCompleted);
            EXPECT_EQ(ShellCommand::md5sumOf(image), before);
            EXPECT_EQ(told.get("OperationImageOnCard"), "");
            continue;
        }
        EXPECT_EQ(queued->getStatus().state, osFailed);
        EXPECT_EQ(queued->getStatus().result, resAccessDenied);
        EXPECT_EQ(told.get("OperationImageOnCard"), "1");
        EXPECT_TRUE(fs::is_empty(card.path() + "/DCIM")) << "something was made in the card's folder";
    }
}

}  // namespace
