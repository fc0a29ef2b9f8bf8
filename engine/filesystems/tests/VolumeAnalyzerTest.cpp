// The layout analyzer's and the volume analyzer's states and errors, and the
// FAT directory scanner on small fabricated volumes: entry decoding, data runs,
// and sectors the medium cannot deliver.
#include <gtest/gtest.h>

#include "FsTestSupport.h"
#include "filesystems/FSScannerFAT.h"
#include "filesystems/LayoutAnalyzerImpl.h"
#include "filesystems/VolumeAnalyzerImpl.h"

using namespace FileSystems;

namespace {

// A FAT16 record without FAT copies: clusters of 4,096 bytes from sector 64.
FileSystemInfo fat16Record(uint64_t endSector) {
    FileSystemInfo info;
    info.type = fstFAT16;
    info.firstSector = 0;
    info.endSector = endSector;
    info.Score = 1.0f;
    info.RelativeDataSector = 64;
    info.BlockSize = 4096;
    info.BlockCount = (endSector - 64) / 8;
    return info;
}

TEST(LayoutAnalyzerTest, StatesAndModes) {
    FsTest::SectorView view(std::vector<uint8_t>(512 * 64, 0));
    LayoutAnalyzerImpl layout(&view);
    EXPECT_EQ(layout.step(), resInactive);
    EXPECT_EQ(layout.setOption(LayoutAnalyzerImpl::optionCount, 1), resInvalidParameter);
    ASSERT_EQ(layout.setOption(LayoutAnalyzerImpl::mode, 3), resOK);
    EXPECT_EQ(layout.begin(), resInvalidConfiguration);
    EXPECT_EQ(layout.getState(), LayoutAnalyzerImpl::stateIdle);
    for (int64_t mode : {0, 1, 2}) {
        layout.end();
        layout.setOption(LayoutAnalyzerImpl::mode, mode);
        ASSERT_EQ(layout.begin(), resOK);
        EXPECT_EQ(layout.begin(), resBusy);
        for (int i = 0; i < 1000 && layout.getState() == LayoutAnalyzerImpl::stateRunning; ++i) layout.step();
        EXPECT_EQ(layout.getState(), LayoutAnalyzerImpl::stateDone) << "mode " << mode;
        EXPECT_EQ(layout.getResultCount(), 0u);
        EXPECT_EQ(layout.begin(), resBusy);
    }
}

TEST(LayoutAnalyzerTest, EmptyMediumEndsAtOnceWithoutReading) {
    FsTest::SectorView view({});
    for (int64_t mode : {0, 2}) {
        LayoutAnalyzerImpl layout(&view);
        layout.setOption(LayoutAnalyzerImpl::mode, mode);
        ASSERT_EQ(layout.begin(), resOK);
        EXPECT_EQ(layout.step(), resOK);
        EXPECT_EQ(layout.getState(), LayoutAnalyzerImpl::stateDone);
        EXPECT_EQ(view.reads, 0u);
    }
}

TEST(VolumeAnalyzerTest, RefusesWhatItsStateDoesNotAllow) {
    FsTest::SectorView view(std::vector<uint8_t>(512 * 128, 0));
    VolumeAnalyzerImpl volumes(&view);
    EXPECT_EQ(volumes.begin(), resInvalidConfiguration);
    EXPECT_EQ(volumes.step(), resInactive);
    FileSystemInfo ntfs;
    ntfs.type = fstNTFS;
    ntfs.endSector = 128;
    ASSERT_EQ(volumes.addVolume(ntfs), resOK);
    ASSERT_EQ(volumes.addVolume(fat16Record(128)), resOK);
    EXPECT_EQ(volumes.removeVolume(2), resOutOfBounds);
    LayoutAnalyzerImpl layout(&view);
    EXPECT_EQ(volumes.setLayouts(layout), resNotEmpty);
    ASSERT_EQ(volumes.begin(), resOK);
    EXPECT_EQ(volumes.addVolume(ntfs), resBusy);
    while (volumes.getState() == VolumeAnalyzerImpl::stateRunning) volumes.step();
    EXPECT_EQ(volumes.begin(), resBusy);
    ASSERT_EQ(volumes.getVolumeCount(), 2u);
    EXPECT_EQ(volumes.getVolume(0), nullptr);
    EXPECT_NE(volumes.getVolume(1), nullptr);
    volumes.end();
    EXPECT_EQ(volumes.getVolumeCount(), 0u);
}

// A data-area scan over sectors the medium refuses ends: a refused scan-set
// sector leaves the set instead of being offered again for ever.
TEST(VolumeAnalyzerTest, RefusedSectorsDoNotHoldTheScanUp) {
    std::vector<uint8_t> bytes(512 * 256, 0);
    // A subdirectory at cluster 3 ("." names it, ".." the root).
    const auto directory = FsTest::makeDirectorySector(
        {FsTest::makeEntry(".", 0x10, 3, 0), FsTest::makeEntry("..", 0x10, 0, 0),
         FsTest::makeEntry("FILE    TXT", 0x20, 5, 100)});
    std::copy(directory.begin(), directory.end(), bytes.begin() + (64 + 8) * 512);
    FsTest::SectorView view(bytes);
    for (uint64_t s = 64; s < 256; s += 8)
        if (s != 72) view.refused.insert(s);
    view.refused.insert(73);  // the directory's second sector
    VolumeAnalyzerImpl volumes(&view);
    volumes.setSettings({1, 0});
    volumes.addVolume(fat16Record(256));
    ASSERT_EQ(volumes.begin(), resOK);
    int steps = 0;
    while (volumes.getState() == VolumeAnalyzerImpl::stateRunning && steps < 10000) {
        volumes.step();
        ++steps;
    }
    ASSERT_EQ(volumes.getState(), VolumeAnalyzerImpl::stateDone);
    const VolumeImpl* volume = volumes.getVolume(0);
    ASSERT_NE(volume, nullptr);
    // The directory ended at its unreadable sector: its first cluster is lost
    // with it, so no node holds the file.
    EXPECT_EQ(volume->getRoot(), nullptr);
}

struct DecodeCase {
    const char* label;
    FileSystems::RawDirectoryEntry entry;
    std::string longName;
    std::string name;
    std::string secondName;
    bool deleted;
    std::vector<DataRun> runs;
};

TEST(FSScannerFATTest, DecodesEntriesIntoNodes) {
    FsTest::SectorView view(std::vector<uint8_t>(512 * 2048, 0));
    const FileSystemInfo info = fat16Record(2048);
    FSScannerFAT scanner(&view, {0, 0}, info);
    ASSERT_EQ(scanner.prepare(), resOK);
    auto deleted = FsTest::makeEntry("XPHOTO  JPG", 0x20, 100, 5000);
    deleted[0] = 0xE5;
    auto e5 = FsTest::makeEntry("XNAME   TXT", 0x20, 0, 0);
    e5[0] = 0x05;
    const uint64_t cluster100 = (64 + 98 * 8) * 512;
    auto deletedEmpty = FsTest::makeEntry("XEMPTY  TXT", 0x20, 0, 0);
    deletedEmpty[0] = 0xE5;
    // A live empty file names no cluster: one run of no bytes where its entry lies.
    const std::vector<DataRun> empty{{512, 0}};
    const DecodeCase cases[] = {
        // No FAT copy: one contiguous run of the size.
        {"deleted file", deleted, "", "?PHOTO.JPG", "", true, {{cluster100, 5000}}},
        {"long name", FsTest::makeEntry("LONGNA~1TXT", 0x20, 100, 10), "Long name.txt", "Long name.txt",
         "LONGNA~1.TXT", false, {{cluster100, 10}}},
        // 0xE5 is sigma in code page 437.
        {"stored 0xE5", e5, "", "\xCF\x83NAME.TXT", "", false, empty},
        {"OEM characters", FsTest::makeEntry("\x8eRGER   TXT", 0x20, 0, 0), "", "\xC3\x84RGER.TXT", "", false, empty},
        // Case flags: a lower-case base name (bit 3) and extension (bit 4).
        {"lower-case base", [] { auto e = FsTest::makeEntry("NOTES   TXT", 0x20, 0, 0); e[12] = 0x08; return e; }(),
         "", "notes.TXT", "", false, empty},
        {"lower-case name", [] { auto e = FsTest::makeEntry("NOTES   TXT", 0x20, 0, 0); e[12] = 0x18; return e; }(),
         "", "notes.txt", "", false, empty},
        // A deleted entry of no size naming no cluster is no find of its own.
        {"deleted, empty", deletedEmpty, "", "?EMPTY.TXT", "", true, {}},
        // A first cluster past the volume names nothing to copy.
        {"cluster out of range", FsTest::makeEntry("BAD     BIN", 0x20, 60000, 4096), "", "BAD.BIN", "", false, {}},
        {"file reaching past the end", FsTest::makeEntry("TAIL    BIN", 0x20, 249, 100000), "", "TAIL.BIN", "",
         false, {{(64 + 247 * 8) * 512, 8 * 512}}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto node = scanner.decodeDirectoryEntry(512, c.entry.data(), c.longName);
        EXPECT_EQ(node->name, c.name);
        EXPECT_EQ(node->secondName, c.secondName);
        EXPECT_EQ(node->Deleted, c.deleted);
        EXPECT_EQ(node->containerPosition, 512u);
        ASSERT_EQ(node->runs.size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(node->runs[i].position, c.runs[i].position);
            EXPECT_EQ(node->runs[i].length, c.runs[i].length);
        }
    }
    // A directory entry queues its cluster for examination, once.
    auto sub = scanner.decodeDirectoryEntry(512, FsTest::makeEntry("SUB", 0x10, 10, 0).data(), "");
    EXPECT_TRUE(scanner.getScanSet().contains({64 + 8 * 8, 8}));
    EXPECT_TRUE(sub->runs.empty());
}

}  // namespace

namespace {

// A medium of zeros holding subdirectory starts whose "." entries name the
// given clusters, at the given sectors; nothing else.
std::vector<uint8_t> mediumWithDirectories(const std::vector<std::pair<uint64_t, uint32_t>>& directories) {
    std::vector<uint8_t> bytes(512 * 4096, 0);
    for (const auto& [sector, cluster] : directories) {
        const auto data = FsTest::makeDirectorySector({FsTest::makeEntry(".", 0x10, cluster, 0),
                                                       FsTest::makeEntry("..", 0x10, 0, 0),
                                                       FsTest::makeEntry("FILE    TXT", 0x20, cluster + 1, 100)});
        std::copy(data.begin(), data.end(), bytes.begin() + sector * 512);
    }
    return bytes;
}

TEST(LayoutPassesTest, PairsOfLostDirectoriesGiveTheClusterGrid) {
    struct Case {
        const char* label;
        std::vector<std::pair<uint64_t, uint32_t>> directories;
        bool recorded;
        uint32_t clusterSize;
        uint64_t dataStart;
    };
    const Case cases[] = {
        {"clusters 100 and 164, 256 sectors apart", {{1000, 100}, {1256, 164}}, true, 2048, 1000 - 392},
        // 512-byte clusters are never inferred from a pair.
        {"512-byte clusters", {{1000, 100}, {1010, 110}}, false, 0, 0},
        // Cluster 2 would lie before the medium's start.
        {"data start before the medium", {{4, 10}, {8, 12}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FsTest::SectorView view(mediumWithDirectories(c.directories));
        LayoutAnalyzerImpl layout(&view);
        layout.setOption(LayoutAnalyzerImpl::mode, 2);
        ASSERT_EQ(layout.begin(), resOK);
        while (layout.getState() == LayoutAnalyzerImpl::stateRunning) layout.step();
        if (!c.recorded) {
            EXPECT_EQ(layout.getResultCount(), 0u);
            continue;
        }
        ASSERT_EQ(layout.getResultCount(), 1u);
        const FileSystemInfo& info = *layout.getResult(0);
        EXPECT_EQ(info.BlockSize, c.clusterSize);
        EXPECT_EQ(info.firstSector + info.RelativeDataSector, c.dataStart);
        // Without boot sector and FAT a rebuilt volume is never certain.
        EXPECT_LT(info.Score, 0.5f);
        EXPECT_TRUE(info.SR.contains({1000 - info.firstSector, 1}));
    }
}

}  // namespace

namespace {

// Entries that name their own directory or an ancestor are ignored when the
// tree is linked: it stays finite and every parent link is valid.
TEST(FSScannerFATTest, LinksThatWouldMakeACycleAreIgnored) {
    std::vector<uint8_t> bytes(512 * 256, 0);
    const auto put = [&](uint64_t sector, const std::vector<FileSystems::RawDirectoryEntry>& entries) {
        const auto data = FsTest::makeDirectorySector(entries);
        std::copy(data.begin(), data.end(), bytes.begin() + sector * 512);
    };
    put(32, {FsTest::makeEntry("A", 0x10, 3, 0)});
    // A (cluster 3) names itself and holds B (cluster 4), which names A again.
    put(64 + 8, {FsTest::makeEntry(".", 0x10, 3, 0), FsTest::makeEntry("..", 0x10, 0, 0),
                 FsTest::makeEntry("SELF", 0x10, 3, 0), FsTest::makeEntry("B", 0x10, 4, 0)});
    put(64 + 16, {FsTest::makeEntry(".", 0x10, 4, 0), FsTest::makeEntry("..", 0x10, 3, 0),
                  FsTest::makeEntry("UP", 0x10, 3, 0)});
    FsTest::SectorView view(bytes);
    FileSystemInfo info = fat16Record(256);
    info.fat1x.OffsetOfRootDirectory = 32 * 512;
    info.fat1x.LengthOfRootDirectory = 32 * 512;
    VolumeAnalyzerImpl volumes(&view);
    volumes.setSettings({0, 0});
    volumes.addVolume(info);
    ASSERT_EQ(volumes.begin(), resOK);
    while (volumes.getState() == VolumeAnalyzerImpl::stateRunning) volumes.step();
    const VolumeImpl* volume = volumes.getVolume(0);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(volume->getRoot(), nullptr);
    // Walk with a bound: a cycle would never end.
    size_t nodes = 0;
    std::vector<const VolumeObjectImpl*> work{volume->getRoot()};
    while (!work.empty() && nodes < 1000) {
        const VolumeObjectImpl* node = work.back();
        work.pop_back();
        ++nodes;
        for (const auto& child : node->getChildren()) {
            EXPECT_EQ(child->getParent(), node);
            work.push_back(child.get());
        }
    }
    EXPECT_LT(nodes, 1000u);
    ASSERT_EQ(volume->getRoot()->getChildren().size(), 1u);
    EXPECT_EQ(volume->getRoot()->getChildren()[0]->name, "A");
}

// A nest of 4,000 directories is linked whole, whether each directory's
// entry names the next one or only each one's ".." names its parent (the
// entries lost, the directories found by scanning the data area).
TEST(FSScannerFATTest, DeepNestsAreLinkedWhole) {
    constexpr uint32_t levels = 4000;
    for (const bool byEntries : {true, false}) {
        SCOPED_TRACE(byEntries ? "linked by entries" : "linked by \"..\"");
        std::vector<uint8_t> bytes(512 * (64 + levels + 8), 0);
        const auto put = [&](uint64_t sector, const std::vector<FileSystems::RawDirectoryEntry>& entries) {
            const auto data = FsTest::makeDirectorySector(entries);
            std::copy(data.begin(), data.end(), bytes.begin() + sector * 512);
        };
        // Level i lies in cluster i + 3 (sector 64 + i + 1) of 1-sector clusters.
        put(32, {FsTest::makeEntry("D0", 0x10, 3, 0)});
        for (uint32_t i = 0; i < levels; ++i) {
            std::vector<FileSystems::RawDirectoryEntry> entries = {FsTest::makeEntry(".", 0x10, i + 3, 0),
                                                                   FsTest::makeEntry("..", 0x10, i ? i + 2 : 0, 0)};
            if (byEntries && i + 1 < levels)
                entries.push_back(FsTest::makeEntry("D" + std::to_string(i + 1), 0x10, i + 4, 0));
            put(64 + i + 1, entries);
        }
        FsTest::SectorView view(bytes);
        FileSystemInfo info;
        info.type = fstFAT16;
        info.endSector = bytes.size() / 512;
        info.RelativeDataSector = 64;
        info.BlockSize = 512;
        info.BlockCount = info.endSector - 64;
        info.fat1x.OffsetOfRootDirectory = 32 * 512;
        info.fat1x.LengthOfRootDirectory = 32 * 512;
        VolumeAnalyzerImpl volumes(&view);
        volumes.setSettings({byEntries ? 0u : 1u, 0});
        volumes.addVolume(info);
        ASSERT_EQ(volumes.begin(), resOK);
        while (volumes.getState() == VolumeAnalyzerImpl::stateRunning) volumes.step();
        const VolumeImpl* volume = volumes.getVolume(0);
        ASSERT_NE(volume, nullptr);
        ASSERT_NE(volume->getRoot(), nullptr);
        EXPECT_TRUE(volume->getDetachedDirectories().empty());
        // Down the nest: each level holds the next one.
        uint32_t depth = 0;
        for (const VolumeObjectImpl* node = volume->getRoot(); node && depth <= levels; ++depth) {
            const VolumeObjectImpl* next = nullptr;
            for (const auto& child : node->getChildren())
                if (child->isDirectory() && child->name != "." && child->name != "..") {
                    EXPECT_EQ(child->getParent(), node);
                    next = child.get();
                }
            node = next;
        }
        EXPECT_EQ(depth, levels + 1);
    }
}

}  // namespace
