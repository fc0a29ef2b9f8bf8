#include <gtest/gtest.h>

#include <random>

#include "FsTestSupport.h"
#include "filesystems/Analyzers/AnalyzerFAT1XBootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT1XTable.h"
#include "filesystems/Analyzers/AnalyzerFAT32BootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT32Table.h"
#include "filesystems/Analyzers/AnalyzerFATDirectory.h"
#include "filesystems/Analyzers/AnalyzerMBRPartitionScheme.h"
#include "filesystems/ComponentExtendedBootRecord.h"
#include "filesystems/ComponentFAT1XBootSector.h"
#include "filesystems/ComponentFAT32BootSector.h"
#include "filesystems/ComponentFAT1XTable.h"
#include "filesystems/ComponentFAT32Table.h"
#include "filesystems/ComponentFATDirectory.h"
#include "filesystems/LayoutAnalyzerImpl.h"
#include "testsupport/LogCapture.h"

using namespace FileSystems;
using FsTest::put16;
using FsTest::put32;
using FsTest::put8;

namespace {

struct Entry {
    uint8_t status = 0;
    uint8_t type = 0;
    uint32_t start = 0;
    uint32_t count = 0;
    std::array<uint8_t, 3> chsBegin{};
    std::array<uint8_t, 3> chsEnd{};
};

// A partition record at `sector` of `medium` with the given entries.
void putRecord(std::vector<uint8_t>& medium, uint64_t sector, const std::vector<Entry>& entries) {
    const size_t base = sector * 512;
    if (medium.size() < base + 512) medium.resize(base + 512, 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        const size_t e = base + 446 + 16 * i;
        put8(medium, e, entries[i].status);
        FsTest::putBytes(medium, e + 1, entries[i].chsBegin.data(), 3);
        put8(medium, e + 4, entries[i].type);
        FsTest::putBytes(medium, e + 5, entries[i].chsEnd.data(), 3);
        put32(medium, e + 8, entries[i].start);
        put32(medium, e + 12, entries[i].count);
    }
    put8(medium, base + 510, 0x55);
    put8(medium, base + 511, 0xAA);
}

std::unique_ptr<Component> analyzeAt(Analyzer& analyzer, FsTest::SectorView& view, uint64_t sector) {
    std::vector<uint8_t> data(view.sector(sector), view.sector(sector) + 512);
    return analyzer.analyze(data.data(), sector, view);
}

std::vector<std::string> childDumps(const Component& component) {
    std::vector<std::string> dumps;
    for (const auto& child : component.getChildren()) dumps.push_back(child->toString());
    return dumps;
}

}  // namespace

TEST(AnalyzerMBRTest, AcceptsSkipsAndRejectsEntries) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        std::string dump;  // empty: nothing found
        std::string logLine;
    };
    const Case cases[] = {
        {"two entries", {{0x80, 0x0C, 2048, 4096}, {0, 0x83, 6144, 100}},
         "MBR [0,1>: Part0 at [2048,6144> type 12 active, Part1 at [6144,6244> type 131 inactive",
         "At sector 0x0: BR Entry type 12 LBA 0x800 Count 0x1000"},
        {"only entry starts at 0", {{0, 6, 0, 100}}, "", "BR Entry 0 FirstAbsoluteSectorLBA is 0"},
        {"status 0x01 skipped", {{0x01, 6, 63, 100}, {0, 6, 200, 100}},
         "MBR [0,1>: Part0 at [200,300> type 6 inactive", "At sector 0x0: BR Entry 0 Status 0x1 is not valid"},
        {"CHS running backwards", {{0, 6, 63, 100}, {0, 6, 200, 100, {1, 1, 5}, {1, 1, 4}}}, "",
         "BR Entry 1 CHS Begin is greater than CHS End"},
        {"CHS in order", {{0, 6, 63, 100, {1, 1, 0}, {254, 63, 7}}}, "MBR [0,1>: Part0 at [63,163> type 6 inactive",
         ""},
        {"no entries", {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> medium;
        putRecord(medium, 0, c.entries);
        FsTest::SectorView view(medium);
        LogCapture log;
        AnalyzerMBRPartitionScheme analyzer;
        std::unique_ptr<Component> found = analyzeAt(analyzer, view, 0);
        EXPECT_EQ(found ? found->toString() : "", c.dump);
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.contains(Log::llDebug, c.logLine));
        }
    }
    std::vector<uint8_t> unsigned_(512, 0);
    FsTest::SectorView view(unsigned_);
    AnalyzerMBRPartitionScheme analyzer;
    EXPECT_EQ(analyzeAt(analyzer, view, 0), nullptr);
}

TEST(AnalyzerMBRTest, ExtendedChainListsTheLastRecordFirst) {
    // Extended partition at 1000; logical volumes behind EBRs at 1000, 2000, 3000.
    std::vector<uint8_t> medium;
    putRecord(medium, 0, {{0, 0x0C, 63, 900}, {0, 0x0F, 1000, 5000}});
    putRecord(medium, 1000, {{0, 0x06, 63, 500}, {0, 0x05, 1000, 1000}});
    putRecord(medium, 2000, {{0, 0x0B, 63, 500}, {0, 0x05, 2000, 1000}});
    putRecord(medium, 3000, {{0, 0x06, 63, 500}});
    FsTest::SectorView view(medium);
    AnalyzerMBRPartitionScheme analyzer;
    std::unique_ptr<Component> mbr = analyzeAt(analyzer, view, 0);
    ASSERT_NE(mbr, nullptr);
    const std::vector<std::string> expected = {
        "EBR [3000,3001>: PartitionSectors [3063,3563> PartitionType 6",
        "EBR [2000,2001>: PartitionSectors [2063,2563> PartitionType 11",
        "EBR [1000,1001>: PartitionSectors [1063,1563> PartitionType 6",
    };
    EXPECT_EQ(childDumps(*mbr), expected);
}

TEST(AnalyzerMBRTest, ChainsThatLoopEnd) {
    // Records at 1000, 2000 and 3000; the last one's link decides where the
    // chain goes next.
    struct Case {
        const char* what;
        uint32_t link;  // relative to the extended partition at 1000
        size_t records;
    };
    const Case cases[] = {
        {"link to itself", 2000, 3},
        {"link back to the second record", 1000, 3},
        {"link back to the first record", 0, 3},  // start 0: the entry is skipped
        {"link past the medium", 0x7FFFFFFF, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> medium;
        putRecord(medium, 0, {{0, 0x05, 1000, 5000}});
        putRecord(medium, 1000, {{0, 0x06, 63, 500}, {0, 0x05, 1000, 1000}});
        putRecord(medium, 2000, {{0, 0x06, 63, 500}, {0, 0x05, 2000, 1000}});
        putRecord(medium, 3000, {{0, 0x06, 63, 500}, {0, 0x05, c.link, 1000}});
        FsTest::SectorView view(medium);
        AnalyzerMBRPartitionScheme analyzer;
        std::unique_ptr<Component> mbr = analyzeAt(analyzer, view, 0);
        ASSERT_NE(mbr, nullptr);
        EXPECT_EQ(mbr->getChildren().size(), c.records);
        EXPECT_LT(view.reads, 10u);
    }
}

TEST(AnalyzerMBRTest, RecordsSharingOneChainWalkItOnce) {
    // 100 master records whose extended partitions all lead to one chain of
    // 200 records: the chain is read once in every layout mode, not once per
    // master record.
    constexpr uint32_t masters = 100, chain = 200, first = 1000;
    std::vector<uint8_t> medium;
    for (uint32_t m = 0; m < masters; ++m) putRecord(medium, m, {{0, 0x05, first - m, chain + 1}});
    for (uint32_t k = 0; k < chain; ++k) {
        std::vector<Entry> entries = {{0, 0x06, 1, 1}};
        if (k + 1 < chain) entries.push_back({0, 0x05, k + 1, 1});
        putRecord(medium, first + k, entries);
    }
    medium.resize(4096 * 512, 0);
    for (int64_t mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        FsTest::SectorView view(medium);
        LayoutAnalyzerImpl layout(&view);
        layout.setOption(LayoutAnalyzerImpl::mode, mode);
        layout.setOption(LayoutAnalyzerImpl::sectorLimit, mode == 2 ? 0 : 4096);
        ASSERT_EQ(layout.begin(), resOK);
        while (layout.getState() == LayoutAnalyzerImpl::stateRunning) ASSERT_EQ(layout.step(), resOK);
        // Every sector up to three times (master record, FAT12/16 and FAT32
        // boot sector), and the chain's records a few times more.
        EXPECT_LT(layout.getSectorsRequested(), 4096 * 3 + uint64_t(masters + chain) * 4);
    }
}

TEST(AnalyzerMBRTest, HostileEntriesAtTheirMaximum) {
    // Every field at its maximum: the links lead past the medium and end there.
    std::vector<uint8_t> medium;
    putRecord(medium, 0, {{0x80, 0x0F, 0xFFFFFFFF, 0xFFFFFFFF, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
                          {0x80, 0x05, 0xFFFFFFFF, 0xFFFFFFFF},
                          {0x80, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF},
                          {0x80, 0x0F, 1, 0xFFFFFFFF}});
    putRecord(medium, 1, {{0x80, 0x05, 0, 0xFFFFFFFF}, {0x80, 0x05, 0xFFFFFFFF, 0xFFFFFFFF}});
    FsTest::SectorView view(medium);
    AnalyzerMBRPartitionScheme analyzer;
    std::unique_ptr<Component> mbr = analyzeAt(analyzer, view, 0);
    ASSERT_NE(mbr, nullptr);
    EXPECT_EQ(mbr->toString(),
              "MBR [0,1>: Part0 at [4294967295,8589934590> type 15 active, Part1 at [4294967295,8589934590> type 5 "
              "active, Part2 at [4294967295,8589934590> type 255 active, Part3 at [1,4294967296> type 15 active");
    EXPECT_EQ(childDumps(*mbr), std::vector<std::string>{"EBR [1,2>: PartitionSectors [0,0> PartitionType 0"});
    EXPECT_LT(view.reads, 20u);
}

TEST(AnalyzerBootSectorTest, FAT1XRules) {
    struct Case {
        const char* what;
        FsTest::BootSectorFields fields;
        int32_t type;  // 0: nothing
    };
    auto bootFields = [](const char* text, uint16_t bps, uint8_t spc, uint16_t reserved) {
        FsTest::BootSectorFields s;
        s.typeText = text;
        s.bytesPerSector = bps;
        s.sectorsPerCluster = spc;
        s.reserved = reserved;
        return s;
    };
    const Case cases[] = {
        {"FAT16", bootFields("FAT16   ", 512, 4, 1), ctFAT16BootSector},
        {"FAT12", bootFields("FAT12   ", 512, 8, 1), ctFAT12BootSector},
        // Small cards are formatted FAT12 with clusters up to 64 KiB.
        {"FAT12 with 8 KiB clusters", bootFields("FAT12   ", 512, 16, 1), ctFAT12BootSector},
        {"FAT12 with 64 KiB clusters", bootFields("FAT12   ", 4096, 16, 1), ctFAT12BootSector},
        {"FAT12 with 128 KiB clusters", bootFields("FAT12   ", 2048, 64, 1), 0},
        {"FAT16 with 64 KiB clusters", bootFields("FAT16   ", 2048, 32, 1), ctFAT16BootSector},
        {"FAT16 with 128 KiB clusters", bootFields("FAT16   ", 2048, 64, 1), 0},
        {"bytes per sector 1000", bootFields("FAT16   ", 1000, 4, 1), 0},
        {"sectors per cluster 3", bootFields("FAT16   ", 512, 3, 1), 0},
        {"no reserved sector", bootFields("FAT16   ", 512, 4, 0), 0},
        {"129 reserved sectors", bootFields("FAT16   ", 512, 4, 129), 0},
        {"other type text", bootFields("FAT     ", 512, 4, 1), 0},
        {"FAT32 text", bootFields("FAT32   ", 512, 4, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FsTest::SectorView view(FsTest::makeBootSector(c.fields));
        AnalyzerFAT1XBootSector analyzer;
        std::unique_ptr<Component> found = analyzeAt(analyzer, view, 0);
        EXPECT_EQ(found ? found->getType() : 0, c.type);
    }
}

TEST(AnalyzerBootSectorTest, ImpossibleGeometryIsRefused) {
    struct Case {
        const char* what;
        FsTest::BootSectorFields fields;
        bool accepted;
    };
    auto fat16 = [](auto change) {
        FsTest::BootSectorFields f;  // FAT16, 4-sector clusters, 2 FATs of 64 sectors, 512 root entries
        change(f);
        return f;
    };
    auto fat32 = [](auto change) {
        FsTest::BootSectorFields f;
        f.typeText = "FAT32   ";
        f.sectorsPerCluster = 1;
        f.reserved = 32;
        f.totalSectors32 = 200000;
        f.fatSectors32 = 1600;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"FAT16 as formatted", fat16([](auto&) {}), true},
        {"65535 root entries", fat16([](auto& f) { f.rootEntries = 65535; }), false},
        {"65520 root entries", fat16([](auto& f) { f.rootEntries = 65520; }), true},
        {"no root entry", fat16([](auto& f) { f.rootEntries = 0; }), false},
        {"no FAT", fat16([](auto& f) { f.fatCount = 0; }), false},
        {"five FATs", fat16([](auto& f) { f.fatCount = 5; }), false},
        {"FAT of no sectors", fat16([](auto& f) { f.fatSectors16 = 0; }), false},
        {"FAT too short for the clusters", fat16([](auto& f) { f.fatSectors16 = 60; }), false},
        {"no cluster after the system area", fat16([](auto& f) { f.totalSectors32 = 161; }), false},
        {"FAT32 as formatted", fat32([](auto&) {}), true},
        {"FAT32 root cluster 1", fat32([](auto& f) { f.rootCluster = 1; }), false},
        {"FAT32 root cluster past the volume", fat32([](auto& f) { f.rootCluster = 200000; }), false},
        {"FAT32 FAT too short", fat32([](auto& f) { f.fatSectors32 = 1000; }), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FsTest::SectorView view(FsTest::makeBootSector(c.fields));
        AnalyzerFAT1XBootSector fat1x;
        AnalyzerFAT32BootSector fat32Analyzer;
        Analyzer& analyzer = c.fields.typeText == "FAT32   " ? static_cast<Analyzer&>(fat32Analyzer) : fat1x;
        EXPECT_EQ(analyzeAt(analyzer, view, 0) != nullptr, c.accepted);
    }
}

TEST(AnalyzerBootSectorTest, FAT32BackupMustMatchByteForByte) {
    struct Case {
        const char* what;
        uint16_t bytesPerSector;
        bool differ;
        std::vector<std::string> children;
    };
    const Case cases[] = {
        {"identical backup", 512, false,
         {"FAT32BS [16,17>: FAT 32 Data 2080 ClusterSize 4096 ClusterCount 130812 RootCluster 2"}},
        {"one byte differs", 512, true, {}},
        {"2048-byte sectors", 2048, false,
         {"FAT32BS [34,35>: FAT 32 Data 2080 ClusterSize 8192 ClusterCount 261624 RootCluster 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FsTest::BootSectorFields fields;
        fields.typeText = "FAT32   ";
        fields.bytesPerSector = c.bytesPerSector;
        fields.sectorsPerCluster = c.bytesPerSector == 512 ? 8 : 4;
        fields.reserved = 32;
        fields.fatSectors32 = 1024;
        fields.totalSectors32 = 1048576;
        fields.backup = 6;
        const std::vector<uint8_t> boot = FsTest::makeBootSector(fields);
        std::vector<uint8_t> medium(64 * 512, 0);
        FsTest::putBytes(medium, 10 * 512, boot.data(), 512);
        const uint64_t backupSector = 10 + 6 * c.bytesPerSector / 512;
        FsTest::putBytes(medium, backupSector * 512, boot.data(), 512);
        if (c.differ) medium[backupSector * 512 + 100] ^= 1;
        FsTest::SectorView view(medium);
        AnalyzerFAT32BootSector analyzer;
        std::unique_ptr<Component> found = analyzeAt(analyzer, view, 10);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(childDumps(*found), c.children);
    }
}

namespace {

// A FAT16 copy of `sectors` sectors at `at`: the two reserved entries and
// single-cluster files in clusters 2..files+1.
void putFAT16Copy(std::vector<uint8_t>& medium, uint64_t at, uint32_t sectors, uint32_t files) {
    const size_t base = at * 512;
    if (medium.size() < base + sectors * 512) medium.resize(base + sectors * 512, 0);
    put16(medium, base, 0xFFF8);
    put16(medium, base + 2, 0xFFFF);
    for (uint32_t c = 2; c < files + 2; ++c) put16(medium, base + 2 * c, 0xFFFF);
}

// A FAT32 copy: entries 0 and 1, then `files` single-cluster chains.
void putFAT32Copy(std::vector<uint8_t>& medium, uint64_t at, uint32_t files) {
    const size_t base = at * 512;
    put32(medium, base, 0x0FFFFFF8);
    put32(medium, base + 4, 0xFFFFFFFF);
    for (uint32_t c = 2; c < files + 2; ++c) put32(medium, base + 4 * c, 0x0FFFFFFF);
}

}  // namespace

TEST(AnalyzerTableTest, FAT16CopiesBackToBack) {
    std::vector<uint8_t> medium;
    putFAT16Copy(medium, 4, 20, 100);
    putFAT16Copy(medium, 24, 20, 100);
    medium.resize(64 * 512, 0);
    for (size_t at = 44 * 512; at < medium.size(); at += 2) put16(medium, at, 0xFFF7);  // not a FAT
    FsTest::SectorView view(medium);
    AnalyzerFAT16Table analyzer;
    std::unique_ptr<Component> found = analyzeAt(analyzer, view, 4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->toString(), "FAT16Table [4,44>: FATCount 2 FATSectors 20");
    EXPECT_FALSE(found->occupiesExtent());

    std::fill(view.bytes().begin() + 24 * 512, view.bytes().begin() + 25 * 512, 0);
    found = analyzeAt(analyzer, view, 4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(static_cast<ComponentFAT1XTable&>(*found).getCopyCount(), 1u);

    // A table of loops is not a table.
    std::vector<uint8_t> loops;
    putFAT16Copy(loops, 0, 4, 0);
    for (uint16_t c = 2; c < 40; c += 2) {
        put16(loops, 2 * c, uint16_t(c + 1));
        put16(loops, 2 * c + 2, c);
    }
    FsTest::SectorView loopView(loops);
    EXPECT_EQ(analyzeAt(analyzer, loopView, 0), nullptr);
    AnalyzerFAT12Table fat12;
    EXPECT_EQ(analyzeAt(fat12, view, 5), nullptr);
}

TEST(AnalyzerTableTest, FAT32NeedsAtLeast512Sectors) {
    for (uint32_t length : {511u, 512u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> medium((2 * length + 8) * 512, 0);
        putFAT32Copy(medium, 2, 300);
        putFAT32Copy(medium, 2 + length, 300);
        std::fill(medium.begin() + (2 + 2 * length) * 512, medium.end(), 0xEE);  // invalid entries
        FsTest::SectorView view(medium);
        AnalyzerFAT32Table analyzer;
        std::unique_ptr<Component> found = analyzeAt(analyzer, view, 2);
        if (length < 512) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->toString(), "FAT32Table [2,1026>: FATCount 2 FATSectors 512");
    }
}

TEST(AnalyzerDirectoryTest, CountsValidAndZeroSectors) {
    using FsTest::makeEntry;
    const auto start = FsTest::makeDirectorySector(
        {makeEntry(".          ", 0x10, 9, 0), makeEntry("..         ", 0x10, 0, 0), makeEntry("A       JPG", 0x20, 40, 9000)});
    const auto more = FsTest::makeDirectorySector({makeEntry("B       JPG", 0x20, 70, 100)});
    const auto otherStart = FsTest::makeDirectorySector(
        {makeEntry(".          ", 0x10, 12, 0), makeEntry("..         ", 0x10, 0, 0), makeEntry("C       JPG", 0x20, 99, 1)});
    struct Case {
        const char* what;
        std::vector<std::vector<uint8_t>> sectors;  // from sector 0; the rest is 0x77
        std::string dump;
        size_t entries;
    };
    const std::vector<uint8_t> zero(512, 0);
    const Case cases[] = {
        {"three sectors and zeros to the cluster end", {start, more, more, zero, zero, zero, zero, zero},
         "DIR [0,8>: ValidCount 3 ZeroCount 5 ContainsStart true Root false SelfReference 9 HighCluster 70", 5},
        {"another start right after", {start, otherStart},
         "DIR [0,1>: ValidCount 1 ZeroCount 0 ContainsStart true Root false SelfReference 9 HighCluster 99", 3},
        {"continuation only", {more, more},
         "DIR [0,2>: ValidCount 2 ZeroCount 0 ContainsStart false Root false SelfReference 0 HighCluster 70", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> medium(300 * 512, 0x77);
        for (size_t i = 0; i < c.sectors.size(); ++i) FsTest::putBytes(medium, i * 512, c.sectors[i].data(), 512);
        FsTest::SectorView view(medium);
        AnalyzerFATDirectory analyzer(2030);
        std::unique_ptr<Component> found = analyzeAt(analyzer, view, 0);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->toString(), c.dump);
        EXPECT_EQ(static_cast<ComponentFATDirectory&>(*found).getEntries().size(), c.entries);
    }

    // The medium ending inside the run ends it like a zero tail.
    std::vector<uint8_t> shortMedium(start);
    shortMedium.insert(shortMedium.end(), more.begin(), more.end());
    FsTest::SectorView shortView(shortMedium);
    AnalyzerFATDirectory analyzer(2030);
    std::unique_ptr<Component> found = analyzeAt(analyzer, shortView, 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getSectorCount(), 2u);
    const auto fields = static_cast<ComponentFATDirectory&>(*found).getFields();
    EXPECT_EQ(fields.HighCluster, 70u);
    EXPECT_EQ(fields.HighClusterSize, 100u);
}

TEST(AnalyzerDirectoryTest, RandomAndEmptySectorsFindNothing) {
    std::mt19937 random(7);
    std::vector<uint8_t> medium(64 * 512);
    for (uint8_t& b : medium) b = uint8_t(random());
    std::fill(medium.begin() + 32 * 512, medium.end(), 0);
    FsTest::SectorView view(medium);
    AnalyzerFATDirectory analyzer(2030);
    for (uint64_t s = 0; s < 64; ++s) EXPECT_EQ(analyzeAt(analyzer, view, s), nullptr) << s;
}

TEST(AnalyzerBootSectorTest, EveryLengthFieldAtItsMaximum) {
    // The largest values the field rules let through describe no volume that
    // can exist (255 FATs, a root of 65535 entries): refused, and the backup
    // named past the medium is not read.
    FsTest::BootSectorFields fat32;
    fat32.typeText = "FAT32   ";
    fat32.bytesPerSector = 4096;
    fat32.sectorsPerCluster = 16;
    fat32.reserved = 8192;
    fat32.fatCount = 255;
    fat32.totalSectors32 = 0xFFFFFFFF;
    fat32.fatSectors32 = 0xFFFFFFFF;
    fat32.rootCluster = 0xFFFFFFFF;
    fat32.backup = 0xFFFF;
    FsTest::SectorView view32(FsTest::makeBootSector(fat32));
    AnalyzerFAT32BootSector analyzer32;
    EXPECT_EQ(analyzeAt(analyzer32, view32, 0), nullptr);

    FsTest::BootSectorFields fat16;
    fat16.bytesPerSector = 4096;
    fat16.sectorsPerCluster = 16;
    fat16.reserved = 128;
    fat16.fatCount = 255;
    fat16.rootEntries = 0xFFFF;
    fat16.totalSectors16 = 0xFFFF;
    fat16.fatSectors16 = 0xFFFF;
    FsTest::SectorView view16(FsTest::makeBootSector(fat16));
    AnalyzerFAT1XBootSector analyzer16;
    EXPECT_EQ(analyzeAt(analyzer16, view16, 0), nullptr);

    // A sector of 0xFF bytes with a boot signature is no structure at all.
    std::vector<uint8_t> ones(8 * 512, 0xFF);
    ones[510] = 0x55, ones[511] = 0xAA;
    FsTest::SectorView onesView(ones);
    AnalyzerMBRPartitionScheme mbr;
    AnalyzerFAT12Table fat12Table;
    AnalyzerFAT16Table fat16Table;
    AnalyzerFAT32Table fat32Table;
    for (Analyzer* analyzer : std::initializer_list<Analyzer*>{&mbr, &analyzer16, &analyzer32, &fat12Table,
                                                               &fat16Table, &fat32Table})
        EXPECT_EQ(analyzeAt(*analyzer, onesView, 0), nullptr);
}
