// Recorder variables and the recorder row's layout rules.
#include <gtest/gtest.h>

#include "FakeBackend.h"
#include "discrec/Recorder.h"
#include "recovery-ui/GridCellRendererRecorder.h"
#include "recovery-ui/RecorderInfo.h"

namespace KXUI {
namespace {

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
        RecorderFacts facts{"/dev/sr0", "DVDRW", "MAKER", "1.02", "BACKUP", c.paths, 11, 1};
        const Translation::Variables variables = makeRecorderVariables(facts);
        std::map<std::string, std::string> expected = {
            {"ID", "/dev/sr0"},         {"ProductID", "DVDRW"}, {"VendorID", "MAKER"},
            {"ProductRevision", "1.02"}, {"VolumeName", "BACKUP"}, {"MediaLoadState", "LoadedBlank"},
            {"MediaType", "CDR"}};
        expected.insert(c.mountVariables.begin(), c.mountVariables.end());
        EXPECT_EQ(variables.getEntries(), (Translation::Variables::Entries(expected.begin(), expected.end())))
            << c.paths.size() << " paths";
    }
}

TEST(RecorderVariables, NamesOutsideTheTablesAreUnknown) {
    EXPECT_EQ(RecorderInfo::getMediaLoadStateName(12), "Unknown");
    EXPECT_EQ(RecorderInfo::getMediaLoadStateName(13), "<Unknown>");
    EXPECT_EQ(RecorderInfo::getMediaLoadStateName(-1), "<Unknown>");
    EXPECT_EQ(RecorderInfo::getMediaTypeName(14), "BDRE");
    EXPECT_EQ(RecorderInfo::getMediaTypeName(15), "<Unknown>");
}

class RecorderInfoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        DiscTest::FakeDrive drive;
        drive.state = DiscRec::NoMedia;
        drive.type = DiscRec::mtUnsupported;
        backend.addDrive("fake:0", drive);
        manager.rescanDevices();
    }
    DiscTest::FakeBackend backend;
    DiscRec::Manager manager{backend};
};

TEST_F(RecorderInfoFixture, ARefreshShowsTheInsertedBlankDisc) {
    RecorderInfo info(manager, "fake:0");
    EXPECT_TRUE(info.variables().isEmpty());
    info.getVariables();
    EXPECT_EQ(info.variables().get("MediaLoadState"), "NoMedia");
    EXPECT_EQ(info.variables().get("VendorID"), "FAKE");
    EXPECT_FALSE(info.variables().has("MountPoint0"));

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
    RecorderInfo stranger(manager, "fake:9");
    EXPECT_EQ(stranger.getDevice(), nullptr);
    stranger.getVariables();
    EXPECT_TRUE(stranger.variables().isEmpty());
    EXPECT_EQ(info.getDevice(), manager.findDevice("fake:0"));
    EXPECT_EQ(info.variables(), before);
}

TEST(RecorderRowLayout, LinesTouchTheBordersAndSpreadBetween) {
    struct Case {
        int32_t itemHeight, border, lines, lineHeight;
        std::vector<int32_t> offsets;
    };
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

TEST(RecorderRowLayout, IconOnlyWhenItFitsItsBox) {
    wxPoint offset;
    EXPECT_TRUE(recorderIconOffset(48, 64, wxSize(32, 32), offset));
    EXPECT_EQ(offset, wxPoint(8, 16));
    EXPECT_TRUE(recorderIconOffset(32, 32, wxSize(31, 31), offset));
    EXPECT_EQ(offset, wxPoint(0, 0));
    EXPECT_FALSE(recorderIconOffset(32, 64, wxSize(40, 32), offset));
    EXPECT_FALSE(recorderIconOffset(48, 30, wxSize(32, 32), offset));
}

TEST(RecorderRowLayout, StyleFollowsSelectionAndEnabling) {
    EXPECT_EQ(recorderRowStyle(false, true), "RecorderList");
    EXPECT_EQ(recorderRowStyle(true, true), "RecorderListSelection");
    EXPECT_EQ(recorderRowStyle(false, false), "RecorderListDisabled");
    EXPECT_EQ(recorderRowStyle(true, false), "RecorderListSelectionDisabled");
}

}  // namespace
}  // namespace KXUI
