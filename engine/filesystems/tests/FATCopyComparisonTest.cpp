// A live file's chain asked of every FAT copy: a copy is passed over only on
// evidence about this file's own chain (it does not end at the file's size,
// or it runs into a chain every copy gives); another file's link that one copy
// alone points into the chain is that file's damage. Where the copies left
// give the chain apart the file keeps the clusters they share (partial); where
// a copy's chain steps are spent it was not compared, and the file keeps its
// first cluster (partial), whatever the copy used gives.
#include <gtest/gtest.h>

#include <numeric>

#include "FsTestSupport.h"
#include "filesystems/FSScannerFAT.h"

using namespace FileSystems;

namespace {

// FAT16 with 512-byte clusters and `copies` copies of 256 sectors from
// sector 1, a root of 32 sectors, then `clusters` clusters; every copy the
// same until edited.
struct Copies {
    static constexpr uint32_t clusters = 65000;
    static constexpr uint32_t fatSectors = 256;
    explicit Copies(uint32_t copies)
        : copies(copies), dataStart(1 + copies * fatSectors + 32), bytes((dataStart + uint64_t(clusters)) * 512, 0) {
        info.type = fstFAT16;
        info.endSector = dataStart + clusters;
        info.BlockSize = 512;
        info.BlockCount = clusters;
        info.RelativeDataSector = dataStart;
        info.fat1x.NumberOfFATs = uint8_t(copies);
        info.fat1x.OffsetOfFirstFAT = 512;
        info.fat1x.LengthOfFAT = fatSectors * 512;
        info.fat1x.OffsetOfRootDirectory = (1 + copies * fatSectors) * 512;
        info.fat1x.LengthOfRootDirectory = 32 * 512;
        link(0, 0xFFF8);
        link(1, 0xFFFF);
        // Each cluster holds its own number, so runs show which were read.
        for (uint32_t c = 2; c < clusters + 2; ++c) FsTest::put32(bytes, size_t(dataStart + c - 2) * 512, c);
    }
    // In every copy, or in copy `only` (0-based) alone.
    void link(uint32_t cluster, uint32_t next, int only = -1) {
        for (uint32_t copy = 0; copy < copies; ++copy)
            if (only < 0 || uint32_t(only) == copy)
                FsTest::put16(bytes, 512 + (size_t(copy) * fatSectors) * 512 + 2 * cluster, uint16_t(next));
    }
    void chain(const std::vector<uint32_t>& clusters, int only = -1) {
        for (size_t i = 0; i < clusters.size(); ++i) link(clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0xFFFF, only);
    }
    uint32_t copies;
    uint64_t dataStart;
    std::vector<uint8_t> bytes;
    FileSystemInfo info;
};

// A scanner over `medium` with its copies loaded and settled.
struct Scan {
    explicit Scan(Copies& medium) : view(medium.bytes), scanner(&view, {0, 0}, medium.info), medium(medium) {
        EXPECT_EQ(scanner.prepare(), resOK);
        for (uint32_t copy = 0; copy < medium.copies; ++copy) scanner.visitSector(1 + copy * Copies::fatSectors);
    }
    // The clusters a live file's runs read, in order, and why they fall short.
    std::vector<uint32_t> read(uint32_t first, uint64_t size, ChainBreak& why) {
        std::vector<DataRun> runs;
        VolumeObjectImpl node(nullptr, false);
        scanner.buildRuns(first, size, runs, false, &node);
        why = node.chainBreak;
        std::vector<uint32_t> clusters;
        for (const DataRun& run : runs)
            for (uint64_t at = run.position; at < run.position + run.length; at += 512)
                clusters.push_back(uint32_t(medium.bytes[at] | medium.bytes[at + 1] << 8 | medium.bytes[at + 2] << 16));
        return clusters;
    }
    FsTest::SectorView view;
    FSScannerFAT scanner;
    Copies& medium;
};

std::vector<uint32_t> range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> clusters(count);
    std::iota(clusters.begin(), clusters.end(), first);
    return clusters;
}

}  // namespace

// A photo of clusters 10..19 and a file Z of 30..33, on two and three copies.
TEST(FATCopyComparisonTest, OnlyEvidenceAboutTheFilesOwnChainPassesACopyOver) {
    const std::vector<uint32_t> photo = range(10, 10);
    struct Edit {
        uint32_t cluster, next;
        int copy;
    };
    struct Case {
        const char* what;
        uint32_t copies;
        std::vector<Edit> edits;
        std::vector<uint32_t> read;
        ChainBreak why;
    };
    const Case cases[] = {
        {"copies equal", 2, {}, photo, ChainBreak::none},
        // Copy 1 gives free cluster 50 in place of 12 and ends at the size;
        // Z's last link in copy 2 alone points into the photo: that is Z's
        // damage, and neither copy is shown wrong.
        {"a free cluster in copy 1, Z into the photo in copy 2",
         2,
         {{11, 50, 0}, {50, 13, 0}, {12, 0, 0}, {33, 15, 1}},
         {10, 11},
         ChainBreak::copiesDisagree},
        {"the same with three copies, Z into the photo in copies 2 and 3",
         3,
         {{11, 50, 0}, {50, 13, 0}, {12, 0, 0}, {33, 15, 1}, {33, 15, 2}},
         {10, 11},
         ChainBreak::copiesDisagree},
        // Copy 1 runs the photo into Z's chain, whose own link every copy
        // gives: copy 1 is shown wrong, copy 2 followed.
        {"copy 1 runs the photo into Z", 2, {{16, 31, 0}}, photo, ChainBreak::none},
        {"copy 1 runs the photo into Z, three copies", 3, {{16, 31, 0}}, photo, ChainBreak::none},
        // Swapped in copy 1: both end at the size, nothing shows which is right.
        {"12 and 11 swapped in copy 1", 2, {{10, 12, 0}, {12, 11, 0}, {11, 13, 0}}, {10}, ChainBreak::copiesDisagree},
        {"a free link in copy 2", 2, {{14, 0, 1}}, photo, ChainBreak::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Copies medium(c.copies);
        medium.chain(photo);
        medium.chain({30, 31, 32, 33});
        for (const Edit& e : c.edits) medium.link(e.cluster, e.next, e.copy);
        Scan scan(medium);
        ChainBreak why = ChainBreak::ended;
        EXPECT_EQ(scan.read(10, 10 * 512, why), c.read);
        EXPECT_EQ(why, c.why);
        // Z as every copy but the damaged one gives it: whole.
        EXPECT_EQ(scan.read(30, 4 * 512, why), (std::vector<uint32_t>{30, 31, 32, 33}));
    }
}

// Three copies; a long file L whose chain copy 1 ends at its first cluster
// spends the other copies' chain steps (theirs 60,000 clusters each time).
// Before: a photo whose clusters copy 1 swaps is partial as the copies give it
// apart, one copy 1 breaks off is whole along the others, one all copies give
// alike whole. Once spent: each is not compared and keeps its first cluster,
// never copy 1's chain whole.
TEST(FATCopyComparisonTest, AFileThePerCopyStepsWereSpentBeforeIsNotCompared) {
    Copies medium(3);
    const std::vector<uint32_t> swapped = range(10, 5), broken = range(20, 5), alike = range(30, 5);
    for (const auto* each : {&swapped, &broken, &alike}) medium.chain(*each);
    medium.link(10, 12, 0);
    medium.link(12, 11, 0);
    medium.link(11, 13, 0);
    medium.link(22, 0, 0);
    medium.link(40, 0xFFFF);
    const std::vector<uint32_t> longChain = range(100, 60000);
    medium.chain(longChain);
    medium.link(100, 0xFFFF, 0);
    Scan scan(medium);
    const uint64_t longBytes = uint64_t(longChain.size()) * 512;
    ChainBreak why = ChainBreak::none;
    EXPECT_EQ(scan.read(10, 5 * 512, why), (std::vector<uint32_t>{10}));
    EXPECT_EQ(why, ChainBreak::copiesDisagree);
    EXPECT_EQ(scan.read(20, 5 * 512, why), broken);
    EXPECT_EQ(why, ChainBreak::none);
    EXPECT_EQ(scan.read(30, 5 * 512, why), alike);
    EXPECT_EQ(why, ChainBreak::none);

    // Each read of L costs copy 1 one step, the others 60,001 each.
    const uint64_t reads = FSScannerFAT::maxChainStepsTotal / (longChain.size() + 1) + 1;
    size_t notCompared = 0;
    for (uint64_t i = 0; i < reads; ++i) {
        std::vector<DataRun> runs;
        VolumeObjectImpl node(nullptr, false);
        scan.scanner.buildRuns(100, longBytes, runs, false, &node);
        notCompared += node.chainBreak == ChainBreak::notCompared;
    }
    EXPECT_GT(notCompared, 0u);
    for (uint32_t first : {10u, 20u, 30u}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(scan.read(first, 5 * 512, why), (std::vector<uint32_t>{first}));
        EXPECT_EQ(why, ChainBreak::notCompared);
    }
    // A file of one cluster has nothing to compare past it: whole.
    EXPECT_EQ(scan.read(40, 300, why), (std::vector<uint32_t>{40}));
    EXPECT_EQ(why, ChainBreak::none);
}
