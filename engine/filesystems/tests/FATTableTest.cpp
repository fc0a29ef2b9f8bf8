#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "filesystems/FAT32Entries.h"
#include "filesystems/FATEntries.h"
#include "filesystems/FATTable.h"

using namespace FileSystems;
using FsTest::put16;
using FsTest::put32;
using FsTest::put8;

namespace {

std::vector<uint8_t> fat12Start() { return {0xF8, 0xFF, 0xFF}; }

std::vector<uint16_t> entriesWith(size_t n, std::initializer_list<std::pair<size_t, uint16_t>> links) {
    std::vector<uint16_t> e(n, 0);
    e[0] = 0xFFF8;
    e[1] = 0xFFFF;
    for (const auto& [i, v] : links) e[i] = v;
    return e;
}

}  // namespace

TEST(FATEntriesTest, FAT12ReaderStopsAtABadSectorOrTheNextCopy) {
    std::vector<uint8_t> medium = fat12Start();
    medium.resize(8 * 512, 0);
    FsTest::SectorView whole(medium);
    std::vector<uint16_t> entries;
    ASSERT_TRUE(readFAT12Entries(whole, 0, 3, entries));
    EXPECT_EQ(entries.size(), 1024u);

    // Entry value 1 in the group that starts at byte 1 of sector 1: the group
    // straddling the boundary goes too.
    std::vector<uint8_t> bad = medium;
    put8(bad, 512 + 1, 0x01);
    FsTest::SectorView badView(bad);
    ASSERT_TRUE(readFAT12Entries(badView, 0, 3, entries));
    EXPECT_EQ(entries.size(), 340u);

    // A second copy at sector 3 ends the first even with a later limit.
    std::vector<uint8_t> twoCopies = medium;
    FsTest::putBytes(twoCopies, 3 * 512, fat12Start().data(), 3);
    FsTest::SectorView twoView(twoCopies);
    ASSERT_TRUE(readFAT12Entries(twoView, 0, 12, entries));
    EXPECT_EQ(entries.size(), 1024u);

    // Limits past what 12-bit links address are held at 12 sectors.
    ASSERT_TRUE(readFAT12Entries(whole, 0, 1u << 30, entries));
    EXPECT_LE(entries.capacity(), 12u * 4096 / 12 + 16);

    FsTest::SectorView refused(medium);
    refused.refused.insert(0);
    EXPECT_FALSE(readFAT12Entries(refused, 0, 3, entries));
}

TEST(FATEntriesTest, MediaBytesOfFAT12AndFAT16Starts) {
    struct Case {
        uint8_t media;
        bool start;
    };
    // 0xF0 (floppies) and 0xF8..0xFF are media bytes; a sector of erased flash
    // (all 0xFF) is no table.
    const Case cases[] = {{0xF0, true}, {0xF8, true}, {0xF9, true}, {0xFF, true}, {0xF5, false}, {0x00, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.media));
        std::vector<uint8_t> sector(512, 0);
        sector[0] = c.media, sector[1] = 0xFF, sector[2] = 0xFF, sector[3] = 0xFF;
        EXPECT_EQ(isFAT12FirstSector(sector.data()), c.start);
        EXPECT_EQ(isFAT16FirstSector(sector.data()), c.start);
    }
    const std::vector<uint8_t> erased(512, 0xFF);
    EXPECT_FALSE(isFAT12FirstSector(erased.data()));
    EXPECT_FALSE(isFAT16FirstSector(erased.data()));

    // Inside a table of media 0xF0, a sector that starts with end-of-chain
    // links (0xFF...) is no second copy: the reader goes on.
    std::vector<uint8_t> medium(3 * 512, 0);
    medium[0] = 0xF0, medium[1] = 0xFF, medium[2] = 0xFF, medium[3] = 0xFF;
    for (size_t at = 512; at < 516; ++at) medium[at] = 0xFF;
    FsTest::SectorView view(medium);
    std::vector<uint16_t> entries;
    ASSERT_TRUE(readFAT16Entries(view, 0, 3, entries));
    EXPECT_EQ(entries.size(), 768u);
}

TEST(FATEntriesTest, FAT16SectorTestsAndReader) {
    std::vector<uint8_t> sector(512, 0);
    sector[0] = 0xF8, sector[1] = 0xFF, sector[2] = 0xFF, sector[3] = 0xFF;
    EXPECT_TRUE(isFAT16FirstSector(sector.data()));
    sector[3] = 0x7F;
    EXPECT_TRUE(isFAT16FirstSector(sector.data()));
    put16(sector, 20, 0xFFF7);  // a bad-cluster mark is an ordinary entry
    EXPECT_TRUE(isFAT16TableStart(sector.data()));
    EXPECT_TRUE(isFAT16TableContinuation(sector.data()));
    put16(sector, 22, 0xFFF6);  // a reserved value fails the tests
    EXPECT_FALSE(isFAT16TableStart(sector.data()));
    EXPECT_FALSE(isFAT16TableContinuation(sector.data()));

    std::vector<uint8_t> medium(4 * 512, 0);
    medium[0] = 0xF8, medium[1] = 0xFF, medium[2] = 0xFF, medium[3] = 0xFF;
    put16(medium, 2 * 512 + 8, 0xFFF3);
    FsTest::SectorView view(medium);
    std::vector<uint16_t> entries;
    ASSERT_TRUE(readFAT16Entries(view, 0, 4, entries));
    EXPECT_EQ(entries.size(), 512u);  // stops before the sector that fails
}

TEST(FATEntriesTest, FAT32FirstSector) {
    struct Case {
        uint32_t e0, e1, e2;
        bool start;
    };
    const Case cases[] = {
        {0x0FFFFFF8, 0xFFFFFFFF, 0, true},
        {0xFFFFFFF8, 0x0FFFFFF8, 0, true},
        {0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFFF, true},  // as mkfs.vfat writes it
        {0x0FFFFFF8, 0x07FFFFFF, 5, true},           // not shut down cleanly
        {0x0FFFFFF8, 0xF3FFFFFF, 5, true},
        {0x0FFFFFF0, 0xFFFFFFFF, 0, true},           // media 0xF0
        {0x0FFFFFF5, 0xFFFFFFFF, 0, false},          // no media byte
        {0x3FFFFFF8, 0xFFFFFFFF, 0, false},
        {0x0FFFFFF8, 0x0FFFFFF0, 0, false},
        {0x0FFFFFF8, 0x7FFFFFFF, 0, false},
        {0x0FFFFFF8, 0xFFFFFFFF, 1, false},          // entry value 1
        {0x0FFFFFF8, 0xFFFFFFFF, 0x0FFFFFF7, true},   // bad-cluster mark
        {0x0FFFFFF8, 0xFFFFFFFF, 0x0FFFFFF6, false},  // reserved
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e1);
        std::vector<uint8_t> sector(512, 0);
        put32(sector, 0, c.e0);
        put32(sector, 4, c.e1);
        put32(sector, 8, c.e2);
        EXPECT_EQ(isFAT32FirstSector(sector.data()), c.start);
    }
}

TEST(FATEntriesTest, ChainStatistics) {
    struct Case {
        const char* what;
        std::vector<uint16_t> entries;
        uint32_t ends, defects;
        uint32_t mergeDefects;  // counted too where merges are defects (a table found by searching)
    };
    std::vector<Case> cases = {
        {"two proper chains", entriesWith(16, {{2, 3}, {3, 4}, {4, 0xFFFF}, {5, 0xFFF8}}), 2, 0, 0},
        {"entry value 1", entriesWith(16, {{2, 1}, {3, 0xFFFF}}), 1, 1, 0},
        {"loop", entriesWith(16, {{2, 3}, {3, 2}}), 0, 1, 0},
        {"two chains into one", entriesWith(16, {{2, 4}, {3, 4}, {4, 0xFFFF}}), 1, 0, 1},
        {"many chains into one tail", entriesWith(16, {{2, 9}, {3, 9}, {4, 10}, {5, 9}, {9, 10}, {10, 0xFFFF}}), 1, 0, 3},
        {"a loop after a merge", entriesWith(16, {{2, 4}, {3, 4}, {4, 5}, {5, 4}}), 0, 1, 1},
        {"joins an earlier head", entriesWith(16, {{2, 0xFFFF}, {5, 2}}), 1, 0, 0},
        {"link past the table", entriesWith(16, {{2, 40}}), 0, 1, 0},
        {"bad-cluster marks", entriesWith(16, {{2, 0xFFF7}, {3, 0xFFF7}, {4, 0xFFFF}}), 1, 0, 0},
        {"a reserved link", entriesWith(16, {{2, 0xFFF3}}), 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChainCounts counts = countFAT16Chains(c.entries, false);
        EXPECT_EQ(counts.ends, c.ends);
        EXPECT_EQ(counts.defects, c.defects);
        EXPECT_EQ(countFAT16Chains(c.entries).defects, c.defects + c.mergeDefects);
        // The same chains in a FAT32 table.
        std::vector<uint64_t> wide(c.entries.begin(), c.entries.end());
        for (uint64_t& v : wide)
            if (v >= 0xFFF0) v |= 0x0FFF0000;
        const auto entry = [&](uint64_t i) { return wide[i]; };
        EXPECT_EQ(countFAT32Chains(entry, wide.size(), false).ends, c.ends);
        EXPECT_EQ(countFAT32Chains(entry, wide.size(), false).defects, c.defects);
        EXPECT_EQ(countFAT32Chains(entry, wide.size(), true).defects, c.defects + c.mergeDefects);
    }
    // FAT12 ends from 0xFF8 on; 0xFF7 marks a bad cluster.
    EXPECT_EQ(countFAT12Chains(entriesWith(16, {{2, 0xFF8}, {3, 0xFF7}})).ends, 1u);
    EXPECT_EQ(countFAT12Chains(entriesWith(16, {{2, 0xFF8}, {3, 0xFF7}})).defects, 0u);
    EXPECT_EQ(countFAT12Chains(entriesWith(16, {{2, 0xFF0}})).ends, 0u);
    EXPECT_FALSE((ChainCounts{11, 4}.plausible()));
    EXPECT_TRUE((ChainCounts{12, 4}.plausible()));
}

namespace {

// A FAT16 volume record with the FAT at sector 1 (two sectors per copy,
// two copies), 100 clusters of 4096 bytes.
FileSystemInfo fat16Volume() {
    FileSystemInfo info;
    info.type = fstFAT16;
    info.BlockSize = 4096;
    info.BlockCount = 100;
    info.fat1x.NumberOfFATs = 2;
    info.fat1x.OffsetOfFirstFAT = 512;
    info.fat1x.LengthOfFAT = 1024;
    return info;
}

std::vector<uint8_t> fat16Medium(std::vector<std::pair<size_t, uint16_t>> links) {
    std::vector<uint8_t> medium(16 * 512, 0);
    for (size_t copy = 0; copy < 2; ++copy) {
        const size_t base = 512 + copy * 1024;
        put16(medium, base, 0xFFF8);
        put16(medium, base + 2, 0xFFFF);
        for (const auto& [i, v] : links) put16(medium, base + 2 * i, v);
    }
    return medium;
}

}  // namespace

TEST(FATTableTest, FollowChainReportsHowTheWalkEnded) {
    const FileSystemInfo info = fat16Volume();
    // Three broken chains among sixteen proper ones: still plausible.
    std::vector<std::pair<size_t, uint16_t>> links = {{5, 6}, {6, 7}, {7, 0xFFFF}, {11, 12}, {13, 14}, {14, 13},
                                                      {15, 0xFFF7}};
    for (size_t c = 20; c < 35; ++c) links.emplace_back(c, 0xFFFF);
    FsTest::SectorView view(fat16Medium(links));
    FATTable table(&info, 1, &view);
    ASSERT_TRUE(table.isValid());
    EXPECT_EQ(table.getCopyStart(), 3u);
    struct Case {
        uint32_t first;
        uint64_t size;
        std::vector<uint32_t> clusters;
        int32_t status, comparison;
    };
    const Case cases[] = {
        {5, 3 * 4096, {5, 6, 7}, chainEnded, chainLengthMatches},
        {5, 3 * 4096 + 1, {5, 6, 7}, chainEnded, chainShorter},
        {5, 0, {5, 6, 7}, chainEnded, chainLonger},
        {10, 100, {10}, chainFreeFirst, chainLengthMatches},
        {11, 100, {11, 12}, chainFreeLater, chainLonger},
        {13, 100, {13, 14}, chainLoop, chainLonger},
        {15, 100, {15}, chainOutOfRange, chainLengthMatches},
        {200, 0, {}, chainOutOfRange, chainShorter},
        {1, 0, {}, chainOutOfRange, chainShorter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<uint32_t> clusters{99};
        int32_t status = -1, comparison = -1;
        EXPECT_TRUE(table.followChain(c.first, c.size, clusters, status, comparison));
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(comparison, c.comparison);
    }
}

TEST(FATTableTest, ImplausibleOrUnreadableCopiesAreInvalid) {
    const FileSystemInfo info = fat16Volume();
    // Four loops against no proper end.
    FsTest::SectorView loops(fat16Medium({{2, 3}, {3, 2}, {4, 5}, {5, 4}, {6, 7}, {7, 6}, {8, 9}, {9, 8}}));
    EXPECT_FALSE(FATTable(&info, 0, &loops).isValid());
    // Only when no copy's sector can be read.
    FsTest::SectorView unreadable(fat16Medium({}));
    unreadable.refused = {1, 2, 3, 4};
    FATTable table(&info, 0, &unreadable);
    EXPECT_FALSE(table.isValid());
    EXPECT_FALSE(table.wasRead());
    EXPECT_EQ(table.getEntry(2), 0u);
    FileSystemInfo ntfs;
    ntfs.type = fstNTFS;
    EXPECT_FALSE(FATTable(&ntfs, 0, &unreadable).isValid());
}

TEST(FATTableTest, HostileLengthsNeverSizeTheTable) {
    // Every length field at its maximum: the reads stay within what the links
    // can address and what the medium holds.
    for (FileSystemType type : {fstFAT12, fstFAT16}) {
        SCOPED_TRACE(type);
        FileSystemInfo info = fat16Volume();
        info.type = type;
        info.fat1x.LengthOfFAT = 0xFFFFFFFF;
        info.BlockCount = 0xFFFFFFFF;
        FsTest::SectorView view(fat16Medium({}));
        view.bytes().resize(400 * 512, 0);
        FATTable table(&info, 0, &view);
        EXPECT_LE(view.reads, 260u);
    }
    FileSystemInfo info;
    info.type = fstFAT32;
    info.BlockSize = 512;
    info.BlockCount = 0xFFFFFFFF;
    info.fat32.LengthOfFAT = ~uint64_t(0) / 2;
    info.fat32.OffsetOfFirstFAT = 512;
    std::vector<uint8_t> medium(64 * 512, 0);
    put32(medium, 512, 0x0FFFFFF8);
    put32(medium, 516, 0xFFFFFFFF);
    FsTest::SectorView view(medium);
    FATTable table(&info, 0, &view);
    EXPECT_TRUE(table.isValid());
    EXPECT_LE(view.reads, 64u * 4);
    std::vector<uint32_t> clusters;
    int32_t status, comparison;
    table.followChain(0x0FFFFFF0, 1, clusters, status, comparison);
    EXPECT_EQ(status, chainUnknown);  // its FAT sector lies past the medium
}

namespace {

// A FAT32 volume record of 512-byte clusters with `copies` FATs of `sectors`
// sectors from sector `first` on.
FileSystemInfo fat32Volume(uint64_t clusters, uint32_t copies, uint64_t first, uint64_t sectors) {
    FileSystemInfo info;
    info.type = fstFAT32;
    info.BlockSize = 512;
    info.BlockCount = clusters;
    info.fat32.NumberOfFATs = copies;
    info.fat32.OffsetOfFirstFAT = first * 512;
    info.fat32.LengthOfFAT = sectors * 512;
    return info;
}

}  // namespace

TEST(FATTableTest, FAT32WindowsFollowLongChainsAndEndMarks) {
    const FileSystemInfo info = fat32Volume(10000, 1, 0, 80);
    std::vector<uint8_t> medium(80 * 512, 0);
    put32(medium, 0, 0x0FFFFFF8);
    put32(medium, 4, 0xFFFFFFFF);
    // 2 -> 3 -> ... -> 9000 -> end crosses several 4096-entry windows.
    for (uint32_t c = 2; c < 9000; ++c) put32(medium, 4 * c, c + 1);
    put32(medium, 4 * 9000, 0x0FFFFFFF);
    // An entry is its low 28 bits: an end written 0xFFFFFFFF ends a chain, a
    // link with the reserved top bits set leads on, and 0xF0000000 is free.
    put32(medium, 4 * 9500, 0x30000000 | 9600);
    put32(medium, 4 * 9600, 0xFFFFFFFF);
    put32(medium, 4 * 9700, 0xF0000000);
    FsTest::SectorView view(medium);
    FATTable table(&info, 0, &view);
    std::vector<uint32_t> clusters;
    int32_t status, comparison;
    table.followChain(2, 8999 * 512, clusters, status, comparison);
    EXPECT_EQ(status, chainEnded);
    EXPECT_EQ(comparison, chainLengthMatches);
    EXPECT_EQ(clusters.size(), 8999u);
    table.followChain(9500, 1024, clusters, status, comparison);
    EXPECT_EQ(status, chainEnded);
    EXPECT_EQ(clusters, (std::vector<uint32_t>{9500, 9600}));
    EXPECT_EQ(table.getEntry(9700), 0u);
    EXPECT_TRUE(table.isValid());

    FAT32StatisticsWindow window;
    const ChainCounts counts = countFAT32Chains(window, view, 0, 80);
    EXPECT_EQ(counts.ends, 2u);
    EXPECT_EQ(counts.defects, 0u);
}

TEST(FATTableTest, ExtentComesFromTheRecordAndCopiesStandInForUnreadableSectors) {
    // FAT16 at sector 1, two copies of two sectors. Sector 2 of each copy
    // begins with two end marks (two one-cluster files at a sector border),
    // as a second copy's first sector would; 300 -> 301 runs across it.
    FileSystemInfo info = fat16Volume();
    info.BlockCount = 400;
    std::vector<std::pair<size_t, uint16_t>> links = {{2, 3}, {3, 0xFFFF}, {256, 0xFFF8}, {257, 0xFFFF},
                                                      {300, 301}, {301, 0xFFFF}, {5, 0xFFF7}};
    for (size_t c = 20; c < 35; ++c) links.emplace_back(c, 0xFFFF);
    struct Case {
        const char* what;
        std::set<uint64_t> zeroed;
        int32_t status;
        std::vector<uint32_t> clusters;
    };
    const Case cases[] = {
        {"both copies readable", {}, chainEnded, {300, 301}},
        {"copy 1's sector unreadable", {2}, chainEnded, {300, 301}},
        {"copy 2's sector unreadable", {4}, chainEnded, {300, 301}},
        {"no copy's sector readable", {2, 4}, chainUnknown, {300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FsTest::SectorView view(fat16Medium(links));
        view.zeroed = c.zeroed;
        FATTable table(&info, 0, &view);
        ASSERT_TRUE(table.isValid());
        EXPECT_EQ(table.getEntry(5), 0xFFF7u);  // a bad-cluster mark ends nothing
        std::vector<uint32_t> clusters;
        int32_t status = -1, comparison = -1;
        table.followChain(2, 2 * 4096, clusters, status, comparison);
        EXPECT_EQ(status, chainEnded);
        table.followChain(300, 2 * 4096, clusters, status, comparison);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(table.getEntry(257), c.status == chainUnknown ? FATTable::unknownEntry : 0xFFFFu);
    }
}

TEST(FATTableTest, FAT32CopiesStandInForUnreadableSectors) {
    const FileSystemInfo info = fat32Volume(1000, 2, 1, 8);
    std::vector<uint8_t> medium(20 * 512, 0);
    for (size_t copy = 0; copy < 2; ++copy) {
        const size_t base = 512 + copy * 8 * 512;
        put32(medium, base, 0x0FFFFFF8);
        put32(medium, base + 4, 0x0FFFFFFF);
        // 2 -> 200 -> 300 -> end, across table sectors 0, 1 and 2.
        put32(medium, base + 4 * 2, 200);
        put32(medium, base + 4 * 200, 300);
        put32(medium, base + 4 * 300, 0x0FFFFFFF);
        put32(medium, base + 4 * 301, 0x0FFFFFF7);
    }
    for (const bool both : {false, true}) {
        SCOPED_TRACE(both);
        FsTest::SectorView view(medium);
        view.zeroed = {2};  // table sector 1 of copy 1
        if (both) view.zeroed.insert(10);
        FATTable table(&info, 0, &view);
        ASSERT_TRUE(table.isValid());
        std::vector<uint32_t> clusters;
        int32_t status = -1, comparison = -1;
        table.followChain(2, 3 * 512, clusters, status, comparison);
        EXPECT_EQ(status, both ? chainUnknown : chainEnded);
        EXPECT_EQ(clusters, (both ? std::vector<uint32_t>{2, 200} : std::vector<uint32_t>{2, 200, 300}));
    }
}

TEST(FATTableTest, FAT12BadMarkLinkIsNoEnd) {
    FileSystemInfo info = fat16Volume();
    info.type = fstFAT12;
    info.fat1x.LengthOfFAT = 512;
    std::vector<uint16_t> entries(340, 0);
    entries[0] = 0xFF8, entries[1] = 0xFFF;
    entries[2] = 3, entries[3] = 0xFF7;  // a chain whose link is a bad-cluster mark
    entries[4] = 5, entries[5] = 0xFF8;
    entries[6] = 0xFF7;                  // a marked cluster
    for (size_t c = 10; c < 20; ++c) entries[c] = 0xFFF;
    std::vector<uint8_t> medium(4 * 512, 0);
    for (size_t k = 0; k + 1 < entries.size(); k += 2) {
        const uint32_t v = entries[k] | uint32_t(entries[k + 1]) << 12;
        medium[512 + k / 2 * 3] = uint8_t(v), medium[513 + k / 2 * 3] = uint8_t(v >> 8);
        medium[514 + k / 2 * 3] = uint8_t(v >> 16);
    }
    FsTest::SectorView view(medium);
    FATTable table(&info, 0, &view);
    ASSERT_TRUE(table.isValid());
    std::vector<uint32_t> clusters;
    int32_t status = -1, comparison = -1;
    table.followChain(2, 1024, clusters, status, comparison);
    EXPECT_EQ(status, chainOutOfRange);
    table.followChain(4, 1024, clusters, status, comparison);
    EXPECT_EQ(status, chainEnded);
    EXPECT_EQ(table.getEntry(6), 0xFF7u);
}

TEST(FATTableTest, ErasedOrBlankOnlyOnEveryEntryPastTheChainHeadBound) {
    // More one-cluster files than the chain count follows heads, each ending
    // in the all-ones mark mtools writes: the entries after them decide.
    const uint64_t files = fat32MaxChainHeads + 100;
    const uint64_t sectors = (files + 2 + 1000) / 128 + 1;
    const FileSystemInfo info = fat32Volume(sectors * 128 - 2, 1, 0, sectors);
    struct Case {
        const char* what;
        uint32_t single;  // each one-cluster file's entry
        uint32_t next;    // the entry after them
        uint32_t rest;    // the entries after that
        bool erased, blank;
    };
    const uint32_t end = 0x0FFFFFFF;
    const Case cases[] = {
        {"sound: free clusters after the files", end, 0, 0, false, false},
        {"sound: a two-cluster file after them", end, uint32_t(files + 3), end, false, false},
        {"erased to end marks throughout", end, end, end, true, false},
        {"blank throughout", 0, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> medium(sectors * 512, 0);
        put32(medium, 0, 0x0FFFFFF8);
        put32(medium, 4, end);
        for (uint64_t k = 2; k < files + 2; ++k) put32(medium, 4 * k, c.single);
        put32(medium, 4 * (files + 2), c.next);
        for (uint64_t k = files + 3; k < sectors * 128; ++k) put32(medium, 4 * k, c.rest);
        FsTest::SectorView view(medium);
        FATTable table(&info, 0, &view);
        table.isValid();
        EXPECT_EQ(table.isErased(), c.erased);
        EXPECT_EQ(table.isBlank(), c.blank);
    }
}

// Erased entries of the copy used are free where a later copy gives them
// free; a few one-cluster files in a row (their all-ones ends) are no erasure,
// and an erased entry another copy gives as taken stays as it is.
TEST(FATTableTest, ErasedEntriesAreFreeWhereAnotherCopyGivesThemFree) {
    const FileSystemInfo info = fat16Volume();  // copies at sectors 1 and 3
    // Copy 1: four one-cluster files (5..8), then erased from 40 to the end.
    // Copy 2: the same four files, 60 a one-cluster file, the rest free.
    std::vector<uint8_t> medium = fat16Medium({{5, 0xFFFF}, {6, 0xFFFF}, {7, 0xFFFF}, {8, 0xFFFF}, {60, 0xFFFF}});
    for (size_t at = 512 + 2 * 40; at < 512 + 1024; ++at) medium[at] = 0xFF;
    FsTest::SectorView view(medium);
    FATTable merged(&info, 0, &view, {1}, true);
    FATTable alone(&info, 0, &view, {1});
    for (const uint32_t cluster : {5u, 6u, 7u, 8u, 60u}) EXPECT_EQ(merged.getEntry(cluster), 0xFFFFu) << cluster;
    for (const uint32_t cluster : {40u, 59u, 61u, 99u}) {
        EXPECT_EQ(merged.getEntry(cluster), 0u) << cluster;
        EXPECT_EQ(alone.getEntry(cluster), 0xFFFFu) << cluster;
    }
}

// An all-ones mark is read as erased flash only in a run of 0xFF a sector
// long or more: 300 FAT16 end marks in a row (a copy erased from there on),
// not 40 (one-cluster files in a row), nor a run one byte short of a
// sector; FAT32 end marks written 0x0FFFFFFF make no run. Free entries and
// links are never erased.
TEST(FATTableTest, EntriesInASectorLongRunOfOnesAreErased) {
    FileSystemInfo info = fat16Volume();
    info.BlockCount = 2000;
    info.fat1x.LengthOfFAT = 8 * 512;
    struct Case {
        const char* what;
        size_t first, bytes;  // the run of 0xFF, table bytes
        bool erased;
    };
    const Case cases[] = {
        {"300 entries", 100 * 2, 600, true},
        {"40 entries", 100 * 2, 80, false},
        {"one byte short of a sector, ending mid-entry", 100 * 2, 511, false},
        {"a sector's bytes across a sector border", 400 * 2, 512, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> medium(20 * 512, 0);
        put16(medium, 512, 0xFFF8);
        put16(medium, 514, 0xFFFF);
        put16(medium, 512 + 2 * 3, 4);
        put16(medium, 512 + 2 * 4, 0xFFFF);
        std::fill(medium.begin() + std::ptrdiff_t(512 + c.first), medium.begin() + std::ptrdiff_t(512 + c.first + c.bytes),
                  0xFF);
        FsTest::SectorView view(medium);
        FATTable table(&info, 0, &view, {});
        ASSERT_TRUE(table.isValid());
        const uint32_t inside = uint32_t(c.first / 2 + c.bytes / 4);
        EXPECT_EQ(table.getEntry(inside), 0xFFFFu);
        EXPECT_EQ(table.isErasedEntry(inside), c.erased);
        EXPECT_FALSE(table.isErasedEntry(4));  // an end mark alone
        EXPECT_FALSE(table.isErasedEntry(3));  // a link
        EXPECT_FALSE(table.isErasedEntry(uint32_t(c.first / 2 + c.bytes / 2 + 2)));  // free
    }

    const FileSystemInfo info32 = fat32Volume(10000, 1, 0, 80);
    std::vector<uint8_t> medium(80 * 512, 0);
    put32(medium, 0, 0x0FFFFFF8);
    put32(medium, 4, 0xFFFFFFFF);
    for (uint32_t c = 2; c < 300; ++c) put32(medium, 4 * c, 0x0FFFFFFF);
    std::fill(medium.begin() + 4 * 5000, medium.begin() + 4 * 5300, 0xFF);
    FsTest::SectorView view(medium);
    FATTable table(&info32, 0, &view);
    ASSERT_TRUE(table.isValid());
    EXPECT_FALSE(table.isErasedEntry(100));
    EXPECT_TRUE(table.isErasedEntry(5100));
    EXPECT_FALSE(table.isErasedEntry(5400));
}
