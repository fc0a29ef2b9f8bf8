// The media beneath a folder, found as the system holds them: a card (an
// ext2 volume on a loop device) and every way a user has to write onto it
// without naming it; each is on the card, unrelated volumes are not. Root
// only: mounts and loop devices are made in a mount namespace of the test's
// own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "devices/MediaBeneath.h"
#include "devices/linux/SysfsDeviceSystem.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/PartitionedLoopDevice.h"
#include "testsupport/PrivateVolume.h"
#include "testsupport/RefusingVolume.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/TmpfsMount.h"
#include "testsupport/UserMounts.h"

namespace {

TEST(MediaBeneathTest, EveryWayOntoTheCardLeadsToItAndNoOtherVolumeDoes) {
    ScratchFolder work;
    PrivateVolume card(work / "card.img", work / "card", 16 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    UserMounts mounts(work / "mounts");
    const std::vector<UserMounts::Folder> ways = mounts.ontoVolume(card.path(), work / "card.img");
    ASSERT_GE(ways.size(), 4u);
    const std::string instance = "/devices/virtual/block/" + card.node().substr(5);
    for (const UserMounts::Folder& way : ways) {
        SCOPED_TRACE(way.how + ": " + way.path);
        const Devices::MediaBeneath media = Devices::findMediaBeneath(way.path);
        EXPECT_TRUE(media.holds(card.node()));
        if (way.told)
            EXPECT_TRUE(media.untold.empty()) << *media.untold.begin();
        else
            EXPECT_FALSE(media.untold.empty()) << "the rest of where its bytes go is not shown";
        // The device layer's answer is the same function's.
        EXPECT_EQ(Devices::Linux::SysfsDeviceSystem().devicesHoldingPath(way.path).count(instance), 1u);
        EXPECT_FALSE(std::filesystem::exists(way.path));
    }

    // A link to a folder not made yet on the card leads where it would be made.
    std::filesystem::create_symlink(card.path() + "/later", work / "dangling");
    EXPECT_TRUE(Devices::findMediaBeneath(work / "dangling/recovered").holds(card.node()));

    // Volumes beside it: a plain folder, a tmpfs, a FUSE volume of an image
    // off the card (while those of images on it are mounted).
    TmpfsMount tmpfs(1 << 20);
    std::vector<std::string> elsewhere{work / "elsewhere/recovered"};
    if (tmpfs.isMounted()) elsewhere.push_back(tmpfs.path() + "/recovered");
    if (UserMounts::makeImage(work / "off.img")) {
        const std::string point = mounts.typed("an unrelated fusefat volume", work.path(),
                                               "fusefat -o rw+ off.img offmount", work / "offmount");
        if (!point.empty()) elsewhere.push_back(point + "/recovered");
    }
    // Each shows where its bytes go (fusefat, moved to "/", by the image
    // it holds, as large as its volume).
    for (const std::string& path : elsewhere) {
        SCOPED_TRACE(path);
        const Devices::MediaBeneath media = Devices::findMediaBeneath(path);
        EXPECT_FALSE(media.holds(card.node()));
        EXPECT_TRUE(media.untold.empty()) << *media.untold.begin();
    }
}

// An image file searched while its own volume is mounted through FUSE with
// relative paths: a folder there lies in the image; in another image's
// volume it does not.
TEST(MediaBeneathTest, TheImagesOwnFuseVolumeLiesInTheImage) {
    if (::geteuid() != 0 || !ShellCommand::haveTool("fusefat")) GTEST_SKIP() << "fusefat mounts need root and fusefat";
    ScratchFolder work;
    if (!UserMounts::makeImage(work / "searched.img") || !UserMounts::makeImage(work / "other.img"))
        GTEST_SKIP() << "mkfs.vfat is missing";
    // Outside the test's own namespace no other program sees these mounts.
    PrivateVolume volume(work / "volume.img", work / "volume", 8 << 20);
    if (!volume.ok()) GTEST_SKIP() << volume.why();
    UserMounts mounts(work / "mounts");
    const std::string own = mounts.typed("the image's own fusefat volume", work.path(),
                                         "fusefat -o rw+ searched.img mounts/own", work / "mounts/own");
    const std::string other = mounts.typed("another image's fusefat volume", work.path(),
                                           "fusefat -o rw+ other.img mounts/other", work / "mounts/other");
    if (own.empty() || other.empty()) GTEST_SKIP() << "fusefat could not mount here";
    EXPECT_TRUE(Devices::findMediaBeneath(own + "/recovered").holds(work / "searched.img"));
    EXPECT_TRUE(Devices::findMediaBeneath(work / "searched.img").holds(work / "searched.img"));
    EXPECT_FALSE(Devices::findMediaBeneath(other + "/recovered").holds(work / "searched.img"));
    EXPECT_FALSE(Devices::findMediaBeneath(work / "recovered").holds(work / "searched.img"));
}

// What the folder side's walk alone cannot show (the ways onto the card,
// views that hold nothing and relative overlays among them, are the table of
// UserMounts::ontoVolume above): the searched medium's own side walked down,
// an overlay off the card, and a view the walk cannot see through.
TEST(MediaBeneathTest, TheSearchedSideIsWalkedDownAndWhatCannotBeToldIsSaid) {
    if (UserMounts::passThroughServer().empty() || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs the pass-through FUSE helper and /dev/fuse";
    ScratchFolder work;
    PrivateVolume card(work / "card.img", work / "card", 16 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    std::filesystem::create_directories(work / "low");
    std::filesystem::create_directories(work / "mounts");
    UserMounts mounts(work / "mounts");
    const std::string cwd = work.path();
    const std::string perRequest = mounts.view("a one-file view", cwd, "card.img", "mounts/file");
    ASSERT_FALSE(perRequest.empty());
    const std::string served = perRequest + "/card.img";

    // The searched medium is the served file: its own walk goes down to the
    // image it names, whose loop mount then lies on it. A name is no place
    // the server is known to write: where else its bytes lie cannot be told.
    EXPECT_TRUE(Devices::findMediaBeneath(card.path() + "/recovered").holds(served));
    EXPECT_TRUE(Devices::findMediaBeneath(work / "card.img").holds(served));
    EXPECT_FALSE(Devices::findMediumStorage(served).untold.empty());
    EXPECT_FALSE(Devices::findMediaBeneath(work / "elsewhere/recovered").holds(card.node()));

    // An overlay whose relative upper folder lies on a tmpfs is not on the card.
    std::filesystem::create_directories(work / "t");
    if (!mounts.typed("a tmpfs", cwd, "mount -t tmpfs -o size=3m tmpfs t && mkdir t/up t/wk", work / "t").empty()) {
        const std::string other =
            mounts.typed("an overlay on tmpfs", cwd, "mount -t overlay ov2 -o lowerdir=low,upperdir=t/up,workdir=t/wk "
                                                     "mounts/ov2",
                         work / "mounts/ov2");
        ASSERT_FALSE(other.empty());
        const Devices::MediaBeneath media = Devices::findMediaBeneath(other + "/recovered");
        EXPECT_FALSE(media.holds(card.node()));
        EXPECT_TRUE(media.untold.empty());
    }

    // A view whose relative source is gone from under its working folder
    // names nothing: the walk says it cannot tell.
    std::filesystem::create_directories(work / "gone");
    const std::string lost = mounts.view("a view of a moved folder", cwd, "gone", "mounts/lost");
    ASSERT_FALSE(lost.empty());
    std::filesystem::rename(work / "gone", work / "moved");
    EXPECT_FALSE(Devices::findMediaBeneath(lost + "/recovered").untold.empty());

    // Nor does another server that is only starting (its FUSE device open,
    // no volume mounted yet), whatever its command line names.
    const std::string starting = work / "starting.pid";
    ASSERT_EQ(ShellCommand::run("python3 -c 'import os, sys, time; fd = os.open(\"/dev/fuse\", os.O_RDWR); "
                                "open(sys.argv[1], \"w\").write(str(os.getpid())); time.sleep(60)' " +
                                ShellCommand::quote(starting) + " " + ShellCommand::quote(work / "moved") +
                                " </dev/null >/dev/null 2>&1 & for i in $(seq 100); do [ -s " +
                                ShellCommand::quote(starting) + " ] && break; sleep 0.05; done")
                  .exitCode,
              0);
    EXPECT_FALSE(Devices::findMediaBeneath(lost + "/recovered").untold.empty());
    ShellCommand::run("kill $(cat " + ShellCommand::quote(starting) + ")");
}

// One held file, or a folder as its path was written, shows one place the
// bytes go, not all of them. Each case says why the walk answers as it does.
TEST(MediaBeneathTest, AHeldFileOrAWrittenPathShowsOnePlaceNotAll) {
    if (UserMounts::passThroughServer().empty() || ::access("/dev/fuse", R_OK | W_OK) != 0)
        GTEST_SKIP() << "needs the pass-through FUSE helper and /dev/fuse";
    namespace fs = std::filesystem;
    ScratchFolder work;
    PrivateVolume card(work / "card.img", work / "card", 16 << 20);
    if (!card.ok()) GTEST_SKIP() << card.why();
    // Another card of the same size, formatted alike.
    PrivateVolume other(work / "other.img", work / "othercard", 16 << 20);
    ASSERT_TRUE(other.ok()) << other.why();
    UserMounts mounts(work / "mounts");
    const std::string cwd = work.path();
    for (const char* folder : {"gone", "source", "low", "t", "mounts"}) fs::create_directories(work / folder);

    // `medium`: the card's device unless a row names another; `onCard`
    // nullopt where the walk cannot tell and the answer is where the
    // server's folders lie (which depends on where the test runs).
    struct Case {
        std::string how;
        std::string path;
        std::optional<bool> onCard;
        bool told;
        std::string why;
        std::string medium;
    };
    std::vector<Case> cases;
    const auto add = [&cases](const std::string& how, const std::string& point, std::optional<bool> onCard, bool told,
                              const std::string& why, const std::string& medium = std::string()) {
        ASSERT_FALSE(point.empty()) << how << " could not be made";
        cases.push_back({how, point + "/recovered", onCard, told, why, medium});
    };
    add("a view keeping a state file, whose source moved away",
        mounts.view("a view keeping a state file", cwd, "gone", "mounts/lost", UserMounts::ViewServer{cwd + "/lost.db", false}), false, false,
        "its state file is one place it writes; where its source went nothing shows");
    fs::rename(work / "gone", work / "moved");
    add("a view keeping a state file, of a folder off the card",
        mounts.view("a view of a folder off the card", cwd, "source", "mounts/off", UserMounts::ViewServer{cwd + "/off.db", false}), false, false,
        "its command line names its source, which is no place it is known to write");
    add("a view keeping a state file, of a folder on the card",
        mounts.view("a view of a folder on the card", cwd, "card", "mounts/on", UserMounts::ViewServer{cwd + "/on.db", false}), true, false,
        "its command line names the card's folder: a place to look, on the card");

    // A view that holds its source folder open (as a driver holds its
    // device), whose volume is that folder's file system's size.
    const RefusingVolume holding("fail-close", cwd + "/source", cwd + "/mounts/holding");
    add("a view holding its source folder open", holding.ok() ? holding.path() : std::string(), false, true,
        "the folder it holds lies on a file system of its volume's size and counts");

    // Servers whose command line names a file that is not their storage: a
    // configuration file, an interpreter's script, each naming a folder on
    // the card inside; one whose mount's source names that folder (as
    // rclone's alias remotes do).
    const auto q = ShellCommand::quote;
    fs::create_directories(card.path() + "/DCIM");
    { std::ofstream(work / "view.conf") << card.path() << "/DCIM\n"; }
    { std::ofstream(work / "view.py") << card.path() << "/DCIM\n"; }
    const auto python = [&](const std::string& how, const std::string& options, const std::string& point) {
        return mounts.typed(how, cwd,
                            "(" + q(UserMounts::passThroughServer()) + " " + options + " - " + q(point) +
                                " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q " + q(point) +
                                " && break; sleep 0.05; done",
                            point);
    };
    add("a view whose source is in its configuration file",
        python("a view configured by a file", "--conf=view.conf", cwd + "/mounts/conf"), std::nullopt, false,
        "its configuration file is no place it writes; its source is not seen");
    add("a view whose source is in its script",
        python("a view of a script", "--script view.py", cwd + "/mounts/script"), std::nullopt, false,
        "its script is no place it writes; its source is not seen");
    add("a view whose mount's source names a folder on the card",
        python("an alias remote", "--conf=view.conf --fsname=" + q(card.path() + "/DCIM"), cwd + "/mounts/alias"), true,
        false, "the mount table's source field is a place to look, on the card");

    // The card's image served per request, named only in its server's
    // environment, searched as a file and through a loop device: a folder on
    // the image's own loop mount lies on it; elsewhere it cannot be told.
    const std::string byEnvironment =
        mounts.typed("the card's image named in its server's environment", cwd,
                     "(PASS_THROUGH_SOURCE=" + q(cwd + "/card.img") + " " + q(UserMounts::passThroughServer()) +
                         " - mounts/envimage </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q "
                         "mounts/envimage && break; sleep 0.05; done",
                     cwd + "/mounts/envimage");
    ASSERT_FALSE(byEnvironment.empty());
    LoopDevice overEnvironment(byEnvironment + "/card.img", 512, true);
    ASSERT_TRUE(overEnvironment.ok());
    add("the card's own volume, the searched image named in its server's environment", card.path(), true, false,
        "the medium's server names the image the folder lies in", byEnvironment + "/card.img");
    add("the card's own volume, a loop device over that image searched", card.path(), true, false,
        "the medium's server names the image the folder lies in", overEnvironment.node());
    add("a folder off the card, a loop device over that image searched", cwd + "/beside", std::nullopt, false,
        "the medium's server shows nothing of where it stores", overEnvironment.node());
    // What a device whose own bytes cannot be told lies beneath: any path.
    EXPECT_EQ(Devices::Linux::SysfsDeviceSystem()
                  .devicesHoldingPath(cwd + "/beside")
                  .count("/devices/virtual/block/" + overEnvironment.node().substr(5)),
              1u);

    // Two cards of one size formatted alike, an overlay whose relative upper
    // folder lies on the other one: its size and counts tie with both.
    fs::create_directories(work / "othercard/up");
    fs::create_directories(work / "othercard/wk");
    add("an overlay on another card of the same size",
        mounts.typed("an overlay on another card", cwd,
                     "mount -t overlay ovt -o lowerdir=low,upperdir=othercard/up,workdir=othercard/wk mounts/tie",
                     work / "mounts/tie"),
        false, false, "its upper layer's size and counts match both cards: which one cannot be told");

    // An overlay whose upper layer's file system is mounted nowhere any more:
    // its bind mount and its own mount both taken away.
    add("an overlay whose upper layer is mounted nowhere",
        mounts.typed("an overlay over a layer taken away", cwd,
                     "mount -t tmpfs -o size=3m tmpfs t && mkdir t/up t/wk && mkdir -p b && mount --bind t b && "
                     "mount -t overlay ov -o lowerdir=" + cwd + "/low,upperdir=" + cwd + "/b/up,workdir=" + cwd +
                         "/b/wk mounts/gonelayer && umount -l b && umount -l t",
                     work / "mounts/gonelayer"),
        false, false, "its upper folder's path leads to another file system, and none mounted matches its layer");

    // The card's image served by the one-file server, started by a relative
    // name and an absolute mount point; it moves to "/" as it mounts. Only
    // the shell's folder (its PWD) still leads to the image it holds.
    const std::string oneFile = UserMounts::oneFileServer();
    const auto serve = [&](const std::string& how, const std::string& environment, const std::string& point) {
        const auto q = ShellCommand::quote;
        return mounts.typed(how, cwd,
                            "(" + environment + q(oneFile) + " card.img 0 0 " + q(point) +
                                " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q " + q(point) +
                                " && break; sleep 0.05; done",
                            point);
    };
    const std::string served = serve("the card's image served by a relative name", "", cwd + "/mounts/served");
    add("a folder beside an image served by a relative name", served.empty() ? served : cwd + "/beside", false, true,
        "the name, taken in the folder its shell was in, is the file it holds", served + "/card.img");
    add("the served image's own volume", served.empty() ? served : card.path(), true, true,
        "that volume lies in the file it holds", served + "/card.img");
    // Its shell's folder holds another file of that name: the held image is
    // not shown to be all it stores.
    fs::create_directories(work / "other");
    fs::copy_file(work / "card.img", work / "other/card.img");
    const std::string misled = serve("an image served by a relative name, PWD elsewhere",
                                     "PWD=" + ShellCommand::quote(work / "other") + " ", cwd + "/mounts/misled");
    add("a folder beside an image served by a relative name its PWD does not lead to",
        misled.empty() ? misled : cwd + "/beside", false, true,
        "the image it holds is as large as its volume; what its names lead to is only looked at",
        misled + "/card.img");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.how + " (" + c.why + ")");
        const Devices::MediaBeneath media = Devices::findMediaBeneath(c.path);
        const std::string medium = c.medium.empty() ? card.node() : c.medium;
        if (c.onCard) {
            EXPECT_EQ(media.holds(medium), *c.onCard);
        }
        const Devices::MediaBeneath storage = Devices::findMediumStorage(medium);
        EXPECT_EQ(media.untold.empty() && storage.untold.empty(), c.told)
            << (media.untold.empty() ? "" : *media.untold.begin()) << (storage.untold.empty() ? "" : *storage.untold.begin());
    }
}

// A loop device over a partition's node stores into that partition: a folder
// on its volume lies on the partition and its disk, and a folder on the
// partition's own volume lies on the loop device.
TEST(MediaBeneathTest, ALoopDeviceOverAPartitionNodeLiesOnThatPartition) {
    if (!LoopDevice::available() || !ShellCommand::haveTool("mkfs.ext2") || !ShellCommand::haveTool("sfdisk"))
        GTEST_SKIP() << "needs root, losetup, sfdisk and mkfs.ext2";
    ScratchFolder work;
    // The mounts stay in a namespace of the test's own.
    PrivateVolume other(work / "other.img", work / "other", 4 << 20);
    if (!other.ok()) GTEST_SKIP() << other.why();
    LoopDevice::blankImage(work / "disk.img", 16 << 20);
    PartitionedLoopDevice disk(work / "disk.img", "label: dos\nstart=2048, type=83\n", 1);
    if (disk.node().empty()) GTEST_SKIP() << "the partitioned loop device could not be made";
    const std::string partition = disk.partition(1);
    ASSERT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\"; mkfs.ext2 -q -F " + ShellCommand::quote(partition))
                  .exitCode,
              0);
    LoopDevice overPartition(partition, 512, true);
    ASSERT_TRUE(overPartition.ok());
    UserMounts mounts(work / "mounts");
    const std::string throughLoop = mounts.typed("the partition through a loop device", "/",
                                                 "mount -o ro " + ShellCommand::quote(overPartition.node()) + " " +
                                                     ShellCommand::quote(work / "mounts/loop"),
                                                 work / "mounts/loop");
    const std::string direct = mounts.typed("the partition itself", "/",
                                            "mount -o ro " + ShellCommand::quote(partition) + " " +
                                                ShellCommand::quote(work / "mounts/direct"),
                                            work / "mounts/direct");
    ASSERT_FALSE(throughLoop.empty());
    ASSERT_FALSE(direct.empty());

    const Devices::MediaBeneath onLoop = Devices::findMediaBeneath(throughLoop + "/recovered");
    EXPECT_TRUE(onLoop.holds(disk.node()));
    EXPECT_TRUE(onLoop.holds(partition));
    EXPECT_TRUE(onLoop.untold.empty());
    EXPECT_TRUE(Devices::findMediaBeneath(direct + "/recovered").holds(overPartition.node()));
    // Neither lies on another volume, nor another volume on them.
    EXPECT_FALSE(onLoop.holds(other.node()));
    EXPECT_FALSE(Devices::findMediaBeneath(other.path() + "/recovered").holds(overPartition.node()));
}

}  // namespace
