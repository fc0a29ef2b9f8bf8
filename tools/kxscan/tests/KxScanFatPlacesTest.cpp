// kxscan --fs over FAT cards made in the set-up with mkfs.vfat and mtools whose
// directories or FAT are then patched: a folder entry naming the root, folders
// whose long names are "a/b", "/etc", "." and "..", a folder of 100,000
// entries and a file whose chain loops back. The Sleuth Kit (fls, icat) says
// what each card holds and where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FatCardEditing.h"
#include "FatCardReading.h"
#include "ScanInProcess.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/FatLongNames.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SleuthKitManifest.h"

namespace {

namespace fs = std::filesystem;
using Manifest = std::map<std::string, TestSupport::ListedFile>;

using namespace FatCardEditing;

std::string missingPlaceTools() { return missingTools({"fls", "icat", "istat", "mkfs.vfat", "mcopy", "mmd"}); }

class KxScanFatPlacesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingPlaceTools();
        if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
        ASSERT_FALSE(folder.path().empty());
        image = folder / "card.img";
        for (int i = 1; i <= 5; ++i) folder.write("f" + std::to_string(i) + ".bin", noise(700 * i + 100, i));
    }
    std::string file(int i) const { return "'" + (folder / ("f" + std::to_string(i) + ".bin")) + "' "; }
    std::string in() const { return "-i '" + image + "' "; }

    ScratchFolder folder;
    std::string image;
};

// A FAT32 folder entry whose start cluster is the root's is a loop: the root
// stays the root and the folder holding that entry keeps its files, every file
// at the path fls gives.
TEST_F(KxScanFatPlacesTest, FolderEntryNamingTheRootIsALoop) {
    shell("truncate -s 40M '" + image + "' && mkfs.vfat -F 32 -s 1 '" + image + "' >/dev/null");
    shell("mmd " + in() + "::/DCIM ::/DCIM/100CANON ::/DCIM/LOOP ::/Docs");
    shell("mcopy " + in() + file(1) + "::/DCIM/100CANON/IMG_0001.JPG");
    shell("mcopy " + in() + file(2) + "'::/DCIM/100CANON/Holiday picture.jpg'");
    shell("mcopy " + in() + file(3) + "::/DCIM/NOTES.TXT");
    shell("mcopy " + in() + file(4) + "'::/Docs/Letter to the bank.txt'");
    shell("mcopy " + in() + file(5) + "::/README.TXT");
    std::vector<uint8_t> bytes = readImage(image);
    const uint32_t root = le32(bytes, 44);
    const size_t loop = findEntry(bytes, "LOOP       ", 0x10);
    ASSERT_NE(loop, 0u);
    put16(bytes, loop + 20, root >> 16);
    put16(bytes, loop + 26, root & 0xFFFF);
    writeImage(image, bytes);

    // fls shows the root's files again below DCIM/LOOP (and stops there); each
    // file's place is the path of fewest folders it gives.
    const Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    std::map<std::string, std::string> expected;
    for (const auto& [inode, paths] : flsFilesByInode(image)) {
        const std::string path = shallowest(paths);
        ASSERT_TRUE(manifest.count(path)) << path;
        expected[path] = manifest.at(path).content;
    }
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_TRUE(manifest.count("DCIM/LOOP/README.TXT")) << "fls no longer follows the loop";
    ASSERT_TRUE(expected.count("DCIM/NOTES.TXT"));
    for (const char* mode : {"0", "2"}) {
        SCOPED_TRACE(std::string("volume mode ") + mode);
        const std::string out = folder / (std::string("out") + mode);
        EXPECT_EQ(scanInProcess(image, out, {"--volume-mode", mode}), 0);
        const auto files = writtenFiles(out);
        for (const auto& [path, content] : expected) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(files.count(path)) << "not written";
            EXPECT_TRUE(files.at(path) == content) << "content differs from icat's";
        }
        EXPECT_EQ(files.size(), expected.size());
    }
}

// A folder's long name is one folder whatever it holds: "a/b" and "/etc" are
// not split into nested folders, "." and ".." are not merged into their
// parent. Each is cleaned as file names are.
TEST_F(KxScanFatPlacesTest, FolderNamesAreCleanedLikeFileNames) {
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 '" + image + "' >/dev/null");
    shell("mmd " + in() + "::/FOLDA ::/FOLDB ::/FOLDC ::/FOLDD ::/etc ::/a");
    shell("mcopy " + in() + file(1) + "::/FOLDA/one.txt");
    shell("mcopy " + in() + file(2) + "::/FOLDB/two.txt");
    shell("mcopy " + in() + file(3) + "::/FOLDC/three.txt");
    shell("mcopy " + in() + file(4) + "::/FOLDD/four.txt");
    shell("mcopy " + in() + file(5) + "::/etc/two.txt");
    shell("mcopy " + in() + file(5) + "::/a/one.txt");
    ASSERT_TRUE(TestSupport::giveLongNames(
        image, {{"FOLDA      ", u"a/b"}, {"FOLDB      ", u"/etc"}, {"FOLDC      ", u"."}, {"FOLDD      ", u".."}}));
    // The Sleuth Kit reads the long names as they stand, and passes over the
    // folders named "." and "..".
    const std::set<std::string> listed = flsFiles(image);
    for (const char* path : {"a/b/one.txt", "/etc/two.txt", "etc/two.txt", "a/one.txt"})
        EXPECT_TRUE(listed.count(path)) << path;
    ASSERT_EQ(listed.size(), 4u);

    const std::string out = folder / "out";
    EXPECT_EQ(scanInProcess(image, out), 0);
    const std::map<std::string, std::string> expected = {
        {"a_b/one.txt", noise(800, 1)},    {"_etc/two.txt", noise(1500, 2)}, {"_./three.txt", noise(2200, 3)},
        {"_../four.txt", noise(2900, 4)}, {"etc/two.txt", noise(3600, 5)},  {"a/one.txt", noise(3600, 5)},
    };
    expectExactlyWritten(out, expected);
}

// A folder of 100,000 entries (fls lists them all) is read as far as its
// chain goes: every file comes back, whole.
TEST_F(KxScanFatPlacesTest, FolderOfHundredThousandEntriesIsReadWhole) {
    constexpr uint32_t count = 100000;
    shell("truncate -s 64M '" + image + "' && mkfs.vfat -F 32 -s 1 '" + image + "' >/dev/null");
    shell("mmd " + in() + "::/BIG && mcopy " + in() + file(1) + "::/BIG/TEMPLATE.TXT");
    std::vector<uint8_t> bytes = readImage(image);
    const Geometry g(bytes);
    ASSERT_EQ(g.clusterBytes, 512u);
    const size_t big = findEntry(bytes, "BIG        ", 0x10);
    const size_t templ = findEntry(bytes, "TEMPLATETXT", 0x20);
    ASSERT_NE(big, 0u);
    ASSERT_NE(templ, 0u);
    const uint32_t bigCluster = firstCluster(bytes, big);
    ASSERT_EQ(g.next(bytes, bigCluster), 0x0FFFFFFFu);
    std::vector<uint8_t> entries(bytes.begin() + long(g.clusterAt(bigCluster)),
                                 bytes.begin() + long(g.clusterAt(bigCluster)) + 64);  // "." and ".."
    const std::vector<uint8_t> shortEntry(bytes.begin() + long(templ), bytes.begin() + long(templ) + 32);
    // The files' data from cluster 20,000 on, one cluster each; the folder's
    // chain from cluster 1,000 on.
    constexpr uint32_t firstData = 20000;
    for (uint32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> entry = shortEntry;
        char name[12];
        std::snprintf(name, sizeof name, "F%07uTXT", i);
        std::memcpy(entry.data(), name, 11);
        const uint32_t cluster = firstData + i;
        char text[32];
        const int length = std::snprintf(text, sizeof text, "file %07u\n", i);
        put16(entry, 20, cluster >> 16);
        put16(entry, 26, cluster & 0xFFFF);
        put32(entry, 28, uint32_t(length));
        entries.insert(entries.end(), entry.begin(), entry.end());
        ASSERT_LE(g.clusterAt(cluster) + 512, bytes.size());
        std::memcpy(&bytes[g.clusterAt(cluster)], text, size_t(length));
        g.link(bytes, cluster, 0x0FFFFFFF);
    }
    std::vector<uint32_t> chain{bigCluster};
    for (uint32_t c = 1000; chain.size() * 512 < entries.size() + 32; ++c) chain.push_back(c);
    ASSERT_LT(chain.back(), firstData);
    entries.resize(chain.size() * 512, 0);
    for (size_t k = 0; k < chain.size(); ++k) {
        std::memcpy(&bytes[g.clusterAt(chain[k])], &entries[k * 512], 512);
        g.link(bytes, chain[k], k + 1 < chain.size() ? chain[k + 1] : 0x0FFFFFFF);
    }
    put32(bytes, 512 + 488, 0xFFFFFFFF);  // free count unknown
    writeImage(image, bytes);
    const std::set<std::string> listed = flsFiles(image);
    ASSERT_EQ(listed.size(), count);
    ASSERT_TRUE(listed.count("BIG/F0099999.TXT"));

    const std::string out = folder / "out";
    std::string json;
    EXPECT_EQ(scanInProcess(image, out, {}, &json), 0);
    EXPECT_NE(json.find("\"completed\":" + std::to_string(count) + ","), std::string::npos) << json;
    size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(out) / "BIG")) {
        const std::string name = entry.path().filename().string();
        ASSERT_TRUE(listed.count("BIG/" + name)) << name;
        char text[32];
        std::snprintf(text, sizeof text, "file %s\n", name.substr(1, 7).c_str());
        EXPECT_EQ(ScratchFolder::read(entry.path().string()), text) << name;
        ++seen;
    }
    EXPECT_EQ(seen, size_t(count));
}

// A live file whose chain loops back after 2 KiB while its entry claims 1 MiB
// keeps its chain's 2 KiB, as a partial file named on stderr with exit 3; the
// files whose clusters follow it are not in it, and come back whole.
TEST_F(KxScanFatPlacesTest, LoopingFileChainIsKeptAsPartial) {
    folder.write("big.bin", noise(1 << 20, 9));
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 -s 1 '" + image + "' >/dev/null");
    shell("mcopy " + in() + "'" + (folder / "big.bin") + "' ::/LOOP.BIN");
    shell("mcopy " + in() + file(1) + file(2) + "::/");
    shell("mmd " + in() + "::/DCIM && mcopy " + in() + file(3) + "::/DCIM/");
    std::vector<uint8_t> bytes = readImage(image);
    const Geometry g(bytes);
    const size_t entry = findEntry(bytes, "LOOP    BIN", 0x20);
    ASSERT_NE(entry, 0u);
    // Its fourth cluster links back to its first; the clusters after it on
    // the card hold other bytes.
    std::vector<uint32_t> chain{firstCluster(bytes, entry)};
    while (chain.size() < 5) chain.push_back(g.next(bytes, chain.back()));
    g.link(bytes, chain[3], chain[0]);
    const std::string other = noise(4096, 11);
    std::memcpy(&bytes[g.clusterAt(chain[4])], other.data(), other.size());
    writeImage(image, bytes);

    const Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    ASSERT_EQ(manifest.size(), 4u);
    ASSERT_TRUE(manifest.count("LOOP.BIN"));
    EXPECT_EQ(manifest.at("LOOP.BIN").size, 1u << 20);
    EXPECT_EQ(manifest.at("LOOP.BIN").content, "") << "icat gives nothing of a looping chain";

    const std::string out = folder / "out";
    const TestSupport::ToolOutput scan = TestSupport::runCommand(
        "( " + std::string(KXSCAN_PROGRAM) + " scan '" + image + "' --out '" + out + "' --fs 2>&1 >/dev/null; echo \"exit $?\" )");
    EXPECT_NE(scan.out.find("LOOP.partial.BIN"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("exit 3"), std::string::npos) << scan.out;
    EXPECT_NE(scan.out.find("its cluster chain loops back before its size; kept as partial"), std::string::npos) << "the reason told: " << scan.out;
    const auto files = writtenFiles(out);
    ASSERT_TRUE(files.count("LOOP.partial.BIN"));
    EXPECT_FALSE(files.count("LOOP.BIN"));
    EXPECT_TRUE(files.at("LOOP.partial.BIN") == noise(1 << 20, 9).substr(0, 2048));
    for (const auto& [path, listed] : manifest) {
        if (path == "LOOP.BIN") continue;
        SCOPED_TRACE(path);
        ASSERT_TRUE(files.count(path)) << "not written";
        EXPECT_TRUE(files.at(path) == listed.content) << "content differs from icat's";
    }
    EXPECT_EQ(files.size(), manifest.size());
}

// A known folder is read along its chain whatever one of its sectors holds:
// a label or a "."/".." pair in a later sector, a "." naming another cluster
// and a zeroed first sector cost only the entries they touch, an unreadable
// sector its own 16 entries. Every other file comes back whole under fls's
// path; the summary, stderr and exit status tell exactly what was not read.
TEST_F(KxScanFatPlacesTest, KnownFolderDamageCostsOnlyWhatItTouches) {
    // One-sector clusters. Root: the label and ROOT0001 to ROOT0015 in its
    // first sector, ROOT0016 to ROOT0031 in its second, then ROOT0032 to
    // ROOT0040 and DCIM. DCIM: "." and ".." and IMG_0001 to IMG_0014, then
    // IMG_0015 to IMG_0030, then IMG_0031 to IMG_0040 and SUB (5 files).
    shell("truncate -s 40M '" + image + "' && mkfs.vfat -F 32 -s 1 -n CARD '" + image + "' >/dev/null");
    const auto numbered = [](const char* stem, int i, const char* extension) {
        char name[16];
        std::snprintf(name, sizeof name, "%s%04d.%s", stem, i, extension);
        return std::string(name);
    };
    std::string root, dcim, sub;
    std::map<std::string, std::string> copied;
    for (int i = 1; i <= 40; ++i) {
        copied[numbered("ROOT", i, "TXT")] = noise(300 + i, 100 + i);
        copied["DCIM/" + numbered("IMG_", i, "JPG")] = noise(900 + i, 200 + i);
        folder.write("root/" + numbered("ROOT", i, "TXT"), noise(300 + i, 100 + i));
        folder.write("dcim/" + numbered("IMG_", i, "JPG"), noise(900 + i, 200 + i));
        root += "'" + (folder / ("root/" + numbered("ROOT", i, "TXT"))) + "' ";
        dcim += "'" + (folder / ("dcim/" + numbered("IMG_", i, "JPG"))) + "' ";
    }
    for (int i = 1; i <= 5; ++i) {
        copied["DCIM/SUB/" + numbered("SUB_", i, "TXT")] = noise(100 + i, 300 + i);
        folder.write("sub/" + numbered("SUB_", i, "TXT"), noise(100 + i, 300 + i));
        sub += "'" + (folder / ("sub/" + numbered("SUB_", i, "TXT"))) + "' ";
    }
    shell("mcopy " + in() + root + "::/ && mmd " + in() + "::/DCIM && mcopy " + in() + dcim + "::/DCIM/ && mmd " +
          in() + "::/DCIM/SUB && mcopy " + in() + sub + "::/DCIM/SUB/");
    const std::vector<uint8_t> card = readImage(image);
    const std::map<std::string, std::string> intact = listedOf(image, copied);
    ASSERT_EQ(flsFiles(image).size(), 85u + 1) << "the files and the label";
    const size_t dcimStart = findEntry(card, "IMG_0001JPG", 0x20) - 64;
    ASSERT_EQ(dcimStart % 512, 0u);
    ASSERT_EQ(std::string(card.begin() + long(dcimStart), card.begin() + long(dcimStart) + 2), ". ");

    enum Damage { labelBit, dotPair, wrongDot, zeroed, unreadable, chainBreaks };
    struct Case {
        const char* what;
        Damage damage;
        const char* entry;  // the short entry damaged (a sector: the first one in it)
        std::set<std::string> lost;
        uint64_t passedOver;
        std::set<std::string> lines;
        int status;
    };
    std::set<std::string> firstSector;
    for (int i = 1; i <= 14; ++i) firstSector.insert("DCIM/" + numbered("IMG_", i, "JPG"));
    std::set<std::string> thirdSector;
    for (int i = 31; i <= 40; ++i) thirdSector.insert("DCIM/" + numbered("IMG_", i, "JPG"));
    for (int i = 1; i <= 5; ++i) thirdSector.insert("DCIM/SUB/" + numbered("SUB_", i, "TXT"));
    const Case cases[] = {
        {"label bit on a file in a folder's second sector", labelBit, "IMG_0020JPG", {"DCIM/IMG_0020.JPG"}, 1,
         {"kxscan: 1 entry of folder '/DCIM/' names no file or folder (damaged or odd); passed over"}, 0},
        {"'.' and '..' in the root's second sector", dotPair, "ROOT0020TXT", {"ROOT0020.TXT", "ROOT0021.TXT"}, 2,
         {"kxscan: 2 entries of folder '/' name no file or folder (damaged or odd); passed over"}, 0},
        {"a folder's '.' naming another cluster", wrongDot, "IMG_0001JPG", {}, 1,
         {"kxscan: 1 entry of folder '/DCIM/' names no file or folder (damaged or odd); passed over"}, 0},
        {"a folder's first sector zeroed", zeroed, "IMG_0001JPG", firstSector, 0, {}, 0},
        {"a folder's first sector unreadable", unreadable, "IMG_0001JPG", firstSector, 16,
         {"kxscan: folder '/DCIM/' not read whole: 1 sector (16 entries) was not read; files named there are "
          "missing"},
         3},
        {"a folder's chain breaking off after its second cluster", chainBreaks, "IMG_0001JPG", thirdSector, 0,
         {notReadWhole("/DCIM/")},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = card;
        const size_t at = findEntry(bytes, c.entry, 0x20);
        ASSERT_NE(at, 0u);
        std::vector<std::string> extra;
        switch (c.damage) {
        case labelBit: bytes[at + 11] |= 0x08; break;
        case dotPair: std::copy_n(card.begin() + long(dcimStart), 64, bytes.begin() + long(at)); break;
        case wrongDot: bytes[dcimStart + 26] = uint8_t(bytes[dcimStart + 26] + 7); break;
        case zeroed: std::fill_n(bytes.begin() + long(dcimStart), 512, 0); break;
        case unreadable:
            extra = {"--bad", std::to_string(dcimStart / 512) + "-" + std::to_string(dcimStart / 512 + 1)};
            break;
        case chainBreaks: {
            const Geometry g(bytes);
            const uint32_t second = g.next(bytes, uint32_t((dcimStart - g.dataStart) / 512 + 2));
            ASSERT_LT(second, 0x0FFFFFF8u);
            g.link(bytes, second, 0);
            break;
        }
        }
        writeImage(image, bytes);
        // fls lists the untouched files of the damaged card too.
        const std::map<std::string, std::string> expected = listedOf(image, intact, c.lost);

        const std::string out = folder / ("out-" + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, out, extra);
        EXPECT_EQ(told.status, c.status);
        expectExactlyWritten(out, expected);
        EXPECT_NE(told.json.find("\"entries_passed_over\":" + std::to_string(c.passedOver) + ","), std::string::npos)
            << told.json;
        EXPECT_EQ(told.lines, c.lines);
    }
}

// A folder made before the folder it was then moved into lies before its
// parent on the card: with a garbage first sector it still costs only that
// sector, in every volume mode.
TEST_F(KxScanFatPlacesTest, FolderBeforeItsParentWithAGarbageFirstSector) {
    shell("truncate -s 40M '" + image + "' && mkfs.vfat -F 32 -s 1 '" + image + "' >/dev/null");
    std::string files;
    std::map<std::string, std::string> copied{{"LATER/f1.bin", noise(800, 1)}};
    for (int i = 1; i <= 26; ++i) {
        const std::string name = "early/E" + std::to_string(100 + i) + ".TXT";
        copied["LATER/EARLY/E" + std::to_string(100 + i) + ".TXT"] = noise(700 + i, 400 + i);
        folder.write(name, noise(700 + i, 400 + i));
        files += "'" + (folder / name) + "' ";
    }
    shell("mmd " + in() + "::/EARLY && mcopy " + in() + files + "::/EARLY/ && mmd " + in() + "::/LATER && mcopy " +
          in() + file(1) + "::/LATER/ && mmove " + in() + "::/EARLY ::/LATER/");
    std::vector<uint8_t> bytes = readImage(image);
    const size_t early = findEntry(bytes, "EARLY      ", 0x10);
    const size_t later = findEntry(bytes, "LATER      ", 0x10);
    ASSERT_NE(early, 0u);
    ASSERT_NE(later, 0u);
    ASSERT_LT(firstCluster(bytes, early), firstCluster(bytes, later));
    const Geometry g(bytes);
    const size_t start = g.clusterAt(firstCluster(bytes, early));
    ASSERT_EQ(std::string(bytes.begin() + long(start), bytes.begin() + long(start) + 2), ". ");
    // "." and ".." and the first 14 files.
    std::set<std::string> lost;
    for (int i = 1; i <= 14; ++i) lost.insert("LATER/EARLY/E" + std::to_string(100 + i) + ".TXT");
    const std::map<std::string, std::string> expected = listedOf(image, copied, lost);
    ASSERT_EQ(flsFiles(image).size(), 27u);
    // Sixteen entries no writer makes: a first byte of 0x7F is no name.
    for (size_t i = 0; i < 512; ++i) bytes[start + i] = uint8_t(i % 32 == 0 ? 0x7F : 0xA5 ^ i);
    writeImage(image, bytes);
    for (const char* mode : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("volume mode ") + mode);
        const std::string out = folder / (std::string("out") + mode);
        const ScanTold told = scanTelling(image, out, {"--volume-mode", mode});
        EXPECT_EQ(told.status, 0);
        expectExactlyWritten(out, expected);
        EXPECT_NE(told.json.find("\"entries_passed_over\":16,"), std::string::npos) << told.json;
        EXPECT_EQ(told.lines, std::set<std::string>{"kxscan: 16 entries of folder '/LATER/EARLY/' name no file or "
                                                    "folder (damaged or odd); passed over"});
    }
}

// A folder whose chain loops back to its second cluster is read to the
// repeated cluster, as fls reads it: every file comes back, nothing is told.
TEST_F(KxScanFatPlacesTest, FolderWhoseChainLoopsBackIsReadToTheLoop) {
    shell("truncate -s 40M '" + image + "' && mkfs.vfat -F 32 -s 1 '" + image + "' >/dev/null");
    std::string files;
    std::map<std::string, std::string> copied;
    for (int i = 1; i <= 300; ++i) {
        const std::string name = "many/F" + std::to_string(1000 + i) + ".TXT";
        copied["MANY/F" + std::to_string(1000 + i) + ".TXT"] = noise(200 + i, 500 + i);
        folder.write(name, noise(200 + i, 500 + i));
        files += "'" + (folder / name) + "' ";
    }
    shell("mmd " + in() + "::/MANY && mcopy " + in() + files + "::/MANY/");
    std::vector<uint8_t> bytes = readImage(image);
    const Geometry g(bytes);
    const size_t many = findEntry(bytes, "MANY       ", 0x10);
    ASSERT_NE(many, 0u);
    std::vector<uint32_t> chain{firstCluster(bytes, many)};
    while (g.next(bytes, chain.back()) < 0x0FFFFFF8) chain.push_back(g.next(bytes, chain.back()));
    ASSERT_GE(chain.size(), 19u);
    ASSERT_NE(chain[1], chain[0] + 1) << "the folder's clusters lie between its files'";
    g.link(bytes, chain.back(), chain[1]);
    writeImage(image, bytes);
    const std::map<std::string, std::string> expected = listedOf(image, copied);
    ASSERT_EQ(flsFiles(image).size(), 300u);

    expectWholeAndNothingTold(image, folder / "out", expected);
}

// Three folders of 1,000 short-named files on a FAT32 card of 512-byte
// clusters, and a root holding only them: nothing odd, nothing told. (The
// FAT's sectors of one-cluster files once made the backup boot sector a
// second volume whose root was file data.)
TEST_F(KxScanFatPlacesTest, PlainCardOfManyFilesTellsNothing) {
    shell("truncate -s 64M '" + image + "' && mkfs.vfat -F 32 -s 1 '" + image + "' >/dev/null");
    std::map<std::string, std::string> copied;
    for (const char* name : {"A", "B", "C"}) {
        std::string files;
        for (int i = 1; i <= 1000; ++i) {
            const std::string path = std::string(name) + "/F" + std::to_string(i) + ".TXT";
            copied[path] = std::string(name) + " " + std::to_string(i) + "\n";
            folder.write(path, copied[path]);
            files += "'" + (folder / path) + "' ";
        }
        shell("mmd " + in() + "::/" + name + " && mcopy " + in() + files + "::/" + name + "/");
    }
    const std::map<std::string, std::string> expected = listedOf(image, copied);
    ASSERT_EQ(flsFiles(image).size(), 3000u);

    expectWholeAndNothingTold(image, folder / "out", expected);
}

}  // namespace
