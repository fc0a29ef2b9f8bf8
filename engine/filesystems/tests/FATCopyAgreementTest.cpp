#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "filesystems/FATCopyAgreement.h"
#include "filesystems/FATTable.h"

using namespace FileSystems;
using FsTest::put16;

namespace {

// FAT16, one copy at sector 1, the root at sector 2, clusters of one sector
// from sector 3 on. The root names a file of 60 clusters (2..61), then a
// folder at cluster 70 holding a file of 2 clusters (80, 81) whose chain
// copy-wise runs 80 -> 82: its chain is one cluster too long.
struct SmallVolume {
    FileSystemInfo info;
    std::vector<uint8_t> medium = std::vector<uint8_t>(200 * 512, 0);

    SmallVolume() {
        info.type = fstFAT16;
        info.BlockSize = 512;
        info.BlockCount = 150;
        info.RelativeDataSector = 3;
        info.fat1x.NumberOfFATs = 1;
        info.fat1x.OffsetOfFirstFAT = 512;
        info.fat1x.LengthOfFAT = 512;
        link(0, 0xFFF8);
        link(1, 0xFFFF);
        for (uint16_t c = 2; c < 61; ++c) link(c, c + 1);
        link(61, 0xFFFF);
        link(70, 0xFFFF);
        link(80, 82);
        link(82, 81);
        link(81, 0xFFFF);
        entry(2 * 512, FsTest::makeEntry("LONG    BIN", 0x20, 2, 60 * 512));
        entry(2 * 512 + 32, FsTest::makeEntry("DCIM", 0x10, 70, 0));
        entry((3 + 70 - 2) * 512, FsTest::makeEntry("PHOTO   JPG", 0x20, 80, 2 * 512));
    }
    void link(uint16_t cluster, uint16_t next) { put16(medium, 512 + 2 * cluster, next); }
    void entry(size_t at, const RawDirectoryEntry& e) { std::copy(e.begin(), e.end(), medium.begin() + at); }

    CopyAgreement judge(uint64_t maxSteps) {
        FsTest::SectorView view(medium);
        FATTable fat(&info, 0, &view);
        const FATCopyAgreement walk(
            info, 2, 1, medium.size() / 512,
            [this](uint64_t s) { return s < medium.size() / 512 ? medium.data() + s * 512 : nullptr; }, maxSteps);
        return walk.judge(fat);
    }
};

}  // namespace

// A walk cut by its step bound before the photo's chain has not compared:
// its counts are of a part and it says so, whatever they are.
TEST(FATCopyAgreementTest, AWalkStoppedAtItsBoundIsNotComplete) {
    SmallVolume volume;
    struct Case {
        uint64_t maxSteps;
        bool complete;
        uint64_t agreeing, all;
    };
    const Case cases[] = {
        {0, true, 2, 3},     // default bound: the whole tree, the photo's chain too long
        {64, true, 2, 3},    // 60 + 1 + 3 steps: just enough
        {63, false, 2, 3},   // the photo's chain cut by the steps left
        {61, false, 1, 2},   // the folder's chain cut, its file not reached
        {30, false, 0, 1},   // the first file's chain cut: not even it judged whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxSteps);
        const CopyAgreement agreement = volume.judge(c.maxSteps);
        EXPECT_EQ(agreement.complete, c.complete);
        EXPECT_EQ(agreement.agreeing, c.agreeing);
        EXPECT_EQ(agreement.all, c.all);
    }
}

// The default bound grows with the volume: on a FAT32 whose first file is
// longer than the fixed minimum, the walk goes on to the photo behind it.
TEST(FATCopyAgreementTest, TheDefaultBoundGrowsWithTheVolume) {
    const uint64_t longClusters = FATCopyAgreement::minChainSteps + 1000;
    const uint64_t clusters = longClusters + 100;
    const uint64_t fatSectors = (clusters + 2) * 4 / 512 + 1;
    FileSystemInfo info;
    info.type = fstFAT32;
    info.BlockSize = 512;
    info.BlockCount = uint32_t(clusters);
    info.fat32.NumberOfFATs = 1;
    info.fat32.OffsetOfFirstFAT = 512;
    info.fat32.LengthOfFAT = fatSectors * 512;
    info.fat32.RootDirectoryCluster = 2;
    info.RelativeDataSector = 1 + fatSectors;
    std::vector<uint8_t> fatBytes((1 + fatSectors) * 512, 0);
    const auto link = [&](uint64_t cluster, uint32_t next) { FsTest::put32(fatBytes, 512 + 4 * cluster, next); };
    link(0, 0x0FFFFFF8);
    link(1, 0x0FFFFFFF);
    link(2, 0x0FFFFFFF);  // the root
    for (uint64_t c = 3; c < 3 + longClusters - 1; ++c) link(c, uint32_t(c + 1));
    link(3 + longClusters - 1, 0x0FFFFFFF);
    const uint32_t photo = uint32_t(3 + longClusters);
    link(photo, photo + 2);  // two clusters, the chain three long
    link(photo + 2, photo + 1);
    link(photo + 1, 0x0FFFFFFF);
    std::vector<uint8_t> root(512, 0);
    const RawDirectoryEntry big = FsTest::makeEntry("LONG    BIN", 0x20, 3, uint32_t(longClusters * 512));
    const RawDirectoryEntry small = FsTest::makeEntry("PHOTO   JPG", 0x20, photo, 2 * 512);
    std::copy(big.begin(), big.end(), root.begin());
    std::copy(small.begin(), small.end(), root.begin() + 32);
    FsTest::SectorView view(fatBytes);
    FATTable fat(&info, 0, &view);
    const uint64_t rootSector = info.RelativeDataSector;
    const FATCopyAgreement walk(info, 0, 0, rootSector + clusters,
                                [&](uint64_t s) { return s == rootSector ? root.data() : nullptr; });
    const CopyAgreement agreement = walk.judge(fat);
    EXPECT_TRUE(agreement.complete);
    EXPECT_EQ(agreement.all, 3u);       // the root, the long file, the photo
    EXPECT_EQ(agreement.agreeing, 2u);  // the photo's chain is one too long
    EXPECT_EQ(agreement.steps, 1 + longClusters + 3);
}
