// Recorder variables and the recorder row's layout rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "FakeBackend.h"
#include "discrec/Recorder.h"
#include "recovery-ui/GridCellRendererRecorder.h"
#include "recovery-ui/RecorderInfo.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace KXUI {
namespace {

// The numbered mount variables count from 0 in the order of the paths, while MountPoints joins
// them with a single blank and no quoting. For the two paths here this gives "/media/disc /mnt/my
// disc", which cannot be split back reliably, so code that needs single paths has to read
// MountPoint0, MountPoint1 and so on.
TEST(RecorderVariables, MountPointsFollowThePaths) {
    struct Case {
        std::vector<std::string> paths;
        std::map<std::string, std::string> mountVariables;
    };
    const Case cases[] = {
        {{}, {{"MountPoints", ""}}},
        {{"/media/disc", "/mnt/my disc"},
         {{"MountPoint0", "/media/disc"}, {"MountPoint1", "/mnt/my disc"}, {"MountPoints", "/media/disc /mnt/my disc"}}},
    };
    for (const Case& c : cases) {
        // The last two numbers are the load state and the media type, given as plain numbers: 11
        // has to come out as LoadedBlank and 1 as CDR.
        RecorderFacts facts{"/dev/sr0", "DVDRW", "MAKER", "1.02", "BACKUP", c.paths, 11, 1};
        const Translation::Variables variables = makeRecorderVariables(facts);
        std::map<std::string, std::string> expected = {
            {"ID", "/dev/sr0"},         {"ProductID", "DVDRW"}, {"VendorID", "MAKER"},
            {"ProductRevision", "1.02"}, {"VolumeName", "BACKUP"}, {"MediaLoadState", "LoadedBlank"},
            {"MediaType", "CDR"}};
        expected.insert(c.mountVariables.begin(), c.mountVariables.end());
        // The whole set of entries is compared rather than single names, so a surplus variable
        // fails too, for example a MountPoint0 when there are no paths. MountPoints itself must
        // exist even then, with an empty value.
        EXPECT_EQ(variables.getEntries(), (Translation::Variables::Entries(expected.begin(), expected.end())))
            << c.paths.size() << " paths";
    }
}

// Each table is probed at its last entry and one past it. State 12 is a real entry that happens to
// be called "Unknown", whereas 13 and -1 lie outside and give "<Unknown>" in angle brackets. The
// negative case matters because the number is signed and a check of the upper bound alone would
// let it through.
TEST(RecorderVariables, NamesOutsideTheTablesAreUnknown) {
    EXPECT_EQ(RecorderInfo::getMediaLoadStateName(12), "Unknown");
    EXPECT_EQ(RecorderInfo::getMediaLoadStateName(13), "<Unknown>");
    EXPECT_EQ(RecorderInfo::getMediaLoadStateName(-1), "<Unknown>");
    EXPECT_EQ(RecorderInfo::getMediaTypeName(14), "BDRE");
    EXPECT_EQ(RecorderInfo::getMediaTypeName(15), "<Unknown>");
}

// The burn window shows the medium in words: the names become texts, a name
// without a text reads as an unknown disc, other variables stay.
TEST(RecorderVariables, TheMediumIsShownInWords) {
    const std::map<std::string, std::string> texts = {{"WindowBurn.DiscLoadedBlank", "blank"},
                                                      {"WindowBurn.DiscUnknown", "not known"},
                                                      {"WindowBurn.DiscTypeCDR", "CD-R"},
                                                      {"WindowBurn.DiscTypeUnknown", "type not known"}};
    // An empty string is the answer for a key without a text, and that is what makes the fallback
    // to the two Unknown texts happen.
    const auto translate = [&](const std::string& key) {
        const auto found = texts.find(key);
        return found == texts.end() ? std::string() : found->second;
    };
    struct Case {
        int32_t state;
        int32_t type;
        const char* shownState;
        const char* shownType;
    };
    // LoadedBlank leads to the key WindowBurn.DiscLoadedBlank and so to "blank". The second case
    // has valid enum values for which the map above holds no text, the third has numbers outside
    // the tables; both must end at the same fallback.
    for (const Case& c : {Case{DiscRec::LoadedBlank, DiscRec::mtCDR, "blank", "CD-R"},
                          Case{DiscRec::Locked, DiscRec::mtBDRE, "not known", "type not known"},
                          Case{-1, 99, "not known", "type not known"}}) {
        RecorderFacts facts{"/dev/sr0", "DVDRW", "MAKER", "1.02", "BACKUP", {}, c.state, c.type};
        const Translation::Variables shown = readableRecorderVariables(makeRecorderVariables(facts), translate);
        EXPECT_EQ(shown.get("MediaLoadState"), c.shownState) << c.state;
        EXPECT_EQ(shown.get("MediaType"), c.shownType) << c.type;
        EXPECT_EQ(shown.get("VendorID"), "MAKER");
    }
}

// Starts each test with one known drive, "fake:0", that holds no medium. The tests then change the
// drive through the backend and look at the result through a RecorderInfo.
class RecorderInfoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DiscTest::FakeDrive drive;
        drive.state = DiscRec::NoMedia;
        drive.type = DiscRec::mtUnsupported;
        backend.addDrive("fake:0", drive);
        // The rescan comes after addDrive so that the manager meets the drive; findDevice and
        // RecorderInfo then look it up by its id.
        manager.rescanDevices();
    }
    // Declared before the manager because members are constructed in this order and the manager's
    // initializer already uses the backend.
    DiscTest::FakeBackend backend;
    DiscRec::Manager manager{backend};
};

TEST_F(RecorderInfoFixture, ARefreshShowsTheInsertedBlankDisc) {
    RecorderInfo info(manager, "fake:0");
    // Constructing the object reads nothing into the variables; they stay empty until the first
    // getVariables call.
    EXPECT_TRUE(info.variables().isEmpty());
    info.getVariables();
    EXPECT_EQ(info.variables().get("MediaLoadState"), "NoMedia");
    EXPECT_EQ(info.variables().get("VendorID"), "FAKE");
    EXPECT_FALSE(info.variables().has("MountPoint0"));

    // The disc changes in the backend without a rescan of the manager. The next getVariables must
    // still report it, so load state and media type are read anew on each of these calls.
    backend.change("fake:0", [](DiscTest::FakeDrive& d) {
        d.state = DiscRec::LoadedBlank;
        d.type = DiscRec::mtCDR;
    });
    info.getVariables();
    EXPECT_EQ(info.variables().get("MediaLoadState"), "LoadedBlank");
    EXPECT_EQ(info.variables().get("MediaType"), "CDR");
}

TEST_F(RecorderInfoFixture, ARecorderGoneKeepsTheLastVariables) {
    RecorderInfo info(manager, "fake:0");
    info.getVariables();
    const Translation::Variables before = info.variables();
    // An id the manager does not know is accepted by the constructor. The device is then null, and
    // getVariables has to cope with that and leave the variables empty, without touching what the
    // other object holds.
    RecorderInfo stranger(manager, "fake:9");
    EXPECT_EQ(stranger.getDevice(), nullptr);
    stranger.getVariables();
    EXPECT_TRUE(stranger.variables().isEmpty());
    EXPECT_EQ(info.getDevice(), manager.findDevice("fake:0"));
    EXPECT_EQ(info.variables(), before);
}

// A recorder's medium mounted nowhere, then at two places (one with a blank in
// its name, which the mount table escapes): the variables follow the mount
// table as it is at the manager's rescan. The medium is an ext2 image on a
// loop device.
class RecorderMountPoints : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, but TearDown still runs, so it must
        // cope with a fixture that is only partly set up.
        if (::geteuid() != 0 || !ShellCommand::haveTool("losetup") || !ShellCommand::haveTool("mkfs.ext2"))
            GTEST_SKIP() << "loop devices need root, losetup and mkfs.ext2";
        const std::string image = scratch / "disc.img";
        // mkfs.ext2 needs -F because its target is a regular file and not a block device. The
        // output is discarded and only the exit code decides.
        ASSERT_EQ(ShellCommand::run("truncate -s 4M " + ShellCommand::quote(image) + " && mkfs.ext2 -q -F " +
                                    ShellCommand::quote(image) + " >/dev/null 2>&1")
                      .exitCode,
                  0);
        const LoopNodeLock nodeLock;
        const ShellCommand::Result r = ShellCommand::run("losetup -f --show " + ShellCommand::quote(image) + " 2>/dev/null");
        // losetup prints the node it chose followed by a newline, so an output shorter than two
        // characters cannot contain a name. The next step cuts at the newline, turning
        // "/dev/loop7\n" into "/dev/loop7".
        if (r.exitCode != 0 || r.output.size() < 2) GTEST_SKIP() << "the kernel refused a loop device";
        node = r.output.substr(0, r.output.find('\n'));
    }
    void TearDown() override {
        // Unmounting goes in reverse order of mounting and comes before the loop device is
        // detached, since a mounted file system keeps the device in use. Both happen before the
        // members, the scratch folder among them, are destroyed.
        for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
            ShellCommand::run("umount " + ShellCommand::quote(*it) + " 2>/dev/null");
        if (!node.empty()) ShellCommand::run("losetup -d " + ShellCommand::quote(node) + " 2>/dev/null");
    }
    // Creates the folder if needed and mounts the image there. It returns false when mount fails,
    // which leaves the caller to decide between skipping and failing.
    bool mountAt(const std::string& folder) {
        std::filesystem::create_directories(folder);
        if (ShellCommand::run("mount -t ext2 " + ShellCommand::quote(node) + " " + ShellCommand::quote(folder) +
                              " 2>/dev/null")
                .exitCode != 0)
            return false;
        // Only successful mounts are recorded, so TearDown does not try to unmount a folder that
        // was never mounted.
        mounted.push_back(folder);
        return true;
    }

    ScratchFolder scratch;
    // Stays empty until a loop device is attached; TearDown takes that as the sign that there is
    // nothing to detach.
    std::string node;
    std::vector<std::string> mounted;
    DiscTest::FakeBackend backend;
};

TEST_F(RecorderMountPoints, NoneThenTwoFromTheMountTable) {
    // The loop node itself serves as the drive's id, so the recorder looked up below carries the
    // same device name that the mount command uses.
    backend.addDrive(node);
    DiscRec::Manager manager(backend);
    manager.rescanDevices();
    RecorderInfo info(manager, node);
    info.getVariables();
    EXPECT_FALSE(info.variables().has("MountPoint0"));
    EXPECT_TRUE(info.variables().has("MountPoints"));
    EXPECT_EQ(info.variables().get("MountPoints"), "");

    const std::string first = scratch / "media";
    const std::string second = scratch / "my disc";
    // A kernel without ext2 shows itself at the first mount and skips the test. Once that has
    // worked, a failure of the second mount is a real failure.
    if (!mountAt(first)) GTEST_SKIP() << "the kernel cannot mount ext2";
    ASSERT_TRUE(mountAt(second));
    // The rescan has to come before getVariables, otherwise the two new mounts would not be seen.
    manager.rescanDevices();
    info.getVariables();
    EXPECT_EQ(info.variables().get("MountPoint0"), first);
    // The mount table writes the blank as \040, so this comparison with the plain path proves that
    // the escape was undone.
    EXPECT_EQ(info.variables().get("MountPoint1"), second);
    EXPECT_FALSE(info.variables().has("MountPoint2"));
    EXPECT_EQ(info.variables().get("MountPoints"), first + " " + second);
}

TEST(RecorderRowLayout, LinesTouchTheBordersAndSpreadBetween) {
    struct Case {
        int32_t itemHeight, border, lines, lineHeight;
        std::vector<int32_t> offsets;
    };
    // The first line starts at the border and the last at itemHeight - border - lineHeight, with
    // equal steps between. For {70, 5, 4, 14} the last offset is 51 and the step 46/3, giving 5,
    // 20.33, 35.67 and 51. Each offset must be cut from the exact value: adding a step already cut
    // to 15 would end at 50. A single line has no step, so a division by lines - 1 must not be
    // reached.
    const Case cases[] = {
        {64, 4, 1, 16, {4}},
        {64, 4, 2, 16, {4, 44}},  // the last line ends 4 above the bottom
        {64, 4, 3, 16, {4, 24, 44}},
        {70, 5, 4, 14, {5, 20, 35, 51}},  // gap 4/3: middle lines truncated towards zero
    };
    for (const Case& c : cases) {
        const auto offsets = recorderLineOffsets(c.itemHeight, c.border, c.lines, c.lineHeight);
        EXPECT_EQ(offsets, c.offsets) << c.lines << " lines";
    }
    EXPECT_TRUE(recorderLineOffsets(64, 4, 0, 16).empty());
}

// The icon is centred by halving the spare room: (48 - 32) / 2 = 8 across and (64 - 32) / 2 = 16
// down. A spare room of 1 halves to 0. Being too large in one direction is enough for a refusal,
// and the offset is not checked after one.
TEST(RecorderRowLayout, IconOnlyWhenItFitsItsBox) {
    wxPoint offset;
    EXPECT_TRUE(recorderIconOffset(48, 64, wxSize(32, 32), offset));
    EXPECT_EQ(offset, wxPoint(8, 16));
    EXPECT_TRUE(recorderIconOffset(32, 32, wxSize(31, 31), offset));
    EXPECT_EQ(offset, wxPoint(0, 0));
    EXPECT_FALSE(recorderIconOffset(32, 64, wxSize(40, 32), offset));
    EXPECT_FALSE(recorderIconOffset(48, 30, wxSize(32, 32), offset));
}

// The first argument is the selection, the second whether the row is enabled. The two suffixes
// combine, Selection before Disabled, so a row that is both selected and disabled has a style of
// its own.
TEST(RecorderRowLayout, StyleFollowsSelectionAndEnabling) {
    EXPECT_EQ(recorderRowStyle(false, true), "RecorderList");
    EXPECT_EQ(recorderRowStyle(true, true), "RecorderListSelection");
    EXPECT_EQ(recorderRowStyle(false, false), "RecorderListDisabled");
    EXPECT_EQ(recorderRowStyle(true, false), "RecorderListSelectionDisabled");
}

}  // namespace
}  // namespace KXUI
