// What a free cluster must hold to be kept as a later part of a folder: every
// sector up to the folder's end of directory entries, one naming a file or
// folder. Nothing is made of odd bytes, of a blank, or of names alone.
#include <gtest/gtest.h>

#include <vector>

#include "FsTestSupport.h"
#include "filesystems/DirectorySectorValidator.h"
#include "filesystems/FATTable.h"
#include "filesystems/FileSystemInfo.h"
#include "filesystems/FreeClusterSearch.h"

namespace {

using FileSystems::RawDirectoryEntry;
using FsTest::makeEntry;

using Sector = std::vector<uint8_t>;

Sector sectorOf(const std::vector<RawDirectoryEntry>& entries) { return FsTest::makeDirectorySector(entries); }

TEST(FreeClusterSearchTest, LaterClusterHoldsEntriesThatNameSomething) {
    const Sector files = sectorOf({makeEntry("IMG0001 JPG", 0x20, 40, 3000), makeEntry("IMG0002 JPG", 0x20, 46, 900)});
    const Sector folder = sectorOf({makeEntry("100CAM", 0x10, 60, 0)});
    const Sector nameless = sectorOf({FsTest::makeLongNamePart(0x41, 0x12, u"photo.jpg"), makeEntry("LABEL", 0x08, 0, 0)});
    const Sector blank(512, 0);
    Sector odd(512, 0xA7);
    struct Case {
        const char* name;
        std::vector<const Sector*> sectors;  // null: cannot be read
        bool kept;
        size_t entries;
    };
    const Case cases[] = {
        {"files in every sector", {&files, &files}, true, 4},
        {"a folder entry", {&folder}, true, 1},
        {"the folder ends in the second sector", {&files, &blank, &odd}, true, 2},
        {"a blank first sector", {&blank, &files}, false, 0},
        {"odd bytes in the second sector", {&files, &odd}, false, 0},
        {"an unreadable sector", {&files, nullptr}, false, 0},
        {"a long name and a label alone", {&nameless}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSystems::DirectorySectorValidator validator(2030);
        std::vector<RawDirectoryEntry> entries{makeEntry("STALE", 0x20, 9, 1)};
        const bool kept = FileSystems::FreeClusterSearch::readLaterCluster(
            validator, uint32_t(c.sectors.size()),
            [&](uint32_t i) { return c.sectors[i] ? c.sectors[i]->data() : nullptr; }, entries);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(entries.size(), c.entries);
    }
}

// A device is read in large requests with read-ahead: a FAT window read
// between the survey's data sent the reader back to the table's start once per
// window of entries, and read what follows it again.
TEST(FreeClusterSearchTest, SurveyReadsTheWholeFATBeforeTheFirstCluster) {
    constexpr uint32_t clusters = 10000;  // three windows of entries
    FileSystems::FileSystemInfo info;
    info.type = FileSystems::fstFAT32;
    info.BlockSize = 512;
    info.BlockCount = clusters;
    info.fat32.NumberOfFATs = 1;
    info.fat32.LengthOfFAT = 80 * 512;
    std::vector<uint8_t> medium(80 * 512, 0);
    FsTest::put32(medium, 0, 0x0FFFFFF8);
    FsTest::put32(medium, 4, 0xFFFFFFFF);
    std::vector<uint32_t> free;
    for (uint32_t c = 2; c < clusters + 2; ++c) {
        if (c % 7 == 0) FsTest::put32(medium, 4 * c, 0x0FFFFFFF);
        else free.push_back(c);
    }
    FsTest::SectorView view(medium);
    FileSystems::FATTable fat(&info, 0, &view);
    FileSystems::FreeClusterSearch search(fat, clusters + 2, [](uint32_t) { return false; });
    using First = FileSystems::FreeClusterSearch::FirstSector;
    std::vector<uint32_t> looked;
    uint64_t readsBeforeData = 0;
    search.survey([&](uint32_t c) {
        if (looked.empty()) readsBeforeData = view.reads;
        looked.push_back(c);
        return c % 3 == 0 ? First::directory : c % 3 == 1 ? First::blank : First::other;
    });
    EXPECT_EQ(view.sectorsTouched(), (uint64_t(clusters + 2) * 4 + 511) / 512);
    EXPECT_EQ(view.reads, readsBeforeData);
    EXPECT_EQ(looked, free);
    // The search offers the same clusters without asking the table again.
    std::vector<uint32_t> offered;
    for (uint32_t c = search.next(); c != FileSystems::FreeClusterSearch::none; c = search.next()) offered.push_back(c);
    EXPECT_EQ(offered, free);
    EXPECT_EQ(view.reads, readsBeforeData);
    EXPECT_TRUE(search.holdsEntries(9999));
    EXPECT_FALSE(search.holdsEntries(9998));
    EXPECT_FALSE(search.holdsEntries(9997));  // blank: no entries
    EXPECT_FALSE(search.holdsEntries(9996));  // in use
}

}  // namespace
