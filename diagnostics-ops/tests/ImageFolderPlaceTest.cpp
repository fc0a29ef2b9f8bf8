// The place of a backup's or a restore's image is judged when the operation
// starts, on the folder it then opens, and the image goes through that open
// folder: a folder that became the card's own (a bind mount of a folder on
// the card made after the image was chosen) gets nothing, and the card keeps
// its bytes; a folder mounted over it while the backup runs gets nothing
// either. Root only: mounts are made in a mount namespace of the test's own.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "framework/TranslationVariables.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/TmpfsMount.h"
#include "testsupport/UnreadableImage.h"
#include "testsupport/UserMounts.h"

namespace {

namespace fs = std::filesystem;

// An operation run alone over a finder's cards: its last status and what it
// tells then.
struct Ran {
    bool ended = false;
    OperationStatus status;
    Translation::Variables told;
};
Ran runAlone(TestFinder& finder, std::unique_ptr<OperationBackupRestore> operation) {
    OperationBackupRestore& queued = *operation;
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    manager.start();
    Ran ran;
    ran.ended = runToEnd(manager);
    ran.status = queued.getStatus();
    queued.exportProperties(ran.told);
    return ran;
}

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
        // Chosen, queued, then the card's folder is bound over it.
        UserMounts mounts(work / "mounts");
        if (c.boundFromCard) {
            ASSERT_FALSE(mounts.typed("a bind mount", "/",
                                      "mount --bind " + ShellCommand::quote(card.path() + "/DCIM") + " " +
                                          ShellCommand::quote(work / "out"),
                                      work / "out")
                             .empty());
        }
        // The card's own writes (the folders made on it) reach its image
        // first: the kernel's writeback would otherwise change it meanwhile.
        ShellCommand::run("sync");
        const std::string before = ShellCommand::md5sumOf(work / "card.img");
        const Ran ran = runAlone(finder, std::move(operation));
        ASSERT_TRUE(ran.ended);
        EXPECT_EQ(ShellCommand::md5sumOf(work / "card.img"), before) << "the card was written";
        if (!c.boundFromCard) {
            EXPECT_EQ(ran.status.state, osCompleted);
            EXPECT_EQ(ShellCommand::md5sumOf(image), before);
            EXPECT_EQ(ran.told.get("OperationImageOnCard"), "");
            continue;
        }
        EXPECT_EQ(ran.status.state, osFailed);
        EXPECT_EQ(ran.status.result, resAccessDenied);
        EXPECT_EQ(ran.told.get("OperationImageOnCard"), "1");
        EXPECT_TRUE(fs::is_empty(card.path() + "/DCIM")) << "something was made in the card's folder";
    }
}

// Backups into views whose server's command line names only a file (a
// configuration file, an interpreter's script) with the card's folder written
// inside: where their bytes go cannot be told, so the backup fails saying why;
// one whose mount's source names that folder is on the card. And a card that
// is a loop device over its image served by a server naming it only in its
// environment: the image's own loop mount is on it, another volume cannot be
// told. The card keeps its bytes, its folder stays empty.
TEST(ImageFolderPlaceTest, ViewsNamingTheirSourceOnlyInAFileGetNothing) {
    if (UserMounts::passThroughServer().empty() || !LoopDevice::available())
        GTEST_SKIP() << "needs the pass-through FUSE helper and loop devices";
    ScratchFolder work;
    PrivateVolume card(work / "card.img", work / "card", 8 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    TmpfsMount elsewhere(1 << 20);
    if (!elsewhere.isMounted()) GTEST_SKIP() << "a tmpfs could not be mounted";
    const uint64_t blocks = (8 << 20) / 512;
    fs::create_directories(card.path() + "/DCIM");
    { std::ofstream(work / "view.conf") << card.path() << "/DCIM\n"; }
    { std::ofstream(work / "view.py") << card.path() << "/DCIM\n"; }
    UserMounts mounts(work / "mounts");
    const auto q = ShellCommand::quote;
    const auto serve = [&](const std::string& how, const std::string& command, const std::string& point) {
        const std::string mounted = mounts.typed(how, work.path(),
                                                 "(" + command + " " + q(work / point) +
                                                     " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do "
                                                     "mountpoint -q " + q(work / point) + " && break; sleep 0.05; done",
                                                 work / point);
        EXPECT_FALSE(mounted.empty()) << how;
        return mounted;
    };
    const std::string server = q(UserMounts::passThroughServer());
    const std::string configured = serve("a view configured by a file", server + " --conf=view.conf -", "mounts/conf");
    const std::string scripted = serve("a view of a script", server + " --script view.py -", "mounts/script");
    const std::string alias = serve("an alias remote",
                                    server + " --conf=view.conf --fsname=" + q(card.path() + "/DCIM") + " -",
                                    "mounts/alias");
    const std::string served = serve("the card's image named in its server's environment",
                                     "PASS_THROUGH_SOURCE=" + q(work / "card.img") + " " + server + " -",
                                     "mounts/environment");
    if (configured.empty() || scripted.empty() || alias.empty() || served.empty()) return;
    LoopDevice loop(served + "/card.img", 512, true);
    ASSERT_TRUE(loop.ok());
    // `untold`: what the failed row says of why the place cannot be told
    // ("" where it lies on the card; the operation asks only the folder's
    // side why).
    struct Case {
        const char* name;
        std::string card;  // the card's node
        std::string folder;
        const char* untold;
    };
    const Case cases[] = {
        {"a view whose source is in its configuration file", work / "card.img", configured,
         "holds and names no file or folder"},
        {"a view whose source is in its script", work / "card.img", scripted, "holds and names no file or folder"},
        {"a view whose mount's source is the card's folder", work / "card.img", alias, ""},
        {"the served card's image's own loop mount", loop.node(), card.path(), ""},
        {"another volume, the served card's storage untold", loop.node(), elsewhere.path(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFinder finder;
        finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, c.card, 512, blocks));
        auto operation = std::make_unique<OperationBackup>("PD:card");
        operation->setFileName(c.folder + "/Card.IMG");
        ShellCommand::run("sync");
        const std::string before = ShellCommand::md5sumOf(work / "card.img");
        const Ran ran = runAlone(finder, std::move(operation));
        ASSERT_TRUE(ran.ended);
        EXPECT_EQ(ran.status.state, osFailed);
        EXPECT_EQ(ran.status.result, resAccessDenied);
        EXPECT_EQ(ran.told.get("OperationImageOnCard"), "1");
        if (*c.untold == '\0')
            EXPECT_EQ(ran.told.get("OperationImagePlaceUntold"), "");
        else
            EXPECT_NE(ran.told.get("OperationImagePlaceUntold").find(c.untold), std::string::npos)
                << ran.told.get("OperationImagePlaceUntold");
        EXPECT_FALSE(fs::exists(c.folder + "/Card.IMG"));
        ShellCommand::run("sync");
        EXPECT_EQ(ShellCommand::md5sumOf(work / "card.img"), before) << "the card was written";
        EXPECT_TRUE(fs::is_empty(card.path() + "/DCIM")) << "something was made in the card's folder";
    }
}

// A folder in a view whose server names nothing that stores its files (its
// relative source, one file, moved away from under its working folder; the
// view's root still answers): where its bytes
// go cannot be told, so it may be the card; the backup fails saying why,
// unless the user agreed to that place, and then it is not refused for it
// (the view, its source gone, fails the image instead).
TEST(ImageFolderPlaceTest, AFolderWhoseStorageCannotBeToldGetsNothingUnlessAgreed) {
    if (UserMounts::passThroughServer().empty()) GTEST_SKIP() << "built without the pass-through FUSE helper";
    for (const bool agreed : {false, true}) {
        SCOPED_TRACE(agreed ? "agreed to" : "not agreed to");
        ScratchFolder work;
        PrivateVolume card(work / "card.img", work / "card", 8 << 20);
        if (!card.ok()) GTEST_SKIP() << card.why();
        { std::ofstream(work / "source.img") << "served"; }
        UserMounts mounts(work / "mounts");
        const std::string view = mounts.view("a one-file view", work.path(), "source.img", "mounts/view");
        ASSERT_FALSE(view.empty());
        fs::rename(work / "source.img", work / "moved.img");
        TestFinder finder;
        finder.add(
            std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, work / "card.img", 512, (8 << 20) / 512));
        auto operation = std::make_unique<OperationBackup>("PD:card");
        operation->setFileName(view + "/Card.IMG");
        operation->setUntoldPlaceAgreed(agreed);
        ShellCommand::run("sync");
        const std::string before = ShellCommand::md5sumOf(work / "card.img");
        const Ran ran = runAlone(finder, std::move(operation));
        ASSERT_TRUE(ran.ended);
        EXPECT_EQ(ran.status.state, osFailed);
        if (agreed) {
            EXPECT_EQ(ran.told.get("OperationImagePlaceUntold"), "");
            EXPECT_EQ(ran.told.get("OperationImageOnCard"), "");
        } else {
            EXPECT_EQ(ran.status.result, resAccessDenied);
            EXPECT_NE(ran.told.get("OperationImagePlaceUntold").find("holds and names no file or folder"),
                      std::string::npos)
                << ran.told.get("OperationImagePlaceUntold");
        }
        EXPECT_EQ(ScratchFolder::read(work / "moved.img"), "served");
        EXPECT_EQ(ShellCommand::md5sumOf(work / "card.img"), before);
    }
}

// A folder mounted over the image's folder while the backup runs changes
// nothing: the image is written, named and synced in the folder opened at the
// start, and the folder mounted there gets nothing.
TEST(ImageFolderPlaceTest, AMountOverTheFolderDuringTheRunChangesNothing) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without the unreadable_image_fs helper";
#else
    if (::geteuid() != 0) GTEST_SKIP() << "bind mounts need root";
    // Mounts made from here on stay in this thread's namespace.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of our own";
    constexpr uint64_t kBlocks = 8192;
    constexpr uint64_t kHeld = 4096;  // reads from here on wait until released
    ScratchFolder work;
    const std::string card = work.write("card.img", TestSupport::randomBytes(kBlocks * 512, 31));
    UnreadableImage served(UNREADABLE_IMAGE_FS, card, kHeld * 512, 512, UnreadableImage::Fault::hang);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    fs::create_directories(work / "out");
    fs::create_directories(work / "decoy");
    TestFinder finder;
    finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, served.path(), 512, kBlocks));
    auto operation = std::make_unique<OperationBackup>("PD:card");
    const std::string image = work / "out/Card.IMG";
    operation->setFileName(image);
    OperationBackup* backup = operation.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    manager.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (backup->getStatus().currentSector < kHeld && std::chrono::steady_clock::now() < deadline) {
        manager.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(backup->getStatus().currentSector, kHeld) << "the backup did not reach the held blocks";
    ASSERT_EQ(ShellCommand::run("mount --bind " + ShellCommand::quote(work / "decoy") + " " +
                                ShellCommand::quote(work / "out"))
                  .exitCode,
              0);
    served.release();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(backup->getStatus().state, osCompleted);
    EXPECT_TRUE(fs::is_empty(work / "decoy")) << "the folder mounted over it got the image";
    ASSERT_EQ(ShellCommand::run("umount " + ShellCommand::quote(work / "out")).exitCode, 0);
    EXPECT_EQ(ShellCommand::md5sumOf(image), ShellCommand::md5sumOf(card));
#endif
}

}  // namespace
