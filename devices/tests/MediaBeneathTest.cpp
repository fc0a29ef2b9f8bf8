// The media beneath a folder, found as the system holds them: a card (an
// ext2 volume on a loop device) and every way a user has to write onto it
// without naming it; each is on the card, unrelated volumes are not. Root
// only: mounts and loop devices are made in a mount namespace of the test's
// own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "devices/MediaBeneath.h"
#include "devices/linux/SysfsDeviceSystem.h"
#include "testsupport/PrivateVolume.h"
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
        EXPECT_TRUE(media.untold.empty()) << *media.untold.begin();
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
    for (const std::string& path : elsewhere) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Devices::findMediaBeneath(path).holds(card.node()));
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
    // image, whose loop mount then lies on it; a folder beside does not.
    EXPECT_TRUE(Devices::findMediaBeneath(card.path() + "/recovered").holds(served));
    EXPECT_TRUE(Devices::findMediaBeneath(work / "card.img").holds(served));
    EXPECT_FALSE(Devices::findMediaBeneath(work / "elsewhere/recovered").holds(served));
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

}  // namespace
