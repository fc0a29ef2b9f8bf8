// kxscan over FAT32 cards of photos (mkfs.vfat, mcopy) with 64 KiB or a few
// sectors that cannot be read (served through FUSE), read as an image file and
// through a loop device: the same finds, with zeros exactly in the bad sectors,
// and the same counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testsupport/ByteSearch.h"
#include "testsupport/PhotoCard.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableLoopDevice.h"

namespace {

namespace fs = std::filesystem;

// A number field of the summary line; -1 when missing.
long long summaryField(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? -1 : std::stoll(json.substr(at + name.size() + 3));
}

struct FailingCardCase {
    const char* name;
    int photos;
    int cardMiB;
    uint64_t holeInto;        // bytes from the last photo's start, then on to the first sector ...
    uint32_t sectorInWindow;  // ... at this place in its 32 KiB window (off the 4 KiB pages when odd)
    uint32_t holeSectors;
};

class KxScanFailingCardTest : public ::testing::TestWithParam<FailingCardCase> {};

TEST_P(KxScanFailingCardTest, TheBadSectorsAloneAreLostOnTheDeviceAsInTheFile) {
#ifndef UNREADABLE_IMAGE_FS
    GTEST_SKIP() << "built without libfuse3-dev";
#else
    for (const char* tool : {"mkfs.vfat", "mcopy", "fusermount3"})
        if (!ShellCommand::haveTool(tool)) GTEST_SKIP() << tool << " missing";
    const FailingCardCase& c = GetParam();
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string card = folder / "card.img";
    const std::vector<std::string> photos = TestSupport::makePhotoCard(card, c.cardMiB, c.photos, folder.path());
    ASSERT_EQ(photos.size(), size_t(c.photos)) << "mkfs.vfat or mcopy failed";
    const std::string& damaged = photos.back();
    const size_t at = TestSupport::findBytes(ScratchFolder::read(card), damaged);
    ASSERT_NE(at, std::string::npos) << "the photo is not stored in one piece";
    ASSERT_EQ(at % 512, 0u);
    const uint64_t holeAt = TestSupport::sectorInWindowAfter(at, c.holeInto, c.sectorInWindow) * 512;
    const uint64_t holeLength = uint64_t(c.holeSectors) * 512;
    ASSERT_GT(at + damaged.size(), holeAt + holeLength + 4096);
    std::string expected = damaged;
    std::fill_n(expected.begin() + (holeAt - at), holeLength, '\0');

    UnreadableLoopDevice device(UNREADABLE_IMAGE_FS, card, holeAt, holeLength);
    if (device.node().empty()) GTEST_SKIP() << device.skipReason();
    // --bad puts a reader of its own in front: one more block, before the photos.
    const struct {
        const char* name;
        std::string path;
        std::string out;
        std::string bad;
    } sources[] = {{"the image file", device.servedPath(), folder / "out-file", ""},
                   {"the loop device", device.node(), folder / "out-device", ""},
                   {"the loop device with a block made bad", device.node(), folder / "out-bad", "100-101"}};
    for (const auto& [name, path, out, bad] : sources) {
        SCOPED_TRACE(name);
        const ShellCommand::Result run = ShellCommand::run(
            "timeout 300 " + std::string(KXSCAN_PROGRAM) + " scan " + ShellCommand::quote(path) + " --out " +
            ShellCommand::quote(out) + (bad.empty() ? "" : " --bad " + bad) + " 2>/dev/null");
        EXPECT_EQ(run.exitCode, 3) << "a find not saved whole\n" << run.output;
        EXPECT_EQ(summaryField(run.output, "defect_blocks"), c.holeSectors + !bad.empty()) << run.output;
        EXPECT_EQ(summaryField(run.output, "finds_offered"), c.photos) << run.output;
        std::vector<std::string> partial;
        std::vector<std::string> whole;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            const std::string bytes = ScratchFolder::read(entry.path().string());
            if (name.find(".partial.") != std::string::npos) {
                partial.push_back(name);
                EXPECT_TRUE(bytes == expected) << name << ": " << bytes.size() << " bytes, the photo " << damaged.size();
            } else {
                whole.push_back(name);
                EXPECT_NE(std::find(photos.begin(), photos.end() - 1, bytes), photos.end() - 1)
                    << name << " is not one of the whole photos";
            }
        }
        EXPECT_EQ(partial.size(), 1u);
        EXPECT_EQ(whole.size(), size_t(c.photos - 1));
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Holes, KxScanFailingCardTest,
    ::testing::Values(
        // 64 KiB from 8 sectors before a 32 KiB window ends.
        FailingCardCase{"OnePhoto64KiB", 1, 64, 128 << 10, 56, 128},
        // Five sectors off the pages, across a window's border.
        FailingCardCase{"OnePhotoFiveOddSectors", 1, 64, 96 << 10, 61, 5},
        // The last of eight photos, 64 KiB about 128 KiB in: the photo before keeps its end.
        FailingCardCase{"EightPhotos", 8, 128, 128 << 10, 56, 128}),
    [](const ::testing::TestParamInfo<FailingCardCase>& info) { return std::string(info.param.name); });

}  // namespace
