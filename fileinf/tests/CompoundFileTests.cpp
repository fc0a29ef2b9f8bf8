// The compound-file walk on hand-made containers: document kinds, templates,
// ends, and the damage it must refuse quickly.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LittleEndianBuilder.h"
#include "MemoryDataView.h"
#include "fileinf/FileTypes.h"
#include "fileinf/OLEStreamParser.h"

using namespace FileInf;
using namespace FileInfTest;

namespace {

constexpr int32_t freeSector = -1, endOfChain = -2, fatSector = -3, difatSector = -4;

struct DirectoryEntry {
    std::u16string name;
    uint8_t type;  // 1 storage, 2 stream, 5 root
    int32_t start;
    uint32_t size;
};

// A compound file laid out sector by sector. FAT sectors and the directory
// are filled from `fat` and `entries` when the image is built.
struct CompoundFile {
    uint32_t shift = 9;
    std::vector<int32_t> fat;          // one link per sector
    std::vector<int32_t> fatSectors;   // where the FAT's sectors lie, in order
    int32_t directoryStart = 0;
    std::vector<DirectoryEntry> entries;
    std::map<int32_t, std::string> contents;  // other sectors
    uint32_t miniStreamCutoff = 4096;
    // Overrides for damaged headers.
    int32_t firstDIFAT = endOfChain;
    uint32_t difatCount = 0;
    std::vector<int32_t> headerDIFAT;  // default: fatSectors

    uint32_t sectorSize() const { return 1u << shift; }

    std::string build() const {
        const uint32_t ss = sectorSize();
        std::string image(ss, '\0');  // the header's sector
        put(image, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        put(image, 28, le16s(0xFFFE) + le16s(shift));
        put(image, 44, le32s(uint32_t(fatSectors.size())) + le32s(uint32_t(directoryStart)));
        put(image, 56, le32s(miniStreamCutoff) + le32s(uint32_t(endOfChain)) + le32s(0));
        put(image, 68, le32s(uint32_t(firstDIFAT)) + le32s(difatCount));
        const std::vector<int32_t>& difat = headerDIFAT.empty() ? fatSectors : headerDIFAT;
        for (uint32_t i = 0; i < 109; ++i)
            put(image, 76 + 4 * i, le32s(uint32_t(i < difat.size() ? difat[i] : freeSector)));

        std::map<int32_t, std::string> sectors = contents;
        const uint32_t perFAT = ss / 4;
        for (size_t k = 0; k < fatSectors.size(); ++k) {
            std::string s;
            for (uint32_t i = 0; i < perFAT; ++i) {
                const size_t index = k * perFAT + i;
                s += le32s(uint32_t(index < fat.size() ? fat[index] : freeSector));
            }
            sectors[fatSectors[k]] = s;
        }
        std::string directory;
        for (const DirectoryEntry& e : entries) {
            std::string entry(128, '\0');
            for (size_t i = 0; i < e.name.size(); ++i) put(entry, 2 * i, le16s(e.name[i]));
            put(entry, 64, le16s(uint32_t(2 * (e.name.size() + 1))));
            entry[66] = char(e.type);
            put(entry, 116, le32s(uint32_t(e.start)) + le32s(e.size));
            directory += entry;
        }
        for (uint32_t k = 0; directory.size() > k * ss; ++k) {
            // A directory longer than one sector follows the FAT chain.
            int32_t sector = directoryStart;
            for (uint32_t hop = 0; hop < k; ++hop) sector = fat[sector];
            sectors[sector] = directory.substr(k * ss, ss);
        }
        for (const auto& [sector, bytes] : sectors) {
            std::string padded = bytes;
            padded.resize(ss, '\0');
            put(image, size_t(sector + 1) * ss, padded);
        }
        return image;
    }
};

// The common small layout: sector 0 FAT, sector 1 directory, then streams.
CompoundFile smallFile(std::vector<DirectoryEntry> streams, uint32_t shift = 9) {
    CompoundFile f;
    f.shift = shift;
    f.fatSectors = {0};
    f.directoryStart = 1;
    f.fat = {fatSector, endOfChain};
    f.entries.push_back({u"Root Entry", 5, endOfChain, 0});
    for (DirectoryEntry& s : streams) {
        // One sector each, allocated after the ones in use.
        s.start = int32_t(f.fat.size());
        f.fat.push_back(endOfChain);
        f.contents[s.start] = "stream";
        f.entries.push_back(s);
    }
    return f;
}

struct Outcome {
    int result;
    uint64_t end;
    uint32_t type;
    int reads;
};

Outcome walk(const std::string& bytes) {
    MemoryDataView view = lenientView(bytes, 512);
    OLEStreamParser parser(&view);
    const int result = parser.parse(Parser::pfAll);
    return {result, parser.getEndOffset(), parser.getFileType(), view.calls};
}

}  // namespace

TEST(OLEStreamParser, TheFirstKnownStreamNameDecides) {
    struct Case {
        const char* what;
        std::vector<std::u16string> names;
        uint32_t type;
    };
    const Case cases[] = {
        {"no known stream", {u"Data"}, ftOLEStream},
        {"presentation before word", {u"PowerPoint Document", u"WordDocument"}, ftPPT},
        {"word", {u"WordDocument"}, ftDOC},
        {"word with more characters", {u"WordDocumentX"}, ftOLEStream},
        {"old presentation", {u"PP40"}, ftPPT},
        {"publisher", {u"Quill"}, ftPUB},
        {"workbook", {u"Workbook"}, ftXLS},
        {"old workbook", {u"Book"}, ftXLS},
        {"name containing the summary", {u"x_JSRV_SummaryInformation"}, ftJTD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<DirectoryEntry> streams;
        for (const std::u16string& name : c.names) streams.push_back({name, 2, 0, 5000});
        const std::string bytes = smallFile(streams).build();
        const Outcome got = walk(bytes);
        ASSERT_EQ(got.result, 0);
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(got.end, bytes.size());
    }
}

TEST(OLEStreamParser, WordTemplatesAreToldByTheirFirstSector) {
    std::string fib(512, '\0');
    fib[0] = char(0xEC), fib[1] = char(0xA5), fib[10] = 1;
    struct Case {
        const char* what;
        uint32_t streamSize;
        uint32_t type;
    };
    const Case cases[] = {
        {"large template", 5000, ftDOT},
        {"template in the mini stream", 4000, ftDOC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompoundFile f = smallFile({{u"WordDocument", 2, 0, c.streamSize}});
        f.contents[2] = fib;
        EXPECT_EQ(walk(f.build()).type, c.type);
    }
}

TEST(OLEStreamParser, ALastOneSectorStreamIsPartOfTheFile) {
    // Its sector's FAT entry is an end of chain, and no link names it.
    const std::string bytes = smallFile({{u"Data", 2, 0, 8000}, {u"Last", 2, 0, 4096}}).build();
    const Outcome got = walk(bytes);
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.end, bytes.size());
    // A small stream lives in the mini stream: its start is no sector.
    EXPECT_EQ(walk(smallFile({{u"Data", 2, 0, 8000}, {u"Small", 2, 0, 100}}).build()).end, 4u * 512);
}

TEST(OLEStreamParser, LargeSectorsFollowTheHeaderSector) {
    // 4096-byte sectors: the header occupies the whole first sector.
    const std::string bytes = smallFile({{u"Workbook", 2, 0, 10000}}, 12).build();
    ASSERT_EQ(bytes.size(), 4u * 4096);
    const Outcome got = walk(bytes);
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.type, uint32_t(ftXLS));
    EXPECT_EQ(got.end, bytes.size());
}

TEST(OLEStreamParser, FATSectorsListedInDIFATSectorsCountTowardsTheEnd) {
    // 110 FAT sectors: 109 in the header, the last one (the file's last
    // sector) in a DIFAT sector.
    CompoundFile f;
    for (int32_t s = 0; s < 109; ++s) f.fatSectors.push_back(s);
    f.fatSectors.push_back(111);
    f.headerDIFAT.assign(f.fatSectors.begin(), f.fatSectors.begin() + 109);
    f.firstDIFAT = 109;
    f.difatCount = 1;
    f.directoryStart = 110;
    f.fat.assign(112, fatSector);
    f.fat[109] = difatSector;
    f.fat[110] = endOfChain;
    f.entries.push_back({u"Root Entry", 5, endOfChain, 0});
    std::string difat = le32s(111);
    for (uint32_t i = 1; i < 127; ++i) difat += le32s(uint32_t(freeSector));
    f.contents[109] = difat + le32s(uint32_t(endOfChain));
    const std::string bytes = f.build();
    ASSERT_EQ(bytes.size(), 113u * 512);
    const Outcome got = walk(bytes);
    ASSERT_EQ(got.result, 0);
    EXPECT_EQ(got.end, bytes.size());
}

TEST(OLEStreamParser, DamageIsRefusedPromptly) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    // All 109 header entries used, DIFAT sectors announced, and the first one
    // names itself as the next. With the largest count the loop must not be
    // followed (and its entries kept) until the count runs out.
    for (const uint32_t difatCount : {1u, 0xFFFFFFFFu}) {
        CompoundFile f = smallFile({{u"Book", 2, 0, 100}});
        f.headerDIFAT.assign(109, 0);
        f.firstDIFAT = 3;
        f.difatCount = difatCount;
        std::string difat;
        for (uint32_t i = 0; i < 127; ++i) difat += le32s(0);
        f.contents[3] = difat + le32s(3);
        cases.push_back({difatCount == 1 ? "self-linked DIFAT sector" : "self-linked DIFAT sector, huge count",
                         f.build()});
    }
    for (const uint32_t shift : {0u, 1u, 6u, 17u, 40u}) {
        std::string bytes = smallFile({}).build();
        put(bytes, 30, le16s(shift));
        cases.push_back({"sector shift out of range", bytes});
    }
    {
        CompoundFile f = smallFile({});
        f.fat[1] = 1;  // the directory chain loops
        cases.push_back({"directory chain back to itself", f.build()});
    }
    {
        std::string bytes = smallFile({}).build();
        put(bytes, 28, le16s(0xFEFF));
        cases.push_back({"byte-order mark", bytes});
    }
    {
        std::string bytes = smallFile({}).build();
        put(bytes, 44, le32s(2));
        cases.push_back({"FAT count", bytes});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome got = walk(c.bytes);
        EXPECT_EQ(got.result, 2);
        EXPECT_LT(got.reads, 10);
    }
}
