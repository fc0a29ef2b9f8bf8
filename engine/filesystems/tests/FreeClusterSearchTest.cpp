// What a free cluster must hold to be kept as a later part of a folder: every
// sector up to the folder's end of directory entries, one naming a file or
// folder. Nothing is made of odd bytes, of a blank, or of names alone.
#include <gtest/gtest.h>

#include <vector>

#include "FsTestSupport.h"
#include "filesystems/DirectorySectorValidator.h"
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

}  // namespace
