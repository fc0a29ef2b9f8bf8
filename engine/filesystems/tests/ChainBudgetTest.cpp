// The chain steps of a volume: a walk costs at most the file's own clusters,
// and once the volume's steps are spent a file whose chain was not followed
// keeps only its first cluster (partial), never the clusters that follow it
// on the volume under its whole size.
#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "filesystems/FSScannerFAT.h"

using namespace FileSystems;

namespace {

// FAT16 with 512-byte clusters: FAT at sector 1 (256 sectors, one copy), a
// root of 32 sectors, then `clusters` clusters; one chain runs 2 -> 3 -> ...
// over all of them.
struct OneLongChain {
    static constexpr uint32_t clusters = 65000;
    OneLongChain() : view(std::vector<uint8_t>((289 + uint64_t(clusters)) * 512, 0)) {
        info.type = fstFAT16;
        info.endSector = 289 + clusters;
        info.BlockSize = 512;
        info.BlockCount = clusters;
        info.RelativeDataSector = 289;
        info.fat1x.NumberOfFATs = 1;
        info.fat1x.OffsetOfFirstFAT = 512;
        info.fat1x.LengthOfFAT = 256 * 512;
        info.fat1x.OffsetOfRootDirectory = 257 * 512;
        info.fat1x.LengthOfRootDirectory = 32 * 512;
        std::vector<uint8_t>& b = view.bytes();
        FsTest::put16(b, 512, 0xFFF8);
        FsTest::put16(b, 514, 0xFFFF);
        for (uint32_t c = 2; c < clusters + 1; ++c) FsTest::put16(b, 512 + 2 * c, uint16_t(c + 1));
        FsTest::put16(b, 512 + 2 * (clusters + 1), 0xFFFF);
    }
    FsTest::SectorView view;
    FileSystemInfo info;
};

uint64_t runBytes(const std::vector<DataRun>& runs) {
    uint64_t bytes = 0;
    for (const DataRun& run : runs) bytes += run.length;
    return bytes;
}

}  // namespace

TEST(ChainBudgetTest, AFileWhoseChainWasNotFollowedKeepsOnlyItsFirstCluster) {
    OneLongChain medium;
    FSScannerFAT scanner(&medium.view, {0, 0}, medium.info);
    ASSERT_EQ(scanner.prepare(), resOK);
    scanner.visitSector(1);  // loads the FAT
    const uint64_t whole = uint64_t(OneLongChain::clusters) * 512;

    // A small file at the start of the long chain costs its own clusters: as
    // many as the budget holds are followed.
    const uint64_t small = 3 * 512;
    const uint64_t manySmall = FSScannerFAT::maxChainStepsTotal / 4 / 2;
    for (uint64_t i = 0; i < manySmall; ++i) {
        std::vector<DataRun> runs;
        scanner.buildRuns(2, small, runs);
        if (i % 100000 == 0 || i + 1 == manySmall) {
            ASSERT_EQ(runBytes(runs), small) << i;
        }
    }

    // Many entries claiming the whole chain spend the rest: each later one is
    // its first cluster, never the data after it taken as its own.
    uint64_t followed = 0;
    uint64_t cut = 0;
    for (int i = 0; i < 200; ++i) {
        std::vector<DataRun> runs;
        scanner.buildRuns(2, whole, runs);
        const uint64_t bytes = runBytes(runs);
        if (bytes == whole) {
            ++followed;
        } else {
            ASSERT_EQ(bytes, 512u) << i;
            ++cut;
        }
    }
    EXPECT_GT(followed, 0u);
    EXPECT_GT(cut, 0u);
}
