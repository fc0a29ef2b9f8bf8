/*
 * Checks the small types that the file-system analyses share: the set of sector ranges, the
 * file-system record with its text dump, and two wrappers around a data view. The range tests
 * build a set from a list of ranges and mostly compare its printed form, so the stream operator is
 * under test together with insertion and erasure. The view tests compare returned pointers with
 * addresses inside the medium's own buffer, which shows both the position and that no copy was
 * made.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "FsTestSupport.h"
#include "filesystems/ClippedSubsetDataView.h"
#include "filesystems/DataViewDelegate.h"
#include "filesystems/FileSystemInfo.h"
#include "filesystems/SectorRangeSet.h"

using namespace FileSystems;

namespace {

std::string print(const SectorRangeSet& set) {
    std::ostringstream out;
    out << set;
    return out.str();
}

// Inserts in the order listed, so a case can test that order does not affect the merged result.
SectorRangeSet setOf(std::initializer_list<SectorRange> ranges) {
    SectorRangeSet set;
    for (const SectorRange& range : ranges) set.insert(range);
    return set;
}

}  // namespace

TEST(SectorRangeSetTest, InsertMergesOverlappingAndTouchingRanges) {
    struct Case {
        std::initializer_list<SectorRange> inserted;
        std::string printed;
    };
    // Ranges are given as first sector and count but printed as first and exclusive end. In the
    // bridging case {12, 20} covers [12,32>, which overlaps [10,15> and [30,35>, so all three
    // become [10,35>.
    const Case cases[] = {
        {{}, ""},
        {{{10, 10}, {20, 10}}, "[10,30>"},               // touching after
        {{{20, 10}, {10, 10}}, "[10,30>"},               // touching before
        {{{10, 10}, {0, 0}}, "[10,20>"},                 // count 0 changes nothing
        {{{10, 5}, {30, 5}, {12, 20}}, "[10,35>"},       // bridges two ranges
        {{{10, 5}, {30, 5}, {16, 2}}, "[10,15>,[16,18>,[30,35>"},
        {{{10, 100}, {20, 5}}, "[10,110>"},              // inside
        {{{5, 1}, {1, 2}, {3, 2}}, "[1,6>"},
        {{{~uint64_t(0) - 1, 10}}, "[18446744073709551614,18446744073709551615>"},  // end held at all-ones
    };
    for (const Case& c : cases) EXPECT_EQ(print(setOf(c.inserted)), c.printed);
}

TEST(SectorRangeSetTest, ContainsNeedsOneStoredRangeCoveringTheWholeRange) {
    // Holds [10,20> and [25,30>. The range {19, 2} fails because sector 20 is already outside, and
    // an empty range counts as not contained even when it starts inside a stored one.
    const SectorRangeSet set = setOf({{10, 10}, {25, 5}});
    EXPECT_TRUE(set.contains({12, 3}));
    EXPECT_TRUE(set.contains({10, 10}));
    EXPECT_FALSE(set.contains({15, 12}));  // spans the gap
    EXPECT_FALSE(set.contains({12, 0}));
    EXPECT_FALSE(set.contains({19, 2}));
    EXPECT_FALSE(SectorRangeSet().contains({0, 1}));
}

TEST(SectorRangeSetTest, NextStartAndErase) {
    SectorRangeSet set = setOf({{10, 10}, {30, 5}});
    // A sector inside a range is its own next start. Ends are exclusive, so 20 moves on to 30 and
    // 35 finds nothing.
    EXPECT_EQ(set.nextStart(0), 10u);
    EXPECT_EQ(set.nextStart(15), 15u);
    EXPECT_EQ(set.nextStart(20), 30u);
    EXPECT_EQ(set.nextStart(35), SectorRangeSet::none);
    EXPECT_EQ(SectorRangeSet().nextStart(0), SectorRangeSet::none);

    set.erase({12, 2});
    EXPECT_EQ(print(set), "[10,12>,[14,20>,[30,35>");
    set.erase({0, 11});
    // Covers [18,32>, cutting the tail of one range and the head of the next in a single call.
    set.erase({18, 14});
    EXPECT_EQ(print(set), "[11,12>,[14,18>,[32,35>");
    set.erase({0, 100});
    EXPECT_TRUE(set.empty());
}

TEST(FileSystemTypeTest, Names) {
    // Zero is a valid type named "Unknown"; values outside the table, negative ones included, give
    // the bracketed name instead.
    const std::pair<FileSystemType, std::string> cases[] = {{0, "Unknown"}, {1, "FAT12"}, {2, "FAT16"},
                                                            {3, "FAT32"},   {4, "exFAT"}, {5, "NTFS"},
                                                            {6, "<Unknown>"}, {-1, "<Unknown>"}};
    for (const auto& [type, name] : cases) EXPECT_EQ(getFileSystemTypeName(type), name);
}

TEST(FileSystemInfoTest, DumpsTheFieldsOfItsKind) {
    FileSystemInfo fat16;
    fat16.type = fstFAT16;
    fat16.firstSector = 63;
    fat16.endSector = 1063;
    fat16.Score = 1.0f;
    fat16.RelativeDataSector = 100;
    fat16.BlockSize = 2048;
    fat16.BlockCount = 220;
    // The root directory follows both FAT copies: 512 + 2 * 4096 = 8704.
    fat16.fat1x = {2, 4096, 512, 8704, 16384};
    EXPECT_EQ(fat16.toString(),
              "FAT16 Sectors [63 - 1063] Score 1.000 RelativeDataSector 100 BlockSize 2048 BlockCount 220 SR "
              " NumberOfFATs 2 LengthOfFAT 4096 OffsetOfFirstFAT 512 OffsetOfRootDirectory 8704"
              " LengthOfRootDirectory 16384");

    FileSystemInfo fat32;
    fat32.type = fstFAT32;
    fat32.Score = 0.5f;
    fat32.SR.insert({10, 8});
    fat32.SR.insert({40, 8});
    fat32.fat32 = {2, 1u << 20, 16384, 2};
    EXPECT_EQ(fat32.toString(),
              "FAT32 Sectors [0 - 0] Score 0.500 RelativeDataSector 0 BlockSize 0 BlockCount 0 SR [10,18>,[40,48>"
              " NumberOfFATs 2 LengthOfFAT 1048576 OffsetOfFirstFAT 16384 RootDirectoryCluster 2");
    EXPECT_EQ(fat32.getLengthOfFAT(), 1u << 20);

    FileSystemInfo ntfs;
    ntfs.type = fstNTFS;
    // Sets a FAT field on an NTFS record to show that the type decides: the value is neither
    // dumped nor returned as a FAT length.
    ntfs.fat32.LengthOfFAT = 5;
    EXPECT_EQ(ntfs.toString(),
              "NTFS Sectors [0 - 0] Score 0.000 RelativeDataSector 0 BlockSize 0 BlockCount 0 SR ");
    EXPECT_EQ(ntfs.getLengthOfFAT(), 0u);
}

TEST(DataViewDelegateTest, ForwardsEveryOperation) {
    FsTest::SectorView inner(std::vector<uint8_t>(4096, 7));
    Utils::DataViewDelegate delegate(&inner);
    EXPECT_EQ(delegate.getBlockSize(), 512u);
    EXPECT_EQ(delegate.getBlockCount(), 8u);
    EXPECT_EQ(delegate.getMaxDataLength(), 65536u);
    EXPECT_EQ(delegate.alignOffset(70000), 65536u);
    EXPECT_EQ(delegate.getData(100, 10), inner.bytes().data() + 100);
    // 4090 + 10 passes the 4096 bytes of the medium, so the inner view's refusal must come
    // through.
    EXPECT_EQ(delegate.getData(4090, 10), nullptr);
}

TEST(ClippedSubsetDataViewTest, RefusesReadsPastItsEndThatThePlainWindowServes) {
    FsTest::SectorView medium(std::vector<uint8_t>(8192, 1));
    // The arguments are start and exclusive end, so the window is 1024 bytes long. A read of 100
    // bytes at 1000 leaves the window but not the medium, which is where the two views differ.
    Utils::SubsetDataView plain(&medium, 1024, 2048);
    Utils::ClippedSubsetDataView clipped(&medium, 1024, 2048);
    EXPECT_NE(plain.getData(1000, 100), nullptr);
    EXPECT_EQ(clipped.getData(1000, 100), nullptr);
    EXPECT_EQ(clipped.getData(1024, 1), nullptr);
    EXPECT_EQ(clipped.getData(1023, 1), medium.bytes().data() + 2047);
    EXPECT_EQ(clipped.getData(0, 1024), medium.bytes().data() + 1024);
    EXPECT_EQ(clipped.getBlockCount(), 2u);

    // An end before the start must give an empty window, not a length wrapped around to a huge
    // unsigned value.
    Utils::ClippedSubsetDataView empty(&medium, 2048, 1024);
    EXPECT_EQ(empty.getBlockCount(), 0u);
    EXPECT_EQ(empty.getData(0, 1), nullptr);
}
