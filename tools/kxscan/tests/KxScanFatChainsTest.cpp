// kxscan --fs over cards of real photos whose FAT is read as the file system
// defines it: FAT12 with clusters of 8 to 64 KiB, FAT32 entries as their low
// 28 bits, a live file's bytes along its own chain (a size shorter than the
// chain, a chain that stops short of the size), and the FAT copy that holds
// the files (a blank first copy, FAT32 with mirroring off, a refused copy next
// to an unreadable sector). Cards are made with mkfs.vfat and mtools; what
// tsk_recover -e and icat make of them is the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FatCardEditing.h"
#include "FatCardReading.h"
#include "ScanInProcess.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/SleuthKitManifest.h"

namespace {

using namespace FatCardEditing;

const std::string samples = "/usr/share/forensics-samples/original-files/";
const std::string album = "DCIM/100CARD/";

std::string joinedLines(const std::set<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Small cards of each FAT kind, as mkfs.vfat makes them: size and cluster options.
struct SmallCard {
    int bits, mib;
    const char* options;
};
const SmallCard smallCards[] = {{12, 7, "-s 4"}, {16, 16, "-s 4"}, {32, 40, "-s 1"}};
void PrintTo(const SmallCard& card, std::ostream* os) { *os << "FAT" << card.bits; }

class KxScanFatChainsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing =
            missingTools({"mkfs.vfat", "mcopy", "mmd", "mdel", "tsk_recover", "fls", "icat", "fsck.vfat"});
        if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
        if (ScratchFolder::read(samples + "pic1/IMG_1054.JPG").empty())
            GTEST_SKIP() << "needs forensics-samples-files";
        ASSERT_FALSE(folder.path().empty());
        image = folder / "card.img";
    }

    void format(int bits, int mib, const std::string& options) {
        shell("rm -f '" + image + "' && truncate -s " + std::to_string(mib) + "M '" + image + "' && mkfs.vfat -F " +
              std::to_string(bits) + " " + options + " '" + image + "' >/dev/null");
    }
    void copyIn(const std::string& from, const std::string& to) {
        shell("mcopy -i '" + image + "' '" + samples + from + "' '::" + to + "'");
    }
    // Real photos in DCIM/100CARD: three, the middle one deleted, then two
    // larger ones. IMG_1054.JPG fills the hole (its entry takes the deleted
    // one's slot) and runs on past the third: its chain jumps.
    void putPhotos() {
        shell("mmd -i '" + image + "' ::/DCIM ::/DCIM/100CARD");
        copyIn("pic1/debian_logo.jpg", "/" + album + "LOGO.JPG");
        copyIn("pic1/IMG-20191006-WA0002.jpg", "/" + album + "WA0002.JPG");
        copyIn("pic2/d-debian.jpg", "/" + album + "DDEBIAN.JPG");
        shell("mdel -i '" + image + "' '::/" + album + "WA0002.JPG'");
        std::vector<uint8_t> card = readImage(image);
        if (Geometry(card).fat32) {
            // No next-free hint: the next photo is placed from the start, as
            // on FAT12 and FAT16.
            put32(card, le16(card, 48) * 512 + 492, 0xFFFFFFFF);
            writeImage(image, card);
        }
        copyIn("pic1/IMG_1054.JPG", "/" + album + "IMG_1054.JPG");
        copyIn("pic1/IMG_20200827_231612.jpg", "/" + album + "IMG_0827.JPG");
    }
    // A card of `kind` with the photos of putPhotos: what tsk_recover -e makes of it.
    std::map<std::string, std::string> photosCard(const SmallCard& kind) {
        format(kind.bits, kind.mib, kind.options);
        putPhotos();
        return reference();
    }
    // What tsk_recover -e makes of the card as it is now: path -> content.
    std::map<std::string, std::string> reference() {
        const std::string out = folder / ("tsk" + std::to_string(++references));
        shell("tsk_recover -e '" + image + "' '" + out + "' >/dev/null");
        return writtenFiles(out);
    }
    std::string out(const std::string& name) const { return folder / name; }

    ScratchFolder folder;
    std::string image;
    int references = 0;
};

// What a scan wrote holds nothing but the originals' bytes: a whole-named
// file is byte-equal to its original, a partial one (`prefixes`) a first part
// of it, and a file of no original is made up. The count of partial files.
size_t expectNothingButOwnBytes(const std::string& out, const std::map<std::string, std::string>& originals,
                                bool prefixes = true) {
    size_t partial = 0;
    for (const auto& [path, content] : writtenFiles(out)) {
        SCOPED_TRACE(path);
        const size_t mark = path.rfind(".partial");
        const std::string whole = mark == std::string::npos ? path : path.substr(0, mark) + path.substr(mark + 8);
        const auto original = originals.find(whole);
        if (original == originals.end()) {
            ADD_FAILURE() << "bytes of no original written";
            continue;
        }
        if (mark == std::string::npos) {
            EXPECT_TRUE(content == original->second) << "whole-named with bytes other than its own";
        } else {
            ++partial;
            if (prefixes) {
                EXPECT_EQ(original->second.compare(0, content.size(), content), 0) << "partial with other bytes";
            }
        }
    }
    return partial;
}

bool jumps(const std::vector<uint32_t>& chain) {
    for (size_t i = 1; i < chain.size(); ++i)
        if (chain[i] != chain[i - 1] + 1) return true;
    return false;
}

// Every photo comes back whole under its path, with the bytes tsk_recover
// gives, on FAT12, FAT16 and FAT32 with clusters of 512 bytes to 64 KiB (as
// mkfs.vfat -s and -S lay out small cards), nothing told, exit 0; fsck.vfat
// finds each card sound.
TEST_F(KxScanFatChainsTest, EveryClusterSizeGivesEveryPhoto) {
    struct Case {
        int bits, mib;
        const char* options;
    };
    const Case cases[] = {
        {12, 7, "-s 4"},           {12, 15, "-s 8"},           {12, 16, "-s 16"},
        {12, 16, "-s 32"},         {12, 32, "-s 64"},          {12, 16, "-S 2048 -s 8"},
        {12, 32, "-S 4096 -s 16"}, {16, 16, "-s 4"},           {16, 40, "-s 16"},
        {32, 40, "-s 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("FAT") + std::to_string(c.bits) + " " + c.options);
        format(c.bits, c.mib, c.options);
        putPhotos();
        shell("fsck.vfat -n '" + image + "' >/dev/null");
        const std::map<std::string, std::string> expected = reference();
        ASSERT_EQ(expected.size(), 4u);
        const std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        ASSERT_EQ(g.fat12, c.bits == 12);
        ASSERT_TRUE(jumps(g.chain(card, firstCluster(card, findEntry(card, "IMG_1054JPG", 0x20)))));
        const std::string to = out("out-" + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(to, expected);
        EXPECT_TRUE(told.lines.empty()) << joinedLines(told.lines);
    }
}

// A FAT32 entry is its low 28 bits: end marks written 0xFFFFFFFF end their
// chains, and links with the reserved top bits set lead on. Every photo comes
// back whole as it did before the edit, nothing told, the FAT used.
TEST_F(KxScanFatChainsTest, FAT32EntriesAreTheirLow28Bits) {
    format(32, 40, "-s 1");
    putPhotos();
    const std::map<std::string, std::string> expected = reference();
    ASSERT_EQ(expected.size(), 4u);
    const std::vector<uint8_t> card = readImage(image);
    const Geometry g(card);
    struct Case {
        const char* what;
        bool ends, links;
    };
    const Case cases[] = {{"ends 0xFFFFFFFF", true, false}, {"links with top bits", false, true}, {"both", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> edited = card;
        size_t changed = 0;
        for (size_t copy = 0; copy < g.fats; ++copy)
            for (size_t at = g.fatStart + copy * g.fatBytes + 8; at < g.fatStart + (copy + 1) * g.fatBytes; at += 4) {
                const uint32_t entry = le32(edited, at);
                if (entry == 0 || entry == 0x0FFFFFF7) continue;
                if (c.ends && entry >= 0x0FFFFFF8) put32(edited, at, 0xFFFFFFFF), ++changed;
                if (c.links && entry < 0x0FFFFFF0) put32(edited, at, entry | uint32_t(changed % 15 + 1) << 28), ++changed;
            }
        ASSERT_GT(changed, 10u);
        const std::string edit = folder / (std::string("edited-") + std::to_string(&c - cases) + ".img");
        writeImage(edit, edited);
        const std::string to = out("out-" + std::to_string(&c - cases));
        const ScanTold told = scanTelling(edit, to);
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(to, expected);
        EXPECT_TRUE(told.lines.empty()) << joinedLines(told.lines);
        EXPECT_NE(told.json.find("\"fats_not_used\":0,"), std::string::npos) << told.json;
    }
}

// A live file's bytes are its chain's. A size shorter than its intact chain
// gives the first SIZE bytes along the chain, whole, as icat does. A chain
// that stops before the size (an end mark, a free cluster, a link outside the
// volume, a reserved value, a FAT sector no copy gives) keeps what the chain
// gave, as partial, told with why, exit 3; never the clusters that follow on
// the card. The other photos come back whole. FAT12, FAT16 and FAT32.
TEST_F(KxScanFatChainsTest, LiveFileBytesFollowItsOwnChain) {
    for (const SmallCard& kind : smallCards) {
        SCOPED_TRACE(kind.bits);
        const std::map<std::string, std::string> listed = photosCard(kind);
        ASSERT_EQ(listed.size(), 4u);
        const std::string photo = ScratchFolder::read(samples + "pic1/IMG_1054.JPG");
        ASSERT_TRUE(listed.at(album + "IMG_1054.JPG") == photo);
        const std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        const size_t entry = findEntry(card, "IMG_1054JPG", 0x20);
        const std::vector<uint32_t> chain = g.chain(card, firstCluster(card, entry));
        // The last cluster in the hole: the link after it jumps.
        size_t hole = 0;
        while (chain[hole + 1] == chain[hole] + 1) ++hole;
        ASSERT_LT(hole + 2, chain.size());
        const uint32_t clusters = uint32_t((card.size() - g.dataStart) / g.clusterBytes);
        const uint32_t reserved = g.fat32 ? 0x0FFFFFF0 : g.fat12 ? 0xFF0 : 0xFFF0;
        const uint32_t keep = uint32_t((hole + 1) * g.clusterBytes);
        // The table sector of the hole's last link, unreadable in both copies:
        // the chain is known up to the first cluster whose link lies there.
        const size_t unread = g.entryOffset(chain[hole]) / 512;
        size_t known = 0;
        while (g.entryOffset(chain[known]) / 512 != unread && (g.entryOffset(chain[known]) + 1) / 512 != unread) ++known;
        const auto sectorRange = [&](size_t copyStart) {
            return std::to_string(copyStart / 512 + unread) + "-" + std::to_string(copyStart / 512 + unread + 1);
        };
        const std::string fatSector = sectorRange(g.fatStart);
        const std::string copy2Sector = sectorRange(g.fatStart + g.fatBytes);
        struct Case {
            const char* what;
            uint32_t link;  // written after the hole's last cluster; 1: none
            uint32_t size;  // the entry's size; 0: the photo's
            uint32_t kept;  // the bytes kept
            std::vector<std::string> bad;
            const char* why;  // null: whole
        };
        const Case cases[] = {
            {"size shorter than the chain", 1, keep + 700, keep + 700, {}, nullptr},
            {"an end mark", g.end(), 0, keep, {}, "its cluster chain ends before its size"},
            {"a free cluster", 0, 0, keep, {}, "its cluster chain breaks off at a free cluster before its size"},
            {"a link past the volume", clusters + 40, 0, keep, {},
             "its cluster chain breaks off at a link outside the volume, reserved or marked bad, before its size"},
            {"a reserved link", reserved, 0, keep, {},
             "its cluster chain breaks off at a link outside the volume, reserved or marked bad, before its size"},
            {"a FAT sector no copy gives", 1, 0, uint32_t((known + 1) * g.clusterBytes),
             {"--bad", fatSector, "--bad", copy2Sector},
             "its cluster chain passes a sector of the FAT that was not read in any copy; the rest of its "
             "chain is not known"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<uint8_t> edited = card;
            if (c.link != 1) g.link(edited, chain[hole], c.link);
            if (c.size) put32(edited, entry + 28, c.size);
            const std::string edit = folder / ("edited" + std::to_string(kind.bits) + ".img");
            writeImage(edit, edited);
            const std::string to = out("out" + std::to_string(kind.bits) + "-" + std::to_string(&c - cases));
            const ScanTold told = scanTelling(edit, to, c.bad);
            std::map<std::string, std::string> expected = listed;
            expected.erase(album + "IMG_1054.JPG");
            if (!c.why) {
                // icat gives the first SIZE bytes along the chain.
                const auto manifest = TestSupport::sleuthKitManifest(edit, 0);
                ASSERT_TRUE(manifest.count(album + "IMG_1054.JPG"));
                const std::string& icat = manifest.at(album + "IMG_1054.JPG").content;
                ASSERT_EQ(icat.size(), size_t(c.kept));
                ASSERT_TRUE(icat == photo.substr(0, c.kept));
                expected[album + "IMG_1054.JPG"] = icat;
                EXPECT_EQ(told.status, 0);
                EXPECT_TRUE(told.lines.empty()) << joinedLines(told.lines);
            } else {
                const std::string partial = album + "IMG_1054.partial.JPG";
                expected[partial] = photo.substr(0, c.kept);
                EXPECT_EQ(told.status, 3);
                const std::string line = "kxscan: " + to + "/" + partial + " (" + std::to_string(photo.size()) +
                                         " bytes) was not saved whole: " + c.why + "; kept as partial";
                EXPECT_EQ(told.lines.count(line), 1u) << joinedLines(told.lines);
            }
            if (!c.bad.empty()) {
                // The other chains passing the unreadable sector are partial
                // too, each with a first part of its own bytes.
                for (const auto& [path, content] : writtenFiles(to)) {
                    const size_t mark = path.find(".partial.");
                    if (mark == std::string::npos || expected.count(path)) continue;
                    const std::string whole = path.substr(0, mark) + path.substr(mark + 8);
                    ASSERT_EQ(expected.erase(whole), 1u) << path;
                    EXPECT_EQ(listed.at(whole).compare(0, content.size(), content), 0) << path;
                    expected[path] = content;
                }
            }
            expectExactlyWritten(to, expected);
        }
    }
}

// The FAT copy that holds the files is used. A first copy blank (all zeros)
// next to an intact second: every photo whole, nothing told (FAT12, FAT16,
// FAT32). FAT32 with mirroring off and the second copy active while the first
// is stale (photos added later): every photo whole. A first copy that does not
// hold together next to a second with one unreadable sector: the refused copy
// fills nothing; files whose chains avoid that sector are whole, the others
// partial, never whole-named with other bytes.
TEST_F(KxScanFatChainsTest, TheCopyThatHoldsTheFilesIsUsed) {
    for (const int bits : {12, 16, 32}) {
        SCOPED_TRACE(bits);
        format(bits, bits == 12 ? 7 : bits == 16 ? 16 : 40, bits == 32 ? "-s 1" : "-s 4");
        putPhotos();
        const std::map<std::string, std::string> expected = reference();
        ASSERT_EQ(expected.size(), 4u);
        std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        std::fill(card.begin() + std::ptrdiff_t(g.fatStart), card.begin() + std::ptrdiff_t(g.fatStart + g.fatBytes), 0);
        writeImage(image, card);
        const std::string to = out("blank" + std::to_string(bits));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(to, expected);
        EXPECT_EQ(told.lines, (std::set<std::string>{"kxscan: the FAT of the FAT" + std::to_string(bits) +
                                                      " volume at sector 0 was read from copy 2; copy 1 was passed "
                                                      "over: it is blank (every entry free) while folders name chains"}));
    }

    {
        SCOPED_TRACE("FAT32, mirroring off, copy 2 active");
        format(32, 40, "-s 1");
        putPhotos();
        const std::vector<uint8_t> before = readImage(image);
        const Geometry g(before);
        shell("mmd -i '" + image + "' ::/DCIM/101CARD");
        for (const char* name : {"IMG_20200124_231153.jpg", "d-debian.jpg", "IMG_20191224_234846.jpg"})
            copyIn(std::string("pic2/") + name, "/DCIM/101CARD/");
        const std::map<std::string, std::string> expected = reference();
        ASSERT_EQ(expected.size(), 7u);
        std::vector<uint8_t> card = readImage(image);
        std::copy(before.begin() + std::ptrdiff_t(g.fatStart), before.begin() + std::ptrdiff_t(g.fatStart + g.fatBytes),
                  card.begin() + std::ptrdiff_t(g.fatStart));
        ASSERT_FALSE(std::equal(card.begin() + std::ptrdiff_t(g.fatStart),
                                card.begin() + std::ptrdiff_t(g.fatStart + g.fatBytes),
                                card.begin() + std::ptrdiff_t(g.fatStart + g.fatBytes)));
        for (const size_t boot : {size_t(0), size_t(6 * 512)}) put16(card, boot + 40, 0x81);
        writeImage(image, card);
        const ScanTold told = scanTelling(image, out("mirroring-off"));
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(out("mirroring-off"), expected);
        EXPECT_EQ(told.lines,
                  (std::set<std::string>{"kxscan: the FAT of the FAT32 volume at sector 0 was read from copy 2"}));
    }

    {
        SCOPED_TRACE("FAT16, copy 1 refused, copy 2 with an unreadable sector");
        format(16, 16, "-s 1");
        putPhotos();
        const std::map<std::string, std::string> listed = reference();
        ASSERT_EQ(listed.size(), 4u);
        std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        // Copy 1: every cluster in use links to itself.
        for (uint32_t cluster = 2; cluster < 2 + 20000; ++cluster)
            if (g.next(card, cluster) != 0) put16(card, g.fatStart + cluster * 2u, cluster);
        writeImage(image, card);
        const size_t unreadable = (g.fatStart + g.fatBytes) / 512 + 1;
        const std::string to = out("refused");
        const ScanTold told =
            scanTelling(image, to, {"--bad", std::to_string(unreadable) + "-" + std::to_string(unreadable + 1)});
        EXPECT_EQ(told.status, 3);
        EXPECT_NE(told.json.find("\"fats_not_used\":0,"), std::string::npos) << told.json;
        const std::map<std::string, std::string> written = writtenFiles(to);
        size_t whole = 0;
        for (const auto& [path, content] : listed) {
            SCOPED_TRACE(path);
            const std::vector<uint8_t> original = readImage(image);
            const size_t entryAt = findEntry(original, (path.substr(album.size(), path.find('.') - album.size()) +
                                                        std::string(8 - (path.find('.') - album.size()), ' ') + "JPG")
                                                           .c_str(),
                                             0x20);
            ASSERT_NE(entryAt, 0u);
            const uint32_t first = firstCluster(original, entryAt);
            // The chain as copy 2 gives it.
            std::vector<uint32_t> chain{first};
            const auto next2 = [&](uint32_t c) { return le16(original, g.fatStart + g.fatBytes + c * 2u); };
            while (next2(chain.back()) < 0xFFF8) chain.push_back(next2(chain.back()));
            const bool passes = std::any_of(chain.begin(), chain.end() - 1, [&](uint32_t c) { return c / 256 == 1; });
            if (!passes) {
                ASSERT_TRUE(written.count(path));
                EXPECT_TRUE(written.at(path) == content);
                ++whole;
            } else {
                EXPECT_FALSE(written.count(path)) << "whole-named although its chain passes the unreadable sector";
            }
        }
        EXPECT_GE(whole, 2u);
    }
}

// A live file whose first cluster's link reads free names no chain: its
// first cluster alone is known to be its, as icat gives it; it is kept as
// partial and told, never whole with the bytes that follow (FAT12, FAT16,
// FAT32). A FAT sector erased under its first link costs the same, and the
// other files whose links lay there are whole only with their own bytes.
TEST_F(KxScanFatChainsTest, LiveFileWhoseFirstLinkReadsFreeKeepsItsFirstClusterOnly) {
    const std::string photo = ScratchFolder::read(samples + "pic1/IMG_1054.JPG");
    for (const SmallCard& kind : smallCards) {
        SCOPED_TRACE(kind.bits);
        const std::map<std::string, std::string> listed = photosCard(kind);
        ASSERT_EQ(listed.size(), 4u);
        const std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        const uint32_t first = firstCluster(card, findEntry(card, "IMG_1054JPG", 0x20));
        for (const bool wholeSector : {false, true}) {
            SCOPED_TRACE(wholeSector ? "its FAT sector erased" : "its first link free");
            std::vector<uint8_t> edited = card;
            if (wholeSector) {
                const size_t sector = g.entryOffset(first) / 512 * 512;
                for (size_t copy = 0; copy < g.fats; ++copy) {
                    const auto at = edited.begin() + std::ptrdiff_t(g.fatStart + copy * g.fatBytes + sector);
                    std::fill(at, at + 512, uint8_t(0));
                }
            } else {
                g.link(edited, first, 0);
            }
            const std::string edit = folder / "edited.img";
            writeImage(edit, edited);
            const std::string to = out("free" + std::to_string(kind.bits) + (wholeSector ? "s" : "l"));
            const ScanTold told = scanTelling(edit, to);
            const std::map<std::string, std::string> written = writtenFiles(to);
            EXPECT_EQ(written.count(album + "IMG_1054.JPG"), 0u);
            // A FAT that lost its first sector is not used: files are read on
            // from their first cluster, and those whose bytes do not prove
            // them are partial with every byte read.
            expectNothingButOwnBytes(to, listed, !wholeSector);
            EXPECT_EQ(told.status, 3);
            if (wholeSector) continue;
            // icat gives its first cluster; so does the scan, told.
            const auto manifest = TestSupport::sleuthKitManifest(edit, 0);
            ASSERT_TRUE(manifest.count(album + "IMG_1054.JPG"));
            EXPECT_TRUE(manifest.at(album + "IMG_1054.JPG").content == photo.substr(0, g.clusterBytes));
            std::map<std::string, std::string> expected = listed;
            expected.erase(album + "IMG_1054.JPG");
            expected[album + "IMG_1054.partial.JPG"] = photo.substr(0, g.clusterBytes);
            expectExactlyWritten(to, expected);
            EXPECT_EQ(told.lines.count("kxscan: " + to + "/" + album + "IMG_1054.partial.JPG (" +
                                       std::to_string(photo.size()) +
                                       " bytes) was not saved whole: the FAT gives its first cluster as free, so no "
                                       "chain is known; only its first cluster; kept as partial"),
                      1u)
                << joinedLines(told.lines);
        }
    }
}

// The copy the files are read from is judged against the whole tree the
// entries describe. Copy 1 erased to 0xFF (every entry an end mark, which
// holds together), or blank but for the sectors holding the links of the
// root's own entries, next to an intact copy 2: the intact copy is used,
// every file whole with tsk_recover's bytes, exit 0; fsck.vfat -n finds the
// damage (FAT12, FAT16, FAT32).
TEST_F(KxScanFatChainsTest, TheCopyHoldingTheWholeTreeIsUsed) {
    for (const SmallCard& kind : smallCards) {
        SCOPED_TRACE(kind.bits);
        format(kind.bits, kind.mib, kind.options);
        putPhotos();
        // Files in the root too, whose links lie in the first table sector.
        copyIn("pic1/debian_logo.jpg", "/ROOT1.JPG");
        copyIn("pic2/d-debian.jpg", "/ROOT2.JPG");
        const std::map<std::string, std::string> expected = reference();
        ASSERT_EQ(expected.size(), 6u);
        const std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        // The table sectors of the root's own entries' links (and the FAT32 root's).
        std::set<size_t> rootSectors;
        for (const char* name : {"ROOT1   JPG", "ROOT2   JPG"})
            rootSectors.insert(g.entryOffset(firstCluster(card, findEntry(card, name, 0x20))) / 512);
        rootSectors.insert(g.entryOffset(firstCluster(card, findEntry(card, "DCIM       ", 0x10))) / 512);
        if (g.fat32) rootSectors.insert(g.entryOffset(le32(card, 44)) / 512);
        for (const bool erased : {true, false}) {
            SCOPED_TRACE(erased ? "copy 1 erased to 0xFF" : "copy 1 blank but for the root's links");
            std::vector<uint8_t> edited = card;
            for (size_t sector = 0; sector < g.fatBytes / 512; ++sector) {
                if (!erased && rootSectors.count(sector)) continue;
                const auto at = edited.begin() + std::ptrdiff_t(g.fatStart + sector * 512);
                // The media entries stay as they were.
                const long media = sector == 0 ? (g.fat32 ? 8 : g.fat12 ? 3 : 4) : 0;
                std::fill(at + media, at + 512, uint8_t(erased ? 0xFF : 0));
            }
            const std::string edit = folder / "edited.img";
            writeImage(edit, edited);
            const std::string fsck = "export PATH=$PATH:/usr/sbin:/sbin; fsck.vfat -n '" + edit + "'";
            EXPECT_NE(TestSupport::runCommand(fsck).status, 0);
            const std::string to = out("copy" + std::to_string(kind.bits) + (erased ? "e" : "b"));
            const ScanTold told = scanTelling(edit, to);
            EXPECT_EQ(told.status, 0);
            expectExactlyWritten(to, expected);
            // Copy 1 is told as passed over, and why.
            const std::string passed = "kxscan: the FAT of the FAT" + std::to_string(kind.bits) +
                                       " volume at sector 0 was read from copy 2; copy 1 was passed over: ";
            ASSERT_EQ(told.lines.size(), 1u) << joinedLines(told.lines);
            const std::string& line = *told.lines.begin();
            if (erased)
                EXPECT_EQ(line, passed + "it is erased (every entry an end mark)");
            else
                EXPECT_EQ(line.rfind(passed + "it gives ", 0), 0u) << line;
        }
    }
}

// A deleted photo whose clusters another photo now holds has been
// overwritten: it is never whole (nor does tsk_recover give its bytes),
// nothing of it is left, and that is told, exit 3. The same
// for a deleted text whose clusters a text of as many clusters took (FAT12,
// FAT16, FAT32 at 512 B to 8 KiB clusters), and for a photo whose first
// cluster a folder made after it holds.
TEST_F(KxScanFatChainsTest, DeletedFileWhoseClustersALiveFileHoldsIsOverwritten) {
    struct Case {
        int bits, mib;
        const char* options;
        const char* old;     // deleted
        const char* over;    // written over it
        std::string oldBytes, overBytes;
    };
    const std::string text1 = noise(5000, 11), text2 = noise(4800, 12);
    folder.write("old.txt", text1);
    folder.write("new.txt", text2);
    const Case cases[] = {
        {12, 7, "-s 4", "pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg", "", ""},
        {16, 48, "-s 16", "pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg", "", ""},
        {32, 40, "-s 1", "pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg", "", ""},
        {16, 16, "-s 1", nullptr, nullptr, text1, text2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + " " + c.options + (c.old ? " photos" : " texts"));
        format(c.bits, c.mib, c.options);
        shell("mmd -i '" + image + "' ::/OLD");
        const std::string ext = c.old ? ".JPG" : ".TXT";
        const std::string oldFrom = c.old ? samples + c.old : folder / "old.txt";
        const std::string overFrom = c.old ? samples + c.over : folder / "new.txt";
        shell("mcopy -i '" + image + "' '" + oldFrom + "' ::/OLD/GONE" + ext);
        shell("mdel -i '" + image + "' ::/OLD/GONE" + ext);
        std::vector<uint8_t> card = readImage(image);
        if (Geometry(card).fat32) {
            // No next-free hint: the next file is placed from the start.
            put32(card, le16(card, 48) * 512 + 492, 0xFFFFFFFF);
            writeImage(image, card);
        }
        shell("mcopy -i '" + image + "' '" + overFrom + "' ::/OVER" + ext);
        card = readImage(image);
        const size_t gone = findEntry(card, ("\xE5ONE    " + ext.substr(1)).c_str(), 0x20);
        ASSERT_NE(gone, 0u);
        const size_t over = findEntry(card, ("OVER    " + ext.substr(1)).c_str(), 0x20);
        ASSERT_EQ(firstCluster(card, gone), firstCluster(card, over));
        const std::string overBytes = c.old ? ScratchFolder::read(overFrom) : c.overBytes;
        // tsk_recover gives both, the deleted one never with its own bytes.
        const std::map<std::string, std::string> tsk = reference();
        ASSERT_TRUE(tsk.count("OVER" + ext));
        const auto deleted =
            std::find_if(tsk.begin(), tsk.end(), [](const auto& f) { return f.first.rfind("OLD/", 0) == 0; });
        ASSERT_NE(deleted, tsk.end());
        EXPECT_FALSE(deleted->second == (c.old ? ScratchFolder::read(oldFrom) : c.oldBytes));
        const std::string to = out("over" + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        // Its name is kept, with none of the other's bytes.
        expectExactlyWritten(to, {{"OVER" + ext, overBytes}, {"OLD/?ONE.partial" + ext, ""}});
        const size_t size = c.old ? ScratchFolder::read(oldFrom).size() : c.oldBytes.size();
        EXPECT_EQ(told.lines.count("kxscan: " + to + "/OLD/?ONE.partial" + ext + " (" + std::to_string(size) +
                                   " bytes) was not saved whole: deleted, and its clusters now belong to a live file "
                                   "or folder: it was overwritten; only what lay before them; kept as partial"),
                  1u)
            << joinedLines(told.lines);
    }

    // A folder made after the delete takes the photo's first cluster.
    format(16, 16, "-s 1");
    shell("mmd -i '" + image + "' ::/OLD && mcopy -i '" + image + "' '" + samples + cases[0].old +
          "' ::/OLD/GONE.JPG && mdel -i '" + image + "' ::/OLD/GONE.JPG && mmd -i '" + image + "' ::/NEW");
    const std::vector<uint8_t> card = readImage(image);
    ASSERT_EQ(firstCluster(card, findEntry(card, "\xE5ONE    JPG", 0x20)),
              firstCluster(card, findEntry(card, "NEW        ", 0x10)));
    const ScanTold told = scanTelling(image, out("folder-over"));
    EXPECT_EQ(told.status, 3);
    expectExactlyWritten(out("folder-over"), {{"OLD/?ONE.partial.JPG", ""}});
}

// A deleted file read from clusters the FAT no longer gives it is checked
// however many runs it takes: a photo written around a live file and deleted
// is read in two runs and comes back whole, as icat -r gives it, since its
// bytes prove their end; a deleted FLAC, a type no recognizer takes, is kept
// as partial with every byte, told (FAT12, 512 B and 4 KiB clusters).
TEST_F(KxScanFatChainsTest, DeletedFilesReadWithoutAChainAreCheckedInAnyRuns) {
    const std::string flac = std::string(KX_CORPUS_DIR) + "/format-samples/FLAC.flac";
    if (ScratchFolder::read(flac).empty()) GTEST_SKIP() << "needs the format corpus";
    const std::string photo = ScratchFolder::read(samples + "pic1/IMG-20191006-WA0002.jpg");
    folder.write("gap.bin", noise(3000, 5));
    folder.write("live.bin", noise(3000, 6));
    for (const char* options : {"-s 1", "-s 8"}) {
        SCOPED_TRACE(options);
        shell("rm -f '" + image + "' && mkfs.vfat -C -F 12 " + std::string(options) + " '" + image +
              "' 1440 >/dev/null");
        shell("mcopy -i '" + image + "' '" + (folder / "gap.bin") + "' ::/GAP.BIN && mcopy -i '" + image + "' '" +
              (folder / "live.bin") + "' ::/LIVE.BIN && mdel -i '" + image + "' ::/GAP.BIN");
        copyIn("pic1/IMG-20191006-WA0002.jpg", "/PHOTO.JPG");
        shell("mcopy -i '" + image + "' '" + flac + "' ::/SONG.FLA");
        shell("mdel -i '" + image + "' ::/PHOTO.JPG ::/SONG.FLA");
        const auto manifest = TestSupport::sleuthKitManifest(image, 0);
        // icat -r reads the photo around the live file, whole.
        ASSERT_TRUE(std::any_of(manifest.begin(), manifest.end(),
                                [&](const auto& listed) { return listed.second.content == photo; }));
        const std::string to = out(std::string("runs") + options[3]);
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        const std::map<std::string, std::string> written = writtenFiles(to);
        ASSERT_TRUE(written.count("?HOTO.JPG")) << joinedLines(told.lines);
        EXPECT_TRUE(written.at("?HOTO.JPG") == photo);
        ASSERT_TRUE(written.count("?ONG.partial.FLA")) << joinedLines(told.lines);
        EXPECT_TRUE(written.at("?ONG.partial.FLA") == ScratchFolder::read(flac));
        EXPECT_TRUE(written.at("LIVE.BIN") == noise(3000, 6));
    }
}

// Files over a deleted photo, as a camera makes them: a photo deleted, another
// taken (it lands on the freed clusters), that one deleted too; a third over
// the second; a later photo over the first one's middle or last clusters,
// deleted or still live (FAT32, placed by its next-free hint). tsk_recover -e
// gives the first photo with the later one's bytes; the scan keeps only what
// lay before the later file, as partial, tells it, exit 3, and gives each
// later photo whole (FAT12, FAT16, FAT32).
TEST_F(KxScanFatChainsTest, DeletedFileUnderALaterFileIsCutWhereItLies) {
    struct Case {
        const char* what;
        SmallCard card;
        int64_t at;     // the later photo's first cluster, from the first's; -1: the first free one
        bool live;      // the later photo is kept
        bool third;     // a third photo over the second one's start, deleted too
    };
    const Case cases[] = {
        {"FAT12, over its start", smallCards[0], -1, false, false},
        {"FAT16, over its start", smallCards[1], -1, false, false},
        {"FAT32, three over each other", smallCards[2], -1, false, true},
        {"FAT32, over its middle", smallCards[2], 100, false, false},
        {"FAT32, over its last clusters", smallCards[2], 290, false, false},
        {"FAT32, a live photo over its middle", smallCards[2], 100, true, false},
    };
    const std::string first = ScratchFolder::read(samples + "pic1/IMG-20191006-WA0002.jpg");
    const std::string second = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    const std::string third = ScratchFolder::read(samples + "pic1/empty.jpg");
    // Taken a day apart: the entries' stamps tell which came later.
    const auto take = [&](const std::string& bytes, const std::string& name, const char* when, const std::string& to) {
        const std::string local = folder.write(name, bytes);
        shell("touch -d '" + std::string(when) + "' '" + local + "' && mcopy -m -i '" + image + "' '" + local +
              "' '::" + to + "'");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        format(c.card.bits, c.card.mib, c.card.options);
        shell("mmd -i '" + image + "' ::/OLD ::/NEW");
        take(first, "a.jpg", "2020-01-01 10:00", "/OLD/AAAA.JPG");
        std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        const uint32_t start = firstCluster(card, findEntry(card, "AAAA    JPG", 0x20));
        shell("mdel -i '" + image + "' ::/OLD/AAAA.JPG");
        card = readImage(image);
        if (g.fat32) {
            // The next photo is placed at the first free cluster after the hint.
            const uint32_t hint = c.at < 0 ? 0xFFFFFFFF : start + uint32_t(c.at) - 1;
            put32(card, le16(card, 48) * 512 + 492, hint);
            writeImage(image, card);
        }
        take(second, "b.jpg", "2020-01-02 10:00", "/NEW/BBBB.JPG");
        card = readImage(image);
        const uint32_t over = firstCluster(card, findEntry(card, "BBBB    JPG", 0x20));
        ASSERT_EQ(over, start + (c.at < 0 ? 0 : c.at));
        if (!c.live) shell("mdel -i '" + image + "' ::/NEW/BBBB.JPG");
        if (c.third) {
            card = readImage(image);
            put32(card, le16(card, 48) * 512 + 492, 0xFFFFFFFF);
            writeImage(image, card);
            take(third, "c.jpg", "2020-01-03 10:00", "/CCCC.JPG");
            shell("mdel -i '" + image + "' ::/CCCC.JPG");
        }
        shell("fsck.vfat -n '" + image + "' >/dev/null");
        // tsk_recover gives the first photo with other bytes.
        const std::map<std::string, std::string> tsk = reference();
        const auto gone =
            std::find_if(tsk.begin(), tsk.end(), [](const auto& f) { return f.first.rfind("OLD/", 0) == 0; });
        ASSERT_NE(gone, tsk.end());
        EXPECT_FALSE(gone->second == first);

        const std::string to = out("under" + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        const uint64_t kept = c.at < 0 ? 0 : uint64_t(c.at) * g.clusterBytes;
        std::map<std::string, std::string> expected{{"OLD/?AAA.partial.JPG", first.substr(0, kept)}};
        if (c.third) {
            expected["?CCC.JPG"] = third;
            expected["NEW/?BBB.partial.JPG"] = "";
        } else {
            expected[c.live ? "NEW/BBBB.JPG" : "NEW/?BBB.JPG"] = second;
        }
        expectExactlyWritten(to, expected);
        const std::string why = c.live ? "its clusters now belong to a live file or folder"
                                       : "a deleted file or folder written after it (or at the same time) lies on its clusters";
        EXPECT_EQ(told.lines.count("kxscan: " + to + "/OLD/?AAA.partial.JPG (" + std::to_string(first.size()) +
                                   " bytes) was not saved whole: deleted, and " + why +
                                   ": it was overwritten; only what lay before them; kept as partial"),
                  1u)
            << joinedLines(told.lines);
    }
}

// A folder made in a deleted photo's hole, a later photo in it, the folder
// deleted: the later photo comes back whole from the deleted folder (its
// first cluster lies in the older photo's span, which it was written over),
// the older photo keeps nothing (the folder's entries and the later photo lie
// over it), told, exit 3 (FAT16).
TEST_F(KxScanFatChainsTest, DeletedFolderInADeletedPhotosHoleKeepsItsPhoto) {
    const std::string older = ScratchFolder::read(samples + "pic1/IMG-20191006-WA0002.jpg");
    const std::string later = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    format(16, 16, "-s 4");
    shell("mmd -i '" + image + "' ::/DCIM");
    const std::string a = folder.write("a.jpg", older), b = folder.write("b.jpg", later);
    shell("touch -d '2020-01-01 10:00' '" + a + "' && touch -d '2020-01-02 10:00' '" + b + "'");
    shell("mcopy -m -i '" + image + "' '" + a + "' ::/DCIM/AAAA.JPG && mdel -i '" + image + "' ::/DCIM/AAAA.JPG");
    shell("mmd -i '" + image + "' ::/GONE && mcopy -m -i '" + image + "' '" + b + "' ::/GONE/BBBB.JPG && mdeltree -i '" +
          image + "' ::/GONE");
    std::vector<uint8_t> card = readImage(image);
    ASSERT_EQ(firstCluster(card, findEntry(card, "\xE5" "AAA    JPG", 0x20)),
              firstCluster(card, findEntry(card, "\xE5ONE       ", 0x10)));
    const std::string to = out("hole");
    const ScanTold told = scanTelling(image, to);
    EXPECT_EQ(told.status, 3);
    expectExactlyWritten(to, {{"DCIM/?AAA.partial.JPG", ""}, {"?ONE/?BBB.JPG", later}});
}

// A deleted disk image (a FAT12 volume with files in its root and folders)
// with a photo taken over its middle is read in two runs around the photo:
// the directory sectors in its bytes stay its bytes, none is read as the
// card's, whatever old bytes its entries point to; the image keeps what lay
// before the photo, as partial, told, exit 3 (FAT32).
TEST_F(KxScanFatChainsTest, DeletedDiskImageReadInTwoRunsHoldsItsOwnFolders) {
    const std::string inner = folder / "inner.img";
    shell("mkfs.vfat -C -F 12 -s 1 '" + inner + "' 1024 >/dev/null && mmd -i '" + inner + "' ::/DOCS ::/DOCS/SUB");
    for (int i = 1; i <= 6; ++i) {
        const std::string local = folder.write("in" + std::to_string(i), noise(size_t(i) * 900, uint32_t(40 + i)));
        shell("mcopy -i '" + inner + "' '" + local + "' ::/" + (i % 3 == 0 ? "" : i % 2 ? "DOCS/" : "DOCS/SUB/") +
              "IN" + std::to_string(i) + ".BIN");
    }
    const std::string disk = ScratchFolder::read(inner);
    const std::string photo = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    format(32, 40, "-s 1");
    // Old bytes no entry names where the image's entries point (its cluster
    // numbers are small): files read from there would be made up.
    folder.write("junk.bin", noise(600000, 77));
    shell("mcopy -i '" + image + "' '" + (folder / "junk.bin") + "' ::/JUNK.BIN && mdel -i '" + image +
          "' ::/JUNK.BIN");
    std::vector<uint8_t> card = readImage(image);
    const size_t junk = findEntry(card, "\xE5UNK    BIN", 0x20);
    ASSERT_NE(junk, 0u);
    std::fill(card.begin() + std::ptrdiff_t(junk), card.begin() + std::ptrdiff_t(junk + 32), 0);
    // Placed past the sectors the layout analysis searches for volumes: the
    // image's own boot sector starts no volume of the card.
    put32(card, le16(card, 48) * 512 + 492, 9000);
    writeImage(image, card);
    shell("mmd -i '" + image + "' ::/KEEP && touch -d '2020-01-01 10:00' '" + inner + "' && mcopy -m -i '" + image +
          "' '" + inner + "' ::/KEEP/DISK.IMG");
    card = readImage(image);
    const uint32_t start = firstCluster(card, findEntry(card, "DISK    IMG", 0x20));
    shell("mdel -i '" + image + "' ::/KEEP/DISK.IMG");
    card = readImage(image);
    const uint32_t middle = 1200;  // clusters into the image, past its folders
    put32(card, le16(card, 48) * 512 + 492, start + middle - 1);
    writeImage(image, card);
    copyIn("pic1/debian_logo.jpg", "/LOGO.JPG");
    card = readImage(image);
    ASSERT_EQ(firstCluster(card, findEntry(card, "LOGO    JPG", 0x20)), start + middle);
    shell("fsck.vfat -n '" + image + "' >/dev/null");
    const std::string to = out("image");
    const ScanTold told = scanTelling(image, to);
    EXPECT_EQ(told.status, 3);
    expectExactlyWritten(to, {{"KEEP/?ISK.partial.IMG", disk.substr(0, middle * 512)}, {"LOGO.JPG", photo}});
}

// A copy erased to 0xFF over its free half still gives every live chain; an
// intact copy beside it holds more of the volume (its free and deleted space
// free): the intact one is used, the card gives back what it gives with every
// copy intact (a deleted folder of photos too), and the copy passed over is
// told with the difference; exit 0 (FAT16 and FAT32, two and three copies).
TEST_F(KxScanFatChainsTest, CopyErasedOverItsFreeHalfGivesWayToAnIntactOne) {
    struct Case {
        const char* what;
        int bits, mib;
        const char* options;
        std::vector<uint32_t> erased;  // copies erased over their free half, 0-based
        uint32_t used;                 // 1-based
    };
    const Case cases[] = {
        {"FAT16, copy 1 of 2", 16, 16, "-s 1", {0}, 2},
        {"FAT32, copy 1 of 2", 32, 40, "-s 1", {0}, 2},
        {"FAT16, copies 1 and 2 of 3", 16, 16, "-s 1 -f 3", {0, 1}, 3},
        {"FAT16, copy 2 of 3", 16, 16, "-s 1 -f 3", {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        format(c.bits, c.mib, c.options);
        shell("mmd -i '" + image + "' ::/DCIM ::/DCIM/KEEP ::/DCIM/OLD");
        copyIn("pic1/IMG_1054.JPG", "/DCIM/KEEP/KEEP.JPG");
        const char* const old[] = {"pic1/debian_logo.jpg", "pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg",
                                   "pic1/empty.jpg"};
        for (const char* photo : old) copyIn(photo, "/DCIM/OLD/" + std::string(std::strrchr(photo, '/') + 1));
        shell("mdeltree -i '" + image + "' ::/DCIM/OLD");
        const ScanTold intact = scanTelling(image, out("intact" + std::to_string(&c - cases)));
        ASSERT_EQ(intact.status, 0);
        const std::map<std::string, std::string> expected = writtenFiles(out("intact" + std::to_string(&c - cases)));
        ASSERT_EQ(expected.size(), 1u + std::size(old));

        std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        uint32_t last = 2;  // the last cluster in use
        const uint32_t clusters = uint32_t(std::min<size_t>(g.fatBytes * 8 / (g.fat32 ? 32 : 16), 100000));
        for (uint32_t k = 2; k < clusters; ++k)
            if (g.next(card, k) != 0) last = k;
        for (uint32_t copy : c.erased)
            for (size_t at = g.fatStart + copy * g.fatBytes + g.entryOffset(last + 1);
                 at < g.fatStart + (copy + 1) * g.fatBytes; ++at)
                card[at] = 0xFF;
        writeImage(image, card);
        const std::string to = out("erased" + std::to_string(&c - cases));
        ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(to, expected);
        ASSERT_EQ(told.lines.size(), 1u) << joinedLines(told.lines);
        const std::string line = *told.lines.begin();
        EXPECT_EQ(line.rfind("kxscan: the FAT of the FAT" + std::to_string(c.bits) +
                                 " volume at sector 0 was read from copy " + std::to_string(c.used) + "; copy " +
                                 std::to_string(c.erased.front() + 1) + " was passed over: it gives as many",
                             0),
                  0u)
            << line;
        EXPECT_NE(line.find("free or deleted space marked taken"), std::string::npos) << line;
    }
}

// No intact copy: copy 1 erased to 0xFF over its free half, copy 2 over its
// used half. Copy 1 holds the live chains and is used; its erased entries are
// no evidence that the deleted photos' clusters are taken (copy 2 gives them
// free): the deleted folder's photos come back as tsk_recover -e gives them
// from the intact card, nothing else is written (FAT12, 16 and 32).
TEST_F(KxScanFatChainsTest, CopiesErasedOverDifferentHalvesLoseNoDeletedFile) {
    for (const SmallCard& kind : smallCards) {
        SCOPED_TRACE(kind.bits);
        format(kind.bits, kind.mib, kind.options);
        shell("mmd -i '" + image + "' ::/DCIM ::/DCIM/KEEP ::/DCIM/OLD");
        copyIn("pic1/debian_logo.jpg", "/DCIM/KEEP/KEEP.JPG");
        const char* const old[] = {"pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg", "pic1/IMG_1054.JPG"};
        for (const char* photo : old) copyIn(photo, "/DCIM/OLD/" + std::string(std::strrchr(photo, '/') + 1));
        shell("mdeltree -i '" + image + "' ::/DCIM/OLD");
        const std::map<std::string, std::string> expected = reference();
        ASSERT_EQ(expected.size(), 1u + std::size(old));

        std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        const uint32_t last = g.lastInUse(card);
        g.eraseFirstCopyPast(card, last);
        std::fill(card.begin() + std::ptrdiff_t(g.fatStart + g.fatBytes + g.entryOffset(2)),
                  card.begin() + std::ptrdiff_t(g.fatStart + g.fatBytes + (size_t(last) + 1) * g.entryBits() / 8),
                  0xFF);
        writeImage(image, card);

        const std::string to = out("halves" + std::to_string(kind.bits));
        const ScanTold told = scanTelling(image, to);
        std::multiset<std::string> want, got;
        for (const auto& [path, content] : expected) want.insert(content);
        for (const auto& [path, content] : writtenFiles(to)) got.insert(content);
        EXPECT_TRUE(got == want) << "written " << got.size() << " files, tsk_recover " << want.size();
        for (const auto& [path, content] : writtenFiles(to))
            EXPECT_EQ(path.find(".partial"), std::string::npos) << path;
        ASSERT_EQ(told.lines.size(), 1u) << joinedLines(told.lines);
        EXPECT_EQ(told.lines.begin()->rfind("kxscan: the FAT of the FAT" + std::to_string(kind.bits) +
                                                " volume at sector 0 was read from copy 1; copy 2 was passed over",
                                            0),
                  0u)
            << *told.lines.begin();
    }
}

// Free clusters holding more directory entries than the search of free
// clusters keeps: it stops at its limit, and that is told as such (not as a
// folder's chain breaking off), exit 3 (FAT16, 512 B clusters).
TEST_F(KxScanFatChainsTest, FreeClusterSearchStoppedAtItsLimitIsToldAsSuch) {
    format(16, 16, "-s 1");
    // 2.5 MiB of entries, each naming a file inside these sectors (no data).
    std::string sectors;
    const uint32_t date = (2020 - 1980) << 9 | 1 << 5 | 1;
    for (uint32_t k = 0; k < 81920; ++k) {
        std::vector<uint8_t> entry(32, 0);
        char name[12];
        std::snprintf(name, sizeof name, "F%07uBIN", k);
        std::memcpy(entry.data(), name, 11);
        entry[11] = 0x20;
        put16(entry, 16, date);
        put16(entry, 24, date);
        put16(entry, 26, 400 + k / 16);
        put32(entry, 28, 1000);
        sectors.append(entry.begin(), entry.end());
    }
    shell("mcopy -i '" + image + "' '" + folder.write("entries.bin", sectors) + "' ::/ENTRIES.BIN && mdel -i '" +
          image + "' ::/ENTRIES.BIN");
    // No entry names them any more.
    std::vector<uint8_t> card = readImage(image);
    const size_t entry = findEntry(card, "\xE5NTRIES BIN", 0x20);
    ASSERT_NE(entry, 0u);
    std::fill(card.begin() + std::ptrdiff_t(entry), card.begin() + std::ptrdiff_t(entry + 32), 0);
    writeImage(image, card);
    const ScanTold told = scanTelling(image, out("search"));
    EXPECT_EQ(told.status, 3);
    ASSERT_EQ(told.lines.size(), 1u) << joinedLines(told.lines);
    EXPECT_EQ(told.lines.begin()->rfind("kxscan: the search of the free clusters of the FAT16 volume at sector 0 for "
                                        "deleted folders stopped at its limit, after ",
                                        0),
              0u)
        << *told.lines.begin();
    // What lies past the limit was not looked at: nothing is told missing.
    const std::string end = "; the free clusters past it were not searched for folders";
    EXPECT_EQ(told.lines.begin()->compare(told.lines.begin()->size() - std::min(told.lines.begin()->size(), end.size()),
                                          end.size(), end),
              0)
        << *told.lines.begin();
}

// Where the FAT copies give a live photo's chain apart, a copy whose chain
// does not end at the photo's size or runs into a chain both copies give is
// shown wrong; the other is followed: the photo whole, nothing told. Where
// none is left, or two are (its 2nd and 3rd clusters swapped in one copy, or
// a free cluster in its middle in one copy and the logo's last link pointing
// into it in the other: nothing read tells which is the photo's), it is kept
// as partial with its
// clusters up to where the chains part, told with the copies and that
// cluster, exit 3; never whole-named with either copy's bytes. Copies that
// agree change nothing (md5 the original's). icat reads copy 1 alone: the
// photo's bytes where copy 1 is right, other bytes of its size where copy 1 is
// the swapped one. FAT12, FAT16 and FAT32.
class KxScanFatCopiesApartTest : public KxScanFatChainsTest, public ::testing::WithParamInterface<SmallCard> {};

TEST_P(KxScanFatCopiesApartTest, APhotoIsWholeOnlyWhereOneCopyIsShownRight) {
    const SmallCard& kind = GetParam();
    format(kind.bits, kind.mib, kind.options);
    shell("mmd -i '" + image + "' ::/DCIM ::/DCIM/100CARD");
    copyIn("pic2/d-debian.jpg", "/" + album + "PHOTO.JPG");
    copyIn("pic1/debian_logo.jpg", "/" + album + "LOGO.JPG");
    const std::string photo = ScratchFolder::read(samples + "pic2/d-debian.jpg");
    const std::string logo = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    const std::vector<uint8_t> card = readImage(image);
    const Geometry g(card);
    ASSERT_EQ(g.fats, 2u);
    const std::vector<uint32_t> p = g.chain(card, firstCluster(card, findEntry(card, "PHOTO   JPG", 0x20)));
    const std::vector<uint32_t> q = g.chain(card, firstCluster(card, findEntry(card, "LOGO    JPG", 0x20)));
    ASSERT_GE(q.size(), 3u);
    ASSERT_GT(p.size(), q.size() + 5);
    struct Edit {
        uint32_t copy;  // 0-based
        uint32_t cluster, link;
    };
    const auto swapped = [&](uint32_t copy) {
        return std::vector<Edit>{{copy, p[0], p[2]}, {copy, p[2], p[1]}, {copy, p[1], p[3]}};
    };
    const size_t intoLogo = p.size() - q.size();  // from there on the logo's tail is as long as the photo's rest
    const uint32_t unused = std::max(p.back(), q.back()) + 8;  // free in both copies, zeros
    ASSERT_EQ(g.next(card, unused), 0u);
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        size_t kept;         // the photo's clusters kept as partial; 0: whole
        uint32_t apartAfter;  // the cluster told
        int icatWhole;       // icat's bytes: 1 the photo's, 0 others of its size, -1 not compared
    };
    const Case cases[] = {
        {"copies equal", {}, 0, 0, 1},
        {"2nd and 3rd clusters swapped in copy 1", swapped(0), 1, p[0], 0},
        {"2nd and 3rd clusters swapped in copy 2", swapped(1), 1, p[0], 1},
        // As many chains and clusters in use in each copy: copy 1 is used.
        {"copy 1 breaks the photo off at a free link, copy 2 the logo", {{0, p[5], 0}, {1, q[1], 0}}, 0, 0, -1},
        {"copy 1 runs the photo into the logo's chain at its length", {{0, p[intoLogo], q[1]}}, 0, 0, -1},
        {"copy 1 ends the photo after 2 clusters, copy 2 breaks it off after 3",
         {{0, p[1], g.end()}, {1, p[2], 0}}, 2, p[1], -1},
        // The logo's damage in copy 2 is no evidence about the photo's chain.
        {"copy 1 gives the photo a free cluster in its middle, the logo's last link in copy 2 points into the photo",
         {{0, p[1], unused}, {0, unused, p[3]}, {0, p[2], 0}, {1, q.back(), p[4]}}, 2, p[1], -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> edited = card;
        for (const Edit& e : c.edits) g.linkIn(edited, e.copy, e.cluster, e.link);
        const std::string edit = folder / ("edited" + std::to_string(&c - cases) + ".img");
        writeImage(edit, edited);
        const std::string to = out("apart" + std::to_string(&c - cases));
        ScanTold told = scanTelling(edit, to);
        takeFATCopyLines(told.lines);
        if (c.icatWhole >= 0) {
            const auto manifest = TestSupport::sleuthKitManifest(edit, 0);
            ASSERT_TRUE(manifest.count(album + "PHOTO.JPG"));
            const std::string& icat = manifest.at(album + "PHOTO.JPG").content;
            ASSERT_EQ(icat.size(), photo.size());
            EXPECT_EQ(icat == photo, c.icatWhole == 1);
        }
        if (c.kept == 0) {
            EXPECT_EQ(told.status, 0);
            EXPECT_TRUE(told.lines.empty()) << joinedLines(told.lines);
            expectExactlyWritten(to, {{album + "PHOTO.JPG", photo}, {album + "LOGO.JPG", logo}});
            EXPECT_EQ(ShellCommand::md5sumOf(to + "/" + album + "PHOTO.JPG"),
                      ShellCommand::md5sumOf(samples + "pic2/d-debian.jpg"));
            continue;
        }
        EXPECT_EQ(told.status, 3);
        const std::string partial = album + "PHOTO.partial.JPG";
        expectExactlyWritten(to, {{partial, photo.substr(0, c.kept * g.clusterBytes)}, {album + "LOGO.JPG", logo}});
        const std::string line = "kxscan: " + to + "/" + partial + " (" + std::to_string(photo.size()) +
                                 " bytes) was not saved whole: copies 1 and 2 of the FAT give its cluster chain "
                                 "apart after cluster " +
                                 std::to_string(c.apartAfter) +
                                 ", and nothing read shows which copy is right; only its clusters up to there; kept "
                                 "as partial";
        EXPECT_EQ(told.lines.count(line), 1u) << joinedLines(told.lines);
    }
}

// A walk of the copies stopped at its bound has compared nothing: the copies
// are told as not compared, and a live photo whose chain they give apart is
// still judged alone, kept as partial and told (FAT16, 512 B clusters: 1,100
// empty folders whose chains all run into one of 4,096 clusters take the walk
// past its steps).
TEST_F(KxScanFatChainsTest, NotComparedCopiesStillJudgeEachLiveChain) {
    format(16, 16, "-s 1");
    copyIn("pic2/d-debian.jpg", "/PHOTO.JPG");
    const std::string photo = ScratchFolder::read(samples + "pic2/d-debian.jpg");
    constexpr uint32_t folders = 1100, shared = 4096;
    std::string entries;
    std::vector<uint8_t> entry(32, 0);
    for (uint32_t k = 0; k < folders; ++k) {
        char name[12];
        std::snprintf(name, sizeof name, "D%07u   ", k);
        std::memcpy(entry.data(), name, 11);
        entry[11] = 0x10;
        entries.append(entry.begin(), entry.end());
    }
    shell("mcopy -i '" + image + "' '" + folder.write("many.bin", entries) + "' ::/MANY");
    std::vector<uint8_t> card = readImage(image);
    const Geometry g(card);
    const size_t many = findEntry(card, "MANY       ", 0x20);
    ASSERT_NE(many, 0u);
    // MANY becomes a folder of the entries written into its clusters.
    card[many + 11] = 0x10;
    put32(card, many + 28, 0);
    const std::vector<uint32_t> m = g.chain(card, firstCluster(card, many));
    uint32_t next = m.back() + 1;
    const uint32_t sharedFirst = next + folders;
    for (uint32_t k = 0; k < folders; ++k) {
        const size_t at = g.clusterAt(m[k * 32 / g.clusterBytes]) + k * 32 % g.clusterBytes;
        put16(card, at + 26, next + k);
        g.link(card, next + k, sharedFirst);
    }
    for (uint32_t k = 0; k < shared; ++k) g.link(card, sharedFirst + k, k + 1 == shared ? g.end() : sharedFirst + k + 1);
    const std::vector<uint32_t> p = g.chain(card, firstCluster(card, findEntry(card, "PHOTO   JPG", 0x20)));
    ASSERT_GT(p.size(), 3u);
    ASSERT_LT(uint64_t(sharedFirst + shared) * g.clusterBytes, card.size() - g.dataStart);
    g.linkIn(card, 0, p[0], p[2]);
    g.linkIn(card, 0, p[2], p[1]);
    g.linkIn(card, 0, p[1], p[3]);
    writeImage(image, card);
    const std::string to = out("not-compared");
    const ScanTold told = scanTelling(image, to);
    EXPECT_EQ(told.status, 3);
    const std::map<std::string, std::string> written = writtenFiles(to);
    EXPECT_FALSE(written.count("PHOTO.JPG")) << "whole-named with bytes copy 1 alone gives";
    ASSERT_TRUE(written.count("PHOTO.partial.JPG"));
    EXPECT_TRUE(written.at("PHOTO.partial.JPG") == photo.substr(0, g.clusterBytes));
    const std::string line = "kxscan: " + to + "/PHOTO.partial.JPG (" + std::to_string(photo.size()) +
                             " bytes) was not saved whole: copies 1 and 2 of the FAT give its cluster chain apart "
                             "after cluster " +
                             std::to_string(p[0]) +
                             ", and nothing read shows which copy is right; only its clusters up to there; kept as "
                             "partial";
    EXPECT_EQ(told.lines.count(line), 1u) << joinedLines(told.lines);
    const bool notCompared = std::any_of(told.lines.begin(), told.lines.end(), [](const std::string& each) {
        return each.rfind("kxscan: the FAT of the FAT16 volume at sector 0 was read from copy 1; copy 2 was passed "
                          "over: the copies were not compared",
                          0) == 0 &&
               each.find("each live file's chain was still checked against this copy") != std::string::npos;
    });
    EXPECT_TRUE(notCompared) << joinedLines(told.lines);
}

INSTANTIATE_TEST_SUITE_P(Kinds, KxScanFatCopiesApartTest, ::testing::ValuesIn(smallCards),
                         [](const ::testing::TestParamInfo<SmallCard>& info) {
                             return "FAT" + std::to_string(info.param.bits);
                         });

}  // namespace
