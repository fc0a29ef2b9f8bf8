// kxscan --fs over cards whose FAT is read as the file system defines it:
// formatted with bad blocks marked (mkfs.vfat -l), a FAT16 sector that begins
// with two end marks, FAT sectors that cannot be read in one copy or in both,
// folder chains that merge into one tail, and a FAT32 card whose primary boot
// sector is zeroed. Cards are made with mkfs.vfat and mtools; what tsk_recover
// -e and fls make of the same card is the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FatCardEditing.h"
#include "FatCardReading.h"
#include "ScanInProcess.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

namespace {

using namespace FatCardEditing;

// The FAT volume at the start of an image, from its boot sector.
struct Volume {
    explicit Volume(const std::vector<uint8_t>& b)
        : fatStart(le16(b, 14)),
          fats(b[16]),
          fatSectors(le16(b, 22) == 0 ? le32(b, 36) : le16(b, 22)),
          clusterSectors(b[13]),
          dataStart(fatStart + fats * fatSectors + (le16(b, 17) * 32 + 511) / 512),
          bits(le16(b, 22) == 0                                                                    ? 32
               : ((le16(b, 19) ? le16(b, 19) : le32(b, 32)) - dataStart) / clusterSectors < 4085 ? 12
                                                                                                  : 16) {}
    // The bytes of the table that hold the entry of `cluster`: [first, first + 2) or 4.
    size_t entryAt(uint32_t cluster) const { return bits == 12 ? cluster * 3 / 2 : cluster * size_t(bits / 8); }
    // The entry of `cluster` in copy 1.
    uint32_t entry(const std::vector<uint8_t>& b, uint32_t cluster) const {
        const size_t at = fatStart * 512 + entryAt(cluster);
        if (bits == 12) return cluster % 2 == 0 ? le16(b, at) & 0xFFF : le16(b, at) >> 4;
        return bits == 32 ? le32(b, at) & 0x0FFFFFFF : le16(b, at);
    }
    // Sets the entry of `cluster` in every copy (FAT16 and FAT32).
    void link(std::vector<uint8_t>& b, uint32_t cluster, uint32_t next) const {
        for (uint32_t copy = 0; copy < fats; ++copy) {
            const size_t at = (fatStart + copy * fatSectors) * 512 + entryAt(cluster);
            bits == 32 ? put32(b, at, next) : put16(b, at, next);
        }
    }
    bool isEnd(uint32_t value) const { return value >= (bits == 32 ? 0x0FFFFFF8u : bits == 16 ? 0xFFF8u : 0xFF8u); }
    // Whether a byte of the entry of `cluster` lies in table sector `sector`.
    bool entryIn(uint32_t cluster, uint32_t sector) const {
        const size_t first = entryAt(cluster), last = first + (bits == 32 ? 3 : 1);
        return last >= sector * 512u && first < (sector + 1) * 512u;
    }
    size_t clusterAt(uint32_t cluster) const { return (dataStart + size_t(cluster - 2) * clusterSectors) * 512; }
    uint32_t fatStart, fats, fatSectors, clusterSectors, dataStart, bits;
};

std::string joined(const std::set<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

class KxScanFatTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingTools({"mkfs.vfat", "mcopy", "mmd", "mdel", "tsk_recover", "fls"});
        if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
        ASSERT_FALSE(folder.path().empty());
        image = folder / "card.img";
    }
    // A card of `mib` MiB formatted as FAT `bits` with `options`, with the
    // 1 KiB blocks `bad` marked bad.
    void format(int bits, int mib, const std::string& options, const std::vector<uint32_t>& bad = {}) {
        std::string list;
        for (uint32_t block : bad) list += std::to_string(block) + "\n";
        folder.write("bad.txt", list);
        shell("rm -f '" + image + "' && truncate -s " + std::to_string(mib) + "M '" + image + "' && mkfs.vfat -F " +
              std::to_string(bits) + " " + options + (bad.empty() ? "" : " -l '" + (folder / "bad.txt") + "'") +
              " '" + image + "' >/dev/null");
    }
    // Copies `size` bytes of noise to `path` on the card.
    void put(const std::string& path, size_t size, uint32_t seed) {
        folder.write("in.bin", noise(size, seed));
        shell("mcopy -i '" + image + "' '" + (folder / "in.bin") + "' '::" + path + "'");
    }
    // `count` files of `size` bytes of noise named by `format` (with their
    // number) into the card's folder `to`, in the order of their names.
    void putMany(const std::string& to, const char* format, int count, size_t size, uint32_t seed) {
        const std::string batch = "batch" + std::to_string(++batches);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, format, i);
            folder.write(batch + "/" + name, noise(size, seed + uint32_t(i)));
        }
        shell("mcopy -i '" + image + "' '" + (folder / batch) + "'/* '::" + to + "'");
    }
    // An mtools command on the card: "mmd ::/A" runs as "mmd -i CARD ::/A".
    void mtools(const std::string& command) {
        const size_t space = command.find(' ');
        shell(command.substr(0, space) + " -i '" + image + "'" + command.substr(space));
    }
    // What tsk_recover -e makes of the card as it is now: path -> content.
    std::map<std::string, std::string> reference() {
        const std::string out = folder / ("tsk" + std::to_string(++references));
        shell("tsk_recover -e '" + image + "' '" + out + "' >/dev/null");
        return writtenFiles(out);
    }
    std::string out(const char* name) const { return folder / name; }
    // Scans the card with table sector 1 unreadable in copy 1, in copy 2 and
    // in both; `name` names the outputs.
    void expectUnreadableTableSector(const std::string& name) {
        const std::vector<uint8_t> card = readImage(image);
        const Volume volume(card);
        const std::map<std::string, std::string> listed = reference();
        ASSERT_GT(listed.size(), 43u);

        // Each listed file's chain, found by its first bytes; the folder's chain.
        const auto chainFrom = [&](uint32_t cluster) {
            std::vector<uint32_t> chain{cluster};
            while (!volume.isEnd(volume.entry(card, chain.back()))) chain.push_back(volume.entry(card, chain.back()));
            return chain;
        };
        std::map<std::string, std::vector<uint32_t>> chains;
        for (const auto& [path, content] : listed)
            for (uint32_t cluster = 2; cluster < 2000; ++cluster)
                if (std::memcmp(&card[volume.clusterAt(cluster)], content.data(), std::min<size_t>(content.size(), 512)) == 0) {
                    chains[path] = chainFrom(cluster);
                    break;
                }
        ASSERT_EQ(chains.size(), listed.size());
        const uint32_t dcim = firstCluster(card, findEntry(card, "DCIM       ", 0x10));
        const std::vector<uint32_t> folderChain = chainFrom(dcim);
        const auto unknown = [&](uint32_t cluster) { return volume.entryIn(cluster, 1); };
        ASSERT_TRUE(std::any_of(folderChain.begin(), folderChain.end() - 1, unknown));
        ASSERT_TRUE(std::any_of(chains["DCIM/D.JPG"].begin(), chains["DCIM/D.JPG"].end() - 1, unknown));

        // With no copy of sector 1 readable: the folder is read up to the first
        // cluster whose link is unknown; a file listed there is whole when the
        // links before its last cluster are known, else partial with what they give.
        std::set<uint32_t> folderRead;
        for (uint32_t cluster : folderChain) {
            folderRead.insert(cluster);
            if (unknown(cluster)) break;
        }
        const auto listedInReadPart = [&](const std::vector<uint32_t>& chain) {
            for (uint32_t cluster : folderRead)
                for (size_t at = volume.clusterAt(cluster); at < volume.clusterAt(cluster) + 512; at += 32)
                    if (card[at] != 0 && card[at] != 0xE5 && card[at + 11] != 0x0F && firstCluster(card, at) == chain[0])
                        return true;
            return false;
        };
        std::map<std::string, std::string> whole;
        std::map<std::string, std::string> partial;
        for (const auto& [path, content] : listed) {
            const std::vector<uint32_t>& chain = chains[path];
            if (path.rfind("DCIM/", 0) == 0 && !listedInReadPart(chain)) continue;
            const auto cut = std::find_if(chain.begin(), chain.end() - 1, unknown);
            if (cut == chain.end() - 1) {
                whole[path] = content;
            } else {
                const std::string stem = path.substr(0, path.rfind('.'));
                partial[stem + ".partial" + path.substr(path.rfind('.'))] = content.substr(0, size_t(cut - chain.begin() + 1) * 512);
            }
        }
        ASSERT_FALSE(partial.empty());
        ASSERT_EQ(partial.count("DCIM/D.partial.JPG"), 1u);

        const std::string fatSector1 = std::to_string(volume.fatStart + 1);
        const std::string copy2Sector1 = std::to_string(volume.fatStart + volume.fatSectors + 1);
        // The same card with the folder's entry deleted: the full sweep finds
        // the folder by its "." and follows its chain.
        std::vector<uint8_t> deleted = card;
        deleted[findEntry(card, "DCIM       ", 0x10)] = 0xE5;
        const std::string deletedImage = folder / ("deleted" + name + ".img");
        writeImage(deletedImage, deleted);
        struct Case {
            const char* what;
            std::vector<std::string> bad;
            bool lost;
            bool folderDeleted;
        };
        const std::vector<std::string> both = {"--bad", fatSector1 + "-" + std::to_string(volume.fatStart + 2), "--bad",
                                               copy2Sector1 + "-" +
                                                   std::to_string(volume.fatStart + volume.fatSectors + 2)};
        std::vector<std::string> bothSwept = both;
        bothSwept.insert(bothSwept.end(), {"--volume-mode", "2"});
        const Case cases[] = {
            {"copy 1 unreadable", {"--bad", fatSector1 + "-" + std::to_string(volume.fatStart + 2)}, false, false},
            {"copy 2 unreadable",
             {"--bad", copy2Sector1 + "-" + std::to_string(volume.fatStart + volume.fatSectors + 2)},
             false,
             false},
            {"both unreadable", both, true, false},
            {"both unreadable, the folder deleted", bothSwept, true, true},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string to = out((name + "-" + std::to_string(&c - cases)).c_str());
            ScanTold told = scanTelling(c.folderDeleted ? deletedImage : image, to, c.bad);
            if (!c.lost) {
                // Nothing of the files lost; the FAT's own sector was.
                EXPECT_EQ(told.status, 3);
                expectExactlyWritten(to, listed);
                // Which copy was read, where the unreadable sectors made one
                // hold fewer chains, is told; nothing else.
                EXPECT_LE(takeFATCopyLines(told.lines).size(), 1u);
                EXPECT_TRUE(told.lines.empty()) << joined(told.lines);
                continue;
            }
            EXPECT_EQ(told.status, 3);
            std::map<std::string, std::string> expected;
            for (const auto* each : {&whole, &partial})
                for (const auto& [path, content] : *each)
                    expected[c.folderDeleted && path.rfind("DCIM/", 0) == 0 ? "?CIM/" + path.substr(5) : path] = content;
            expectExactlyWritten(to, expected);
            const std::string folderLine =
                std::string("kxscan: folder '/") + (c.folderDeleted ? "?" : "D") +
                "CIM/' not read whole: its cluster chain's next link lies in a sector of the FAT that was not read in "
                "any copy, so whether the folder goes on is not known; any rest of it was not read";
            const std::string summary = "kxscan: " + std::to_string(partial.size()) + " find(s) not saved whole (" +
                                        std::to_string(partial.size()) + " kept as partial)";
            EXPECT_EQ(told.lines.count(folderLine), 1u) << joined(told.lines);
            EXPECT_EQ(told.lines.count(summary), 1u) << joined(told.lines);
            const std::string fatLine =
                "kxscan: 1 sector of the FAT of the FAT" + name + " volume at sector 0 was not read in any copy; files whose "
                "chain passes there are kept as partial, folders told as not read whole";
            EXPECT_EQ(told.lines.count(fatLine), 1u) << joined(told.lines);
            EXPECT_EQ(told.lines.size(), partial.size() + 3) << joined(told.lines);
        }
    }


    ScratchFolder folder;
    std::string image;
    int references = 0;
    int batches = 0;
};

// Bad-cluster marks are ordinary entries: a card formatted with bad blocks
// marked gives every photo back whole under its name, the ones whose chain
// steps over a marked cluster too, on FAT12, FAT16 and FAT32, with one mark
// and with many.
TEST_F(KxScanFatTableTest, BadClusterMarksAreOrdinaryEntries) {
    struct Case {
        const char* what;
        int bits, mib;
        const char* options;
        std::vector<uint32_t> bad;
        int photos;
        size_t photoBytes;
    };
    std::vector<uint32_t> many;
    for (uint32_t block = 3000; block < 3000 + 200 * 37; block += 37) many.push_back(block);
    const Case cases[] = {
        {"FAT12, one mark", 12, 2, "-s 1", {700}, 5, 150000},
        {"FAT12, many marks", 12, 2, "-s 1", {300, 340, 380, 420, 700, 900, 1100, 1300}, 5, 150000},
        {"FAT16, one mark", 16, 8, "-s 1", {1000}, 10, 300000},
        {"FAT16, many marks", 16, 8, "-s 1", {1000, 1500, 2000, 2500, 3000, 3500, 4000}, 10, 300000},
        {"FAT32, four marks", 32, 80, "-s 1", {20000, 30000, 40000, 50000}, 5, 6000000},
        {"FAT32, 200 marks", 32, 40, "-s 1", many, 14, 900000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        format(c.bits, c.mib, c.options, c.bad);
        mtools("mmd ::/DCIM ::/DCIM/100CARD");
        putMany("/DCIM/100CARD/", "IMG_%04d.JPG", c.photos, c.photoBytes, 1);
        const std::map<std::string, std::string> expected = reference();
        ASSERT_EQ(expected.size(), size_t(c.photos));
        const std::string to = out((std::string("out-") + std::to_string(&c - cases)).c_str());
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(to, expected);
        EXPECT_TRUE(told.lines.empty()) << joined(told.lines);
        EXPECT_NE(told.json.find("\"fats_not_used\":0,"), std::string::npos) << told.json;
    }
}

// A FAT16 table sector that begins with 0xFFF8 0xFFFF holds two one-cluster
// files at a sector border, as the first sector of a second copy would begin:
// the table goes on to the length its boot sector gives.
TEST_F(KxScanFatTableTest, TableSectorBeginningWithTwoEndMarksIsReadOn) {
    format(16, 8, "-s 1");
    // Clusters 2..301 hold one-cluster files: entries 256 and 257 are ends.
    putMany("/", "F%03d.BIN", 300, 300, 1);
    mtools("mmd ::/DCIM");
    for (int i = 0; i < 3; ++i) put("/DCIM/IMG_" + std::to_string(i) + ".JPG", 20000, uint32_t(500 + i));
    mtools("mdel ::/DCIM/IMG_1.JPG");
    put("/DCIM/IMG_9.JPG", 50000, 999);  // in IMG_1's hole and after IMG_2
    std::vector<uint8_t> card = readImage(image);
    const Volume volume(card);
    ASSERT_EQ(volume.entry(card, 256), 0xFFFFu);
    ASSERT_EQ(volume.entry(card, 257), 0xFFFFu);
    volume.link(card, 256, 0xFFF8);
    writeImage(image, card);
    const std::map<std::string, std::string> expected = reference();
    ASSERT_EQ(expected.size(), 303u);
    const ScanTold told = scanTelling(image, out("out"));
    EXPECT_EQ(told.status, 0);
    expectExactlyWritten(out("out"), expected);
    EXPECT_TRUE(told.lines.empty()) << joined(told.lines);
}

// FAT sectors that cannot be read (--bad over table sector 1 of one copy or
// both) over the chains of a folder of three clusters and of a fragmented
// photo, on FAT12, FAT16 and FAT32. Each sector is taken from a copy that
// gives it; where none does, a file whose chain passes there is partial and
// the folder is told as not read whole, never a file whole-named with wrong
// bytes.
TEST_F(KxScanFatTableTest, UnreadableFATSectorsAreTakenFromTheOtherCopy) {
    // Files before the folder, so that its links and the photo's lie in sector
    // 1 while the root's (a chain on FAT32) lie in sector 0.
    struct Card {
        int bits, mib;
        int fillers;
        size_t fillerBytes;
    };
    for (const Card& kind : {Card{12, 2, 330, 300}, Card{16, 8, 250, 300}, Card{32, 40, 11, 6000}}) {
        SCOPED_TRACE(kind.bits);
        format(kind.bits, kind.mib, "-s 1");
        putMany("/", "F%03d.BIN", kind.fillers, kind.fillerBytes, 1);
        mtools("mmd ::/DCIM");
        for (const char* name : {"A", "B", "C"}) put(std::string("/DCIM/") + name + ".JPG", 20000, uint32_t(name[0]));
        mtools("mdel ::/DCIM/B.JPG");
        if (kind.bits == 32) {
            // No next-free hint: the next file is placed from the start, as
            // in FAT12 and FAT16.
            std::vector<uint8_t> card = readImage(image);
            put32(card, le16(card, 48) * 512 + 492, 0xFFFFFFFF);
            writeImage(image, card);
        }
        put("/DCIM/D.JPG", 50000, 999);  // in B's hole and after C
        putMany("/DCIM/", "P%02d.JPG", 40, 700, 300);
        expectUnreadableTableSector(std::to_string(kind.bits));
    }
}

// Folder chains that merge into one shared tail (sound to fls, hostile to a
// rule that counts merges as defects): the FAT is used, every file comes back
// under its folder, and the folders whose reads stop at the shared tail are
// told. Then a FAT that does not hold together, and one that cannot be read at
// all, are told, exit 3.
TEST_F(KxScanFatTableTest, MergedFolderChainsKeepTheFATAndAFATNotUsedIsTold) {
    for (const int bits : {16, 32}) {
        SCOPED_TRACE(bits);
        format(bits, bits == 16 ? 8 : 40, "-s 1");
        std::string folders;
        for (int d = 0; d < 20; ++d) folders += " ::/D" + std::to_string(10 + d);
        mtools("mmd" + folders);
        for (int d = 0; d < 20; ++d) putMany("/D" + std::to_string(10 + d) + "/", "F%d.BIN", 2, 900, uint32_t(d * 10 + 1));
        std::vector<uint8_t> card = readImage(image);
        const Volume volume(card);
        // A free cluster past every file, all zeros: each folder's chain runs
        // on into it.
        const uint32_t tail = 3000;
        ASSERT_EQ(volume.entry(card, tail), 0u);
        volume.link(card, tail, volume.bits == 32 ? 0x0FFFFFFF : 0xFFFF);
        for (int d = 0; d < 20; ++d) {
            const std::string name = "D" + std::to_string(10 + d) + "        ";
            const uint32_t first = firstCluster(card, findEntry(card, name.c_str(), 0x10));
            ASSERT_TRUE(volume.isEnd(volume.entry(card, first)));
            volume.link(card, first, tail);
        }
        writeImage(image, card);
        const std::map<std::string, std::string> expected = reference();
        ASSERT_EQ(expected.size(), 40u);
        const std::string to = out(bits == 16 ? "merged16" : "merged32");
        // The tail goes to the first of the twenty; each other folder's read
        // stops where it runs into that chain, and is told with where the tail went.
        std::set<std::string> lines;
        for (int d = 1; d < 20; ++d) lines.insert(restReadAs("/D" + std::to_string(10 + d) + "/", "/D10/"));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        expectExactlyWritten(to, expected);
        EXPECT_EQ(told.lines, lines) << joined(told.lines);
    }

    // The FAT16 card with loops in place of its files' ends: both copies do
    // not hold together. Then both copies unreadable.
    format(16, 8, "-s 1");
    putMany("/", "F%d.BIN", 8, 900, 1);
    std::vector<uint8_t> card = readImage(image);
    const Volume volume(card);
    for (uint32_t cluster = 2; cluster < 2 + 16; cluster += 2) volume.link(card, cluster + 1, cluster);
    writeImage(image, card);
    const std::string range = std::to_string(volume.fatStart) + "-" + std::to_string(volume.fatStart + 2 * volume.fatSectors);
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        const char* why;
    };
    const Case cases[] = {
        {"loops", {}, "does not hold together"},
        {"unreadable", {"--bad", range}, "was not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanTold told = scanTelling(image, out(c.what), c.extra);
        EXPECT_EQ(told.status, 3);
        EXPECT_NE(told.json.find("\"fats_not_used\":1,"), std::string::npos) << told.json;
        // Files of two clusters taken as contiguous, of no type that proves
        // its end: each kept as partial and told.
        EXPECT_EQ(takeUnprovenLines(told.lines), 8u);
        ASSERT_EQ(told.lines.size(), 1u) << joined(told.lines);
        EXPECT_EQ(*told.lines.begin(), std::string("kxscan: the FAT of the FAT16 volume at sector 0 ") + c.why +
                                     "; it was not used: its files were taken as contiguous and its folders read "
                                     "without chains, some may be missing or wrong");
    }

    // A FAT32 card whose both copies cannot be read: its folders are read
    // without chains, each from its first cluster on. A folder whose last
    // cluster is followed by blank ones (an empty folder at the end of the
    // written space) ends where its entries end: it is not told as cut, and
    // every file is written.
    format(32, 40, "-s 1");
    mtools("mmd ::/DCIM ::/DCIM/SUB ::/LAST");
    putMany("/DCIM/", "F%d.BIN", 10, 300, 100);
    putMany("/DCIM/SUB/", "S%d.BIN", 3, 300, 200);
    putMany("/LAST/", "L%d.BIN", 2, 300, 300);
    mtools("mmd ::/LAST/EMPTY");
    const std::map<std::string, std::string> expected32 = reference();
    ASSERT_EQ(expected32.size(), 15u);
    const std::vector<uint8_t> card32 = readImage(image);
    const Volume volume32(card32);
    const ScanTold told = scanTelling(image, out("unchained32"),
                                      {"--bad", std::to_string(volume32.fatStart) + "-" +
                                                    std::to_string(volume32.fatStart + 2 * volume32.fatSectors)});
    EXPECT_EQ(told.status, 3);
    expectExactlyWritten(out("unchained32"), expected32);
    EXPECT_EQ(told.lines,
              std::set<std::string>{"kxscan: the FAT of the FAT32 volume at sector 0 was not read; it was not used: "
                                    "its files were taken as contiguous and its folders read without chains, some may "
                                    "be missing or wrong"})
        << joined(told.lines);
}

// A FAT32 card whose primary boot sector is zeroed: the backup at sector 6
// names its own offset, so its volume starts 6 sectors before it, even where
// the FAT sector 6 sectors into the table starts with two end marks, as a
// FAT's first sector does.
TEST_F(KxScanFatTableTest, BackupBootSectorStandsAtItsOwnOffset) {
    format(32, 40, "-s 1");
    // One-cluster files over clusters 768 and 769, the first entries of FAT
    // sector 6.
    mtools("mmd ::/A ::/B");
    putMany("/A/", "F%03d.BIN", 400, 300, 1);
    putMany("/B/", "F%03d.BIN", 400, 300, 401);
    std::vector<uint8_t> card = readImage(image);
    const Volume volume(card);
    ASSERT_EQ(le16(card, 50), 6u);
    ASSERT_EQ(volume.entry(card, 768), 0x0FFFFFFFu);
    ASSERT_EQ(volume.entry(card, 769), 0x0FFFFFFFu);
    const std::map<std::string, std::string> expected = reference();
    ASSERT_EQ(expected.size(), 800u);
    std::fill(card.begin(), card.begin() + 512, 0);
    writeImage(image, card);
    for (const char* mode : {"1", "2"}) {
        SCOPED_TRACE(mode);
        const std::string to = out(mode);
        const ScanTold told = scanTelling(image, to, {"--layout-mode", mode});
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(to, expected);
        EXPECT_TRUE(told.lines.empty()) << joined(told.lines);
    }
}

// A card image cut short (head -c) is never "nothing lost". Cut inside FAT
// copy 2, the root and every file past the end: the root is told as not
// read, exit 3. Cut inside a sector of a folder's second cluster (512-byte
// clusters, the folder of three): that folder is not read whole, never a folder whose sector
// "names no file"; the files named before the cut whose data the image still
// holds come back whole, and those past its end are told, exit 3.
TEST_F(KxScanFatTableTest, CardCutShortIsToldNotReadWhole) {
    format(16, 8, "-s 1");
    mtools("mmd ::/D");
    putMany("/D/", "F%02d.BIN", 40, 900, 7);
    const std::vector<uint8_t> card = readImage(image);
    const Volume volume(card);
    const std::map<std::string, std::string> expected = reference();
    ASSERT_EQ(expected.size(), 40u);
    {
        SCOPED_TRACE("cut inside FAT copy 2");
        const std::string cut = folder / "cut-fat.img";
        const size_t end = (volume.fatStart + volume.fatSectors * 3 / 2) * 512;
        writeImage(cut, std::vector<uint8_t>(card.begin(), card.begin() + std::ptrdiff_t(end)));
        const ScanTold told = scanTelling(cut, out("cut-fat"));
        EXPECT_EQ(told.status, 3);
        EXPECT_TRUE(writtenFiles(out("cut-fat")).empty());
        const std::string root = "kxscan: folder '/' not read whole: 32 sectors (512 entries) were not read; "
                                 "files named there are missing";
        EXPECT_EQ(told.lines, std::set<std::string>({root}))
            << joined(told.lines);
    }
    {
        SCOPED_TRACE("cut inside a folder's sector");
        const uint32_t d = firstCluster(card, findEntry(card, "D          ", 0x10));
        const uint32_t second = volume.entry(card, d);
        ASSERT_FALSE(volume.isEnd(second));
        const size_t end = volume.clusterAt(second) + 200;
        const std::string cut = folder / "cut-folder.img";
        writeImage(cut, std::vector<uint8_t>(card.begin(), card.begin() + std::ptrdiff_t(end)));
        const std::string to = out("cut-folder");
        const ScanTold told = scanTelling(cut, to);
        EXPECT_EQ(told.status, 3);
        EXPECT_EQ(told.lines.count("kxscan: folder '/D/' not read whole: 2 sectors (32 entries) were not read; "
                                   "files named there are missing"),
                  1u)
            << joined(told.lines);
        EXPECT_NE(told.json.find("\"entries_passed_over\":32,"), std::string::npos) << told.json;
        // Whole-named files are their own bytes; the others are told.
        size_t whole = 0;
        for (const auto& [path, content] : writtenFiles(to)) {
            if (path.find(".partial") != std::string::npos) continue;
            ASSERT_TRUE(expected.count(path)) << path;
            EXPECT_TRUE(content == expected.at(path)) << path;
            ++whole;
        }
        EXPECT_GT(whole, 0u);
        EXPECT_LT(whole, 40u);
    }
}


// `length` bytes of the file `path` from `offset` (a card too large to hold).
std::vector<uint8_t> readPart(const std::string& path, uint64_t offset, size_t length) {
    std::vector<uint8_t> bytes(length, 0);
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length));
    return bytes;
}

void writePart(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(offset));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The walk that compares the FAT copies reads at most 262,144 directory
// sectors. FAT32, 32 KiB clusters: DCIM/100CAM of 900 long-named photos (3
// clusters), then ALB of one-cluster albums full of deleted entries, as many
// as the walk reads whole in copy 2, and one more. Copy 1 gives 100CAM one
// cluster: its first link an end mark, or its FAT sectors erased to 0xFF.
// Within the bound copy 2 is used; past it the copies were not compared,
// copy 1 is used, told with the bound that stopped the walk, and 100CAM is
// read along copy 2 too: every photo as tsk_recover -e gives the intact card.
TEST_F(KxScanFatTableTest, FolderChainsAreReadAlongEachCopyWhenTheCopiesWereNotCompared) {
    shell("rm -f '" + image + "' && truncate -s 2100M '" + image + "' && mkfs.vfat -F 32 -s 64 '" + image +
          "' >/dev/null");
    mtools("mmd ::/DCIM ::/DCIM/100CAM ::/ALB");
    putMany("/DCIM/100CAM/", "IMG_20240101_%04d.JPG", 900, 2000, 1);
    const std::map<std::string, std::string> expected = reference();
    ASSERT_EQ(expected.size(), 900u);
    const Geometry g(readPart(image, 0, 512));
    std::vector<uint8_t> head = readPart(image, 0, g.dataStart);
    const auto entryIn = [&](uint32_t folder, const char* name) {
        const std::vector<uint8_t> cluster = readPart(image, g.clusterAt(folder), g.clusterBytes);
        for (size_t at = 0; at < cluster.size(); at += 32)
            if (std::memcmp(&cluster[at], name, 11) == 0) return firstCluster(cluster, at);
        return 0u;
    };
    const uint32_t root = le32(head, 44);
    const uint32_t dcim = entryIn(root, "DCIM       ");
    const uint32_t cam = entryIn(dcim, "100CAM     ");
    const uint32_t alb = entryIn(root, "ALB        ");
    const std::vector<uint32_t> camChain = g.chain(head, cam);
    ASSERT_EQ(camChain.size(), 3u);
    // The sectors the walk reads of a folder: up to the one holding its end.
    const auto sectorsOf = [&](const std::vector<uint32_t>& chain) {
        uint64_t sectors = 0;
        for (uint32_t cluster : chain) {
            const std::vector<uint8_t> bytes = readPart(image, g.clusterAt(cluster), g.clusterBytes);
            for (size_t at = 0; at < bytes.size(); at += 32)
                if (bytes[at] == 0) return sectors + at / 512 + 1;
            sectors += g.clusterBytes / 512;
        }
        return sectors;
    };
    const uint64_t fixed = sectorsOf({root}) + sectorsOf({dcim}) + sectorsOf(camChain);
    const uint64_t albumSectors = g.clusterBytes / 512;
    const auto walked = [&](uint64_t albums) { return fixed + (albums + 2) / 16 + 1 + albums * albumSectors; };
    uint64_t within = 0;
    while (walked(within + 1) <= 262144) ++within;
    uint32_t firstFree = 2;
    for (uint32_t k = 2; k < g.fatBytes / 4; ++k)
        if (g.next(head, k) != 0) firstFree = k + 1;
    const std::string base = folder / "base.img";
    shell("cp --sparse=always '" + image + "' '" + base + "'");

    for (const uint64_t albums : {within, within + 1}) {
        SCOPED_TRACE(albums);
        shell("cp --sparse=always '" + base + "' '" + image + "'");
        std::vector<uint8_t> fat = head;
        uint32_t free = firstFree;
        // ALB: its own cluster and as many after it as its entries take.
        std::vector<uint8_t> entries((albums + 2) * 32, 0);
        const auto dirEntry = [&](std::vector<uint8_t>& b, size_t at, const std::string& name, uint32_t cluster) {
            std::memcpy(&b[at], name.data(), 11);
            b[at + 11] = 0x10;
            put16(b, at + 26, cluster & 0xFFFF);
            put16(b, at + 20, cluster >> 16);
        };
        std::vector<uint32_t> albChain{alb};
        while (albChain.size() * g.clusterBytes < entries.size()) albChain.push_back(free++);
        std::vector<uint8_t> album(g.clusterBytes, 0);
        dirEntry(entries, 0, ".          ", alb);
        dirEntry(entries, 32, "..         ", 0);
        for (uint64_t k = 0; k < albums; ++k) {
            char name[12];
            std::snprintf(name, sizeof name, "A%07u   ", unsigned(k));
            const uint32_t cluster = free++;
            dirEntry(entries, (k + 2) * 32, name, cluster);
            g.link(fat, cluster, g.end());
            // ".", "..", then deleted long-name entries to its end.
            std::fill(album.begin(), album.end(), 0);
            dirEntry(album, 0, ".          ", cluster);
            dirEntry(album, 32, "..         ", alb);
            for (size_t at = 64; at < album.size(); at += 32) {
                album[at] = 0xE5;
                album[at + 1] = 'a';
                album[at + 11] = 0x0F;
            }
            writePart(image, g.clusterAt(cluster), album);
        }
        for (size_t i = 0; i < albChain.size(); ++i) {
            g.link(fat, albChain[i], i + 1 < albChain.size() ? albChain[i + 1] : g.end());
            std::vector<uint8_t> part(g.clusterBytes, 0);
            const size_t from = i * g.clusterBytes;
            std::copy(entries.begin() + std::ptrdiff_t(std::min(from, entries.size())),
                      entries.begin() + std::ptrdiff_t(std::min(from + g.clusterBytes, entries.size())), part.begin());
            writePart(image, g.clusterAt(albChain[i]), part);
        }
        writePart(image, 0, fat);
        const std::string intact = folder / "intact.img";
        shell("cp --sparse=always '" + image + "' '" + intact + "'");

        // Copy 1's damage over the intact card.
        std::vector<uint8_t> stale = fat;
        g.linkIn(stale, 0, cam, g.end());
        std::vector<uint8_t> erased = fat;
        for (uint32_t cluster : camChain) {
            const size_t sector = g.fatStart + cluster * 4 / 512 * 512;
            std::fill(erased.begin() + std::ptrdiff_t(std::max<size_t>(sector, g.fatStart + 12)),
                      erased.begin() + std::ptrdiff_t(sector + 512), 0xFF);
        }
        struct Case {
            const char* what;
            const std::vector<uint8_t>* fat;
        };
        for (const Case& c : {Case{"100CAM's first link an end mark in copy 1", &stale},
                              Case{"100CAM's FAT sectors erased in copy 1", &erased}}) {
            SCOPED_TRACE(c.what);
            shell("cp --sparse=always '" + intact + "' '" + image + "'");
            writePart(image, 0, *c.fat);
            const std::string to = out(("walk" + std::to_string(albums) + (c.fat == &stale ? "s" : "e")).c_str());
            ScanTold told = scanTelling(image, to);
            EXPECT_EQ(told.status, 0);
            expectExactlyWritten(to, expected);
            const std::string notCompared =
                "kxscan: the FAT of the FAT32 volume at sector 0 was read from copy 1; copy 2 was passed over: the "
                "copies were not compared (the walk of the folders' chains stopped at its limit of 262144 directory "
                "sectors)";
            const bool toldNotCompared = std::any_of(told.lines.begin(), told.lines.end(), [&](const std::string& line) {
                return line.rfind(notCompared, 0) == 0;
            });
            EXPECT_EQ(toldNotCompared, albums > within) << joined(told.lines);
            EXPECT_EQ(takeFATCopyLines(told.lines), std::vector<int>{albums > within ? 1 : 2});
            EXPECT_TRUE(told.lines.empty()) << joined(told.lines);
        }
    }
}

// A FAT whose only copy used is erased to 0xFF over its free half (one copy,
// or copy 2 refused as its links loop): the erased entries are no evidence
// that the clusters are taken, and a deleted folder of photos made there
// comes back with every photo whole, as tsk_recover -e gives them from the
// card before the erasure (FAT12, FAT16, FAT32).
TEST_F(KxScanFatTableTest, ErasedEntriesOfTheCopyUsedShowNoOwner) {
    const std::string samples = "/usr/share/forensics-samples/original-files/";
    struct Card {
        int bits, mib;
        const char* options;
    };
    struct Copies {
        const char* what;
        const char* options;
        bool refuseSecond;
    };
    for (const Card& kind : {Card{12, 7, "-s 4"}, Card{16, 16, "-s 4"}, Card{32, 40, "-s 1"}})
        for (const Copies& copies : {Copies{"one copy", "-f 1", false}, Copies{"copy 2 refused", "", true}}) {
            SCOPED_TRACE(std::to_string(kind.bits) + ", " + copies.what);
            format(kind.bits, kind.mib, std::string(kind.options) + " " + copies.options);
            mtools("mmd ::/DCIM ::/DCIM/KEEP");
            shell("mcopy -i '" + image + "' '" + samples + "pic1/debian_logo.jpg' ::/DCIM/KEEP/KEEP.JPG");
            mtools("mmd ::/DCIM/OLD");
            const char* const old[] = {"pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg", "pic1/IMG_1054.JPG",
                                       "pic1/empty.jpg"};
            for (const char* photo : old)
                shell("mcopy -i '" + image + "' '" + samples + photo + "' ::/DCIM/OLD/" +
                      std::string(std::strrchr(photo, '/') + 1));
            mtools("mdeltree ::/DCIM/OLD");
            const std::map<std::string, std::string> expected = reference();
            ASSERT_EQ(expected.size(), 1u + std::size(old));

            std::vector<uint8_t> card = readImage(image);
            const Geometry g(card);
            g.eraseFirstCopyPast(card, g.lastInUse(card));
            if (copies.refuseSecond)
                for (uint32_t k = 2; k < g.entries(); ++k) g.linkIn(card, 1, k, k);
            writeImage(image, card);

            const std::string to = out(("erased" + std::to_string(kind.bits) + (copies.refuseSecond ? "r" : "o")).c_str());
            ScanTold told = scanTelling(image, to);
            EXPECT_EQ(told.status, 0);
            std::multiset<std::string> want, got;
            for (const auto& [path, content] : expected) want.insert(content);
            for (const auto& [path, content] : writtenFiles(to)) {
                got.insert(content);
                EXPECT_EQ(path.find(".partial"), std::string::npos) << path;
            }
            EXPECT_TRUE(got == want) << "written " << got.size() << " files, tsk_recover " << want.size();
            EXPECT_LE(takeFATCopyLines(told.lines).size(), copies.refuseSecond ? 1u : 0u);
            EXPECT_TRUE(told.lines.empty()) << joined(told.lines);
        }
}

}  // namespace
