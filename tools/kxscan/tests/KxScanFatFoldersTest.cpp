// kxscan --fs over FAT cards made in the set-up with mkfs.vfat and mtools whose
// folder chains are then patched: a folder entry leading back to an ancestor,
// a folder's link running into another folder's chain, many folder chains
// merging into one tail, a folder whose first link is free. Each file comes
// back whole under the path fls gives it, or what was not read is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FatCardEditing.h"
#include "FatCardReading.h"
#include "ScanInProcess.h"
#include "filesystems/FSScannerFAT.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

namespace {

using namespace FatCardEditing;

// How each kind of card is made: size, and mkfs.vfat's FAT size, all with
// one-sector clusters (16 entries each).
struct CardKind {
    const char* name;
    const char* size;
    const char* fat;
};
const CardKind cardKinds[] = {{"FAT12", "2M", "12"}, {"FAT16", "16M", "16"}, {"FAT32", "40M", "32"}};

class KxScanFatFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingTools({"fls", "mkfs.vfat", "mcopy", "mmd"});
        if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
        ASSERT_FALSE(folder.path().empty());
        image = folder / "card.img";
    }
    std::string in() const { return "-i '" + image + "' "; }
    void makeCard(const CardKind& kind, const std::string& folders) {
        shell("rm -f '" + image + "' && truncate -s " + kind.size + " '" + image + "' && mkfs.vfat -F " + kind.fat +
              " -s 1 '" + image + "' >/dev/null");
        if (!folders.empty()) shell("mmd " + in() + folders);
    }
    // Copies `count` files STEMnnnn.BIN into the card's folder `into` ("" for
    // the root), all at once or one after the other as a camera writes them,
    // and records them in `copied` under their path.
    void copyNumbered(const std::string& into, const std::string& stem, int count, bool oneByOne = false) {
        std::string files;
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%04d.BIN", stem.c_str(), i);
            const std::string content =
                noise(100 + 37 * size_t(i), uint32_t(stem.size() * 7919 + i * 31 + into.size()));
            const std::string local = "src/" + into + "/" + name;
            folder.write(local, content);
            files += "'" + (folder / local) + "' ";
            copied[(into.empty() ? "" : into + "/") + name] = content;
            if (oneByOne) {
                shell("mcopy " + in() + files + "::/" + into + (into.empty() ? "" : "/"));
                files.clear();
            }
        }
        if (!files.empty()) shell("mcopy " + in() + files + "::/" + into + (into.empty() ? "" : "/"));
    }
    // The paths of files `first` to `last` copied by copyNumbered.
    static std::set<std::string> numbered(const std::string& into, const std::string& stem, int first, int last) {
        std::set<std::string> paths;
        for (int i = first; i <= last; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%04d.BIN", stem.c_str(), i);
            paths.insert(into + "/" + name);
        }
        return paths;
    }
    uint32_t folderCluster(const std::vector<uint8_t>& bytes, const char* name11) const {
        const size_t at = findEntry(bytes, name11, 0x10);
        EXPECT_NE(at, 0u) << name11;
        return at ? firstCluster(bytes, at) : 0;
    }
    // Scans the card into a new folder: exactly `expected` written, the lines
    // `lines` told, `passedOver` entries counted, exit `status`; besides,
    // `unproven` deleted files told as kept partial for want of a proof.
    void expectScan(const std::map<std::string, std::string>& expected, const std::set<std::string>& lines,
                    uint64_t passedOver, int status, std::vector<std::string> extra = {}, size_t unproven = 0) {
        const std::string out = folder / ("out" + std::to_string(++scans));
        ScanTold told = scanTelling(image, out, std::move(extra));
        EXPECT_EQ(told.status, status);
        expectExactlyWritten(out, expected);
        EXPECT_NE(told.json.find("\"entries_passed_over\":" + std::to_string(passedOver) + ","), std::string::npos)
            << told.json;
        EXPECT_EQ(takeUnprovenLines(told.lines), unproven);
        EXPECT_EQ(told.lines, lines);
    }

    ScratchFolder folder;
    std::string image;
    std::map<std::string, std::string> copied;
    int scans = 0;
};

// DCIM/A holds B, and an entry in B leads back to A: A belongs to DCIM's
// entry, the first to reach it from the root, and the entry in B is a loop
// that costs only itself and is told. Every file is where fls first lists it.
TEST_F(KxScanFatFoldersTest, FolderCycleKeepsEachFolderWhereTheRootReachesIt) {
    for (const CardKind& kind : cardKinds) {
        SCOPED_TRACE(kind.name);
        copied.clear();
        makeCard(kind, "::/DCIM ::/DCIM/A ::/DCIM/A/B ::/DCIM/A/B/LOOP");
        copyNumbered("DCIM/A", "A", 20);  // two clusters
        copyNumbered("DCIM/A/B", "B", 5);
        copyNumbered("DCIM", "D", 2);
        copyNumbered("", "R", 2);
        std::vector<uint8_t> bytes = readImage(image);
        const uint32_t a = folderCluster(bytes, "A          ");
        const size_t loop = findEntry(bytes, "LOOP       ", 0x10);
        ASSERT_NE(loop, 0u);
        put16(bytes, loop + 20, a >> 16);
        put16(bytes, loop + 26, a & 0xFFFF);
        writeImage(image, bytes);
        // fls lists A's files again below DCIM/A/B/LOOP.
        ASSERT_TRUE(flsFiles(image).count("DCIM/A/B/LOOP/A0001.BIN")) << "fls no longer follows the loop";
        const std::map<std::string, std::string> expected = listedOf(image, copied);
        for (const char* mode : {"0", "2"}) {
            SCOPED_TRACE(std::string("volume mode ") + mode);
            expectScan(expected,
                       {"kxscan: 1 entry of folder '/DCIM/A/B/' names no file or folder (damaged or odd); passed "
                        "over"},
                       1, 0, {"--volume-mode", mode});
        }
    }
}

// X's first link jumps into Y's chain at Y's third cluster, with X before Y
// in the root and after it: Y keeps all its files whatever the order, X keeps
// those of its first cluster, and X's read stopping there is told, with the
// folder that was given the rest.
TEST_F(KxScanFatFoldersTest, ChainRunningIntoAnotherFolderLeavesThatFolderItsFiles) {
    for (const CardKind& kind : {cardKinds[1], cardKinds[2]}) {
        for (const char* order : {"::/X ::/Y", "::/Y ::/X"}) {
            SCOPED_TRACE(std::string(kind.name) + ", folders made " + order);
            copied.clear();
            makeCard(kind, order);
            copyNumbered("X", "X", 20);  // 14 files in its first cluster, 6 in its second
            copyNumbered("Y", "Y", 40);  // 14, 16 and 10
            copyNumbered("", "R", 2);
            std::vector<uint8_t> bytes = readImage(image);
            const Geometry g(bytes);
            const std::vector<uint32_t> y = g.chain(bytes, folderCluster(bytes, "Y          "));
            ASSERT_EQ(y.size(), 3u);
            g.link(bytes, folderCluster(bytes, "X          "), y[2]);
            writeImage(image, bytes);
            const std::map<std::string, std::string> expected = listedOf(image, copied, numbered("X", "X", 15, 20));
            expectScan(expected, {restReadAs("/X/", "/Y/")}, 0, 3);
        }
    }
}

// Twenty folders whose first links all lead into one folder's chain at its
// third cluster: that folder keeps its files, each of the twenty keeps its
// own, nothing lands in the output root, and each cut is told with the folder
// that kept the tail.
TEST_F(KxScanFatFoldersTest, MergedFolderChainsLeaveTheTailToItsOwnFolder) {
    // The twenty come first in the root, and are read first.
    std::string folders;
    for (int i = 1; i <= 20; ++i) folders += "::/M" + std::to_string(10 + i) + " ";
    makeCard(cardKinds[1], folders + "::/TAIL");
    copyNumbered("TAIL", "T", 60);  // 14, 16, 16 and 14
    std::set<std::string> lines;
    for (int i = 1; i <= 20; ++i) {
        copyNumbered("M" + std::to_string(10 + i), "M", 1);
        lines.insert(restReadAs("/M" + std::to_string(10 + i) + "/", "/TAIL/"));
    }
    std::vector<uint8_t> bytes = readImage(image);
    const Geometry g(bytes);
    const std::vector<uint32_t> tail = g.chain(bytes, folderCluster(bytes, "TAIL       "));
    ASSERT_EQ(tail.size(), 4u);
    for (int i = 1; i <= 20; ++i) {
        const std::string name = ("M" + std::to_string(10 + i) + "         ").substr(0, 11);
        g.link(bytes, folderCluster(bytes, name.c_str()), tail[2]);
    }
    writeImage(image, bytes);
    const std::map<std::string, std::string> expected = listedOf(image, copied);
    expectScan(expected, lines, 0, 3);
}

// A folder whose first link is free, or a bad-cluster mark, is read to the
// end of its first cluster, and that it was not read whole is told.
TEST_F(KxScanFatFoldersTest, FreeFirstLinkOfAFolderIsTold) {
    for (const CardKind& kind : cardKinds) {
        for (const bool badMark : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (badMark ? ", bad mark" : ", free"));
            copied.clear();
            makeCard(kind, "::/DCIM");
            copyNumbered("DCIM", "P", 40);
            copyNumbered("", "R", 2);
            std::vector<uint8_t> bytes = readImage(image);
            const Geometry g(bytes);
            const uint32_t dcim = folderCluster(bytes, "DCIM       ");
            ASSERT_EQ(g.chain(bytes, dcim).size(), 3u);
            g.link(bytes, dcim, badMark ? g.end() - 8 : 0);
            writeImage(image, bytes);
            // fls lists nothing of a folder whose first link is a bad mark;
            // its first cluster is still read.
            std::map<std::string, std::string> expected = copied;
            if (badMark)
                for (const std::string& lost : numbered("DCIM", "P", 15, 40)) expected.erase(lost);
            else
                expected = listedOf(image, copied, numbered("DCIM", "P", 15, 40));
            expectScan(expected, {notReadWhole("/DCIM/")}, 0, 3);
        }
    }
}

// A folder deleted as systems do it (0xE5 on its entry and its files', its
// chain freed in both FATs), of three clusters written as a camera writes:
// its files come back whole under its path, every one tsk_recover gives back
// (as orphans past the first cluster), with the same bytes.
TEST_F(KxScanFatFoldersTest, DeletedFolderIsReadPastItsFirstCluster) {
    if (!TestSupport::hasTool("tsk_recover") || !TestSupport::hasTool("mdeltree")) GTEST_SKIP() << "no tsk_recover";
    for (const CardKind& kind : cardKinds) {
        SCOPED_TRACE(kind.name);
        copied.clear();
        makeCard(kind, "::/DCIM ::/KEEP");
        copyNumbered("DCIM", "P", 40, true);
        copyNumbered("KEEP", "K", 3);
        std::vector<uint8_t> bytes = readImage(image);
        const Geometry g(bytes);
        ASSERT_EQ(g.chain(bytes, folderCluster(bytes, "DCIM       ")).size(), 3u);
        shell("mdeltree " + in() + "::/DCIM");
        std::map<std::string, std::string> expected;
        for (const auto& [path, content] : copied)
            expected[path.rfind("DCIM/", 0) == 0 ? "?CIM/?" + path.substr(6) : path] = content;
        // tsk_recover gives each file back, those named past the folder's
        // first cluster as orphans, under the same names.
        const std::string recovered = folder / ("tsk-" + std::string(kind.name));
        shell("tsk_recover -e '" + image + "' '" + recovered + "' >/dev/null");
        std::map<std::string, std::string> tsk;
        for (const auto& [path, content] : writtenFiles(recovered)) {
            const std::string name = path.substr(path.rfind('/') + 1);
            if (name[0] == '_') tsk["?CIM/?" + name.substr(1)] = content;
        }
        ASSERT_EQ(tsk.size(), 40u);
        for (const auto& [path, content] : tsk) {
            ASSERT_TRUE(expected.count(path)) << path;
            EXPECT_TRUE(expected.at(path) == content) << path;
        }
        // Deleted bytes of no known type: kept as partial, told.
        expectScan(keptAsPartial(expected, [](const std::string& path) { return path.rfind("?CIM/", 0) == 0; }), {},
                   0, 3, {}, 40);
    }
}

// Deleted folders that grew over many clusters while files were written one
// after the other, as a camera writes them: each later folder cluster lies
// behind the data of the file it names first, and its chain is freed. Every
// file tsk_recover gives back comes back with the same bytes; one it lists
// under a folder comes back under that folder, and one in a cluster whose
// subfolder's ".." names its folder goes there too. No file is placed in a
// folder it was not written to; files whose folder is not known share one
// folder. Cases: one folder of up to 30 clusters, two folders written side by
// side, a folder inside a folder (made after the outer one grew), on FAT12,
// FAT16 and FAT32 with clusters of 512 bytes to 32 KiB.
TEST_F(KxScanFatFoldersTest, DeletedFoldersOfManyClustersGiveBackEveryFile) {
    if (!TestSupport::hasTool("tsk_recover") || !TestSupport::hasTool("mdeltree")) GTEST_SKIP() << "no tsk_recover";
    enum Layout { one, sideBySide, nested };
    struct Case {
        const char* name;
        const char* fat;
        const char* size;
        int sectorsPerCluster;
        Layout layout;
        int files;
        size_t maxBytes;
        size_t minFolderClusters;  // the deleted folders' clusters, to be sure they grew
        bool subfolderPastFirstCluster;  // the later subfolder's entry lies past its folder's first cluster
    };
    const Case cases[] = {
        {"FAT12, 512 B, one folder", "12", "2M", 1, one, 240, 5000, 28, false},
        {"FAT16, 2 KiB, side by side", "16", "16M", 4, sideBySide, 240, 30000, 3, false},
        {"FAT32, 512 B, nested", "32", "40M", 1, nested, 120, 16000, 8, true},
        {"FAT16, 8 KiB, nested", "16", "48M", 16, nested, 300, 60000, 2, false},
        {"FAT16, 32 KiB, one folder", "16", "160M", 64, one, 60, 200000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell("rm -rf '" + image + "' '" + (folder / "src") + "' && truncate -s " + c.size + " '" + image +
              "' && mkfs.vfat -F " + c.fat + " -s " + std::to_string(c.sectorsPerCluster) + " '" + image +
              "' >/dev/null && mmd " + in() + "::/KEEP");
        // content -> the folder it was written to
        std::map<std::string, std::string> folderOf;
        const auto write = [&](const std::string& into, const std::string& name, size_t size, uint32_t seed) {
            const std::string content = noise(size, seed);
            const std::string local = "src/" + name;
            folder.write(local, content);
            run({"mcopy", "-i", image, folder / local, "::/" + into + "/"});
            folderOf[content] = into;
        };
        write("KEEP", "KEEP.BIN", 3000, 7);
        std::vector<std::string> folders = {"DCIM"};
        if (c.layout == sideBySide) folders = {"ALPHA", "BRAVO"};
        for (const std::string& name : folders) shell("mmd " + in() + "::/" + name);
        uint32_t seed = 1000;
        for (int i = 0; i < c.files; ++i) {
            std::string into = folders[size_t(i) % folders.size()];
            if (c.layout == nested && i == c.files / 3) shell("mmd " + in() + "::/DCIM/LATER");
            if (c.layout == nested && i > c.files / 3 && i % 2) into = "DCIM/LATER";
            // Sizes of every kind: a few bytes, a few clusters, the largest.
            const size_t sizes[] = {1 + size_t(i) * 7 % 500, 500 + size_t(i) * 997 % c.maxBytes, c.maxBytes - size_t(i)};
            char name[48];
            std::snprintf(name, sizeof name, i % 3 ? "P%04d.BIN" : "photo number %04d of the day.jpg", i);
            write(into, name, sizes[i % 3], ++seed);
        }
        std::vector<uint8_t> bytes = readImage(image);
        const Geometry g(bytes);
        size_t folderClusters = 0;
        for (const std::string& name : folders)
            folderClusters += g.chain(bytes, folderCluster(bytes, (name + std::string(11 - name.size(), ' ')).c_str())).size();
        ASSERT_GE(folderClusters, c.minFolderClusters * folders.size());
        for (const std::string& name : folders) shell("mdeltree " + in() + "::/" + name);

        // What tsk_recover gives back: content -> its folder, "" for an orphan.
        const std::string recovered = folder / ("tsk" + std::to_string(++scans));
        shell("tsk_recover -e '" + image + "' '" + recovered + "' >/dev/null");
        const auto folderPart = [](const std::string& path) {
            const size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash);
        };
        // A deleted name's first character is lost: folders compare without it.
        const auto sameFolder = [](const std::string& a, const std::string& b) {
            std::istringstream x(a), y(b);
            std::string p, q;
            for (;;) {
                const bool more = bool(std::getline(x, p, '/'));
                if (more != bool(std::getline(y, q, '/'))) return false;
                if (!more) return true;
                if (p.size() != q.size() || p.substr(1) != q.substr(1)) return false;
            }
        };
        // (A file whose data another file's clusters split, it gives with
        // other bytes: such are left out.)
        std::map<std::string, std::string> tsk;
        for (const auto& [path, content] : writtenFiles(recovered))
            if (folderOf.count(content)) tsk[content] = path.rfind("$OrphanFiles/", 0) == 0 ? "" : folderPart(path);
        ASSERT_GT(tsk.size(), folderOf.size() * 3 / 4);

        // Every volume mode: read what entries name, the ranges found, every sector.
        for (const char* mode : {"0", "1", "2"}) {
            SCOPED_TRACE(std::string("volume mode ") + mode);
            const std::string out = folder / ("out" + std::to_string(scans) + mode);
            const ScanTold told = scanTelling(image, out, {"--volume-mode", mode});
            // Deleted bytes of no known type are kept as partial and told.
            EXPECT_EQ(told.status, 3);
            std::map<std::string, std::string> written;
            for (const auto& [path, content] : writtenFiles(out)) {
                written[content] = folderPart(path);
                ASSERT_TRUE(folderOf.count(content)) << path << ": bytes of no file written";
                if (folderPart(path) != FileSystems::FSScannerFAT::unknownFolderName) {
                    EXPECT_TRUE(sameFolder(folderPart(path), folderOf.at(content))) << path << " is not in its folder";
                }
            }
            size_t tied = 0;
            for (const auto& [content, tskFolder] : tsk) {
                const std::string original = folderOf.at(content);
                ASSERT_TRUE(written.count(content)) << original << ": a file tsk_recover gives back is missing";
                if (!tskFolder.empty()) {
                    EXPECT_TRUE(sameFolder(written.at(content), tskFolder)) << written.at(content);
                }
                tied += tskFolder.empty() && written.at(content) != FileSystems::FSScannerFAT::unknownFolderName;
            }
            // Files past the first cluster of the subfolder made later are tied
            // through its "..", those of a lone folder cannot be.
            if (c.subfolderPastFirstCluster) { EXPECT_GT(tied, 0u); }
        }
    }
}

// Folders only the search of free clusters finds, on cards made as cameras
// and people make them, with real photos: a deleted camera folder whose entry
// slot new photos took; one whose clip lies before its second cluster (past
// any tail of the data in use); a card quick-formatted over its old folder;
// a deleted disk image beside a deleted folder (its own folders are its
// bytes); a deleted folder whose first cluster a new live folder took. Every
// file tsk_recover gives back is written with its bytes, nothing is written
// that no original holds, and no file lands in a folder it was not in.
TEST_F(KxScanFatFoldersTest, FreeClusterSearchGivesBackWhatTskRecoverDoes) {
    const std::string photos = "/usr/share/forensics-samples/original-files/";
    if (!TestSupport::hasTool("tsk_recover") || !TestSupport::hasTool("mdeltree")) GTEST_SKIP() << "no tsk_recover";
    if (ScratchFolder::read(photos + "pic1/IMG_1054.JPG").empty()) GTEST_SKIP() << "needs forensics-samples-files";
    const char* const sources[] = {"pic1/debian_logo.jpg", "pic1/IMG-20191006-WA0002.jpg", "pic2/d-debian.jpg",
                                   "pic1/empty.jpg", "pic1/IMG_1054.JPG"};
    // content -> the folder it was written to ("" for a file of a folder the
    // test does not compare, such as a disk image's)
    std::map<std::string, std::string> folderOf;
    const auto put = [&](const std::string& card, const std::string& into, const std::string& name,
                         const std::string& content) {
        const std::string local = folder.write("src/" + name, content);
        run({"mcopy", "-i", card, local, "::/" + into + "/" + name});
        if (!into.empty() || card == image) folderOf[content] = into;
    };
    // `count` real photos, each made unique by a comment segment with its
    // number after its start marker (its end marker stays its last bytes).
    const auto putPhotos = [&](const std::string& into, const std::string& stem, int count) {
        for (int i = 1; i <= count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%04d.JPG", stem.c_str(), i);
            const std::string photo = ScratchFolder::read(photos + sources[size_t(i) % 5]);
            const std::string number = std::to_string(i);
            const std::string comment =
                std::string("\xFF\xFE", 2) + char(0) + char(number.size() + 2) + number;
            put(image, into, name, photo.substr(0, 2) + comment + photo.substr(2));
        }
    };
    const auto format = [&](const std::string& card, const char* size, const char* fat, int sectorsPerCluster) {
        shell("rm -f '" + card + "' && truncate -s " + size + " '" + card + "' && mkfs.vfat -F " + fat + " -s " +
              std::to_string(sectorsPerCluster) + " '" + card + "' >/dev/null 2>&1");
    };
    // FAT32 places a file at its next-free hint: without one, at the first
    // free cluster, as FAT12 and FAT16 do.
    const auto firstFit = [&] {
        std::vector<uint8_t> bytes = readImage(image);
        put32(bytes, le16(bytes, 48) * 512 + 492, 0xFFFFFFFF);
        writeImage(image, bytes);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        int status;
        std::string liveFolder;  // a folder no deleted file may land in
    };
    // A camera folder deleted, and a new one made in its entry slot.
    const auto slotReused = [&](const char* fat, int sectorsPerCluster, int photosBefore) {
        format(image, "64M", fat, sectorsPerCluster);
        shell("mmd " + in() + "::/DCIM ::/DCIM/100CAM");
        putPhotos("DCIM/100CAM", "OLD", photosBefore);
        shell("mdeltree " + in() + "::/DCIM/100CAM && mmd " + in() + "::/DCIM/101CAM");
        putPhotos("DCIM/101CAM", "NEW", 20);
    };
    const Case cases[] = {
        {"slot reused, FAT32 512 B", [&] { slotReused("32", 1, 60); }, 0, ""},
        {"slot reused, FAT16 2 KiB", [&] { slotReused("16", 4, 90); }, 0, ""},
        {"clip before the second cluster",
         [&] {
             // 14 photos and the dots fill the first cluster: the clip's entry
             // opens the second, placed after the clip's 40 MB.
             format(image, "96M", "32", 1);
             shell("mmd " + in() + "::/DCIM ::/DCIM/100CAM");
             putPhotos("DCIM/100CAM", "IMG", 14);
             put(image, "DCIM/100CAM", "MVI_0015.AVI", std::string("RIFF\x10\0\0\0", 8) + "AVI LIST" + noise(40 << 20, 15));
             putPhotos("DCIM/100CAM", "PIC", 10);
             shell("mdeltree " + in() + "::/DCIM/100CAM");
         },
         3, ""},
        {"quick format over the old folder",
         [&] {
             format(image, "64M", "32", 1);
             shell("mmd " + in() + "::/DCIM ::/DCIM/100CAM");
             putPhotos("DCIM/100CAM", "OLD", 60);
             shell("mkfs.vfat -F 32 -s 1 '" + image + "' >/dev/null 2>&1 && mmd " + in() + "::/NEW");
             putPhotos("NEW", "NEW", 20);
         },
         0, ""},
        {"deleted disk image beside a deleted folder",
         [&] {
             const std::string inner = folder / "inner.img";
             format(inner, "6M", "16", 1);
             shell("mmd -i '" + inner + "' ::/DOCS ::/DOCS/SUB");
             for (int i = 1; i <= 40; ++i)
                 put(inner, i % 2 ? "DOCS" : "DOCS/SUB", "IN" + std::to_string(i) + ".BIN", noise(size_t(i) * 700, uint32_t(i)));
             format(image, "64M", "32", 1);
             shell("mmd " + in() + "::/DCIM ::/DCIM/100CAM && mcopy " + in() + "'" + inner + "' ::/DISK.IMG");
             folderOf[ScratchFolder::read(inner)] = "";
             putPhotos("DCIM/100CAM", "IMG", 60);
             shell("mdel " + in() + "::/DISK.IMG && mdeltree " + in() + "::/DCIM/100CAM");
         },
         // The image's own deleted files are noise no type proves whole: kept
         // as partial, which the status tells.
         3, ""},
        {"live folder in the deleted folder's first cluster",
         [&] {
             format(image, "64M", "32", 1);
             firstFit();
             shell("mmd " + in() + "::/KEEP ::/A");
             putPhotos("A", "AP", 25);
             shell("mmd " + in() + "::/A/S");
             putPhotos("A/S", "SP", 5);
             putPhotos("A", "AQ", 15);
             shell("mdeltree " + in() + "::/A");
             firstFit();
             shell("mmd " + in() + "::/L");
         },
         0, "L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folderOf.clear();
        shell("rm -rf '" + (folder / "src") + "'");
        c.make();
        const std::string recovered = folder / ("tsk" + std::to_string(++scans));
        shell("tsk_recover -e '" + image + "' '" + recovered + "' >/dev/null");
        std::set<std::string> tsk;
        for (const auto& [path, content] : writtenFiles(recovered))
            if (folderOf.count(content) && !folderOf.at(content).empty()) tsk.insert(content);
        ASSERT_FALSE(tsk.empty());
        const std::string out = folder / ("out" + std::to_string(scans));
        const ScanTold told = scanTelling(image, out);
        EXPECT_EQ(told.status, c.status);
        std::set<std::string> written;
        for (const auto& [path, content] : writtenFiles(out)) {
            EXPECT_TRUE(folderOf.count(content)) << path << ": bytes of no original written";
            written.insert(content);
            if (!c.liveFolder.empty()) { EXPECT_NE(path.rfind(c.liveFolder + "/", 0), 0u) << path; }
        }
        size_t missing = 0;
        for (const std::string& content : tsk) missing += written.count(content) == 0;
        EXPECT_EQ(missing, 0u) << "of " << tsk.size() << " files tsk_recover gives back";
    }
}

// The card stops answering halfway through its files: every file whose entry
// and data lie before that point is saved whole, a folder cluster past it is
// told as not read, and the failure is told in words, exit 2; also when every
// sector is searched.
TEST_F(KxScanFatFoldersTest, CardStoppingMidwayKeepsWhatLayBefore) {
    makeCard(cardKinds[2], "::/DCIM");
    copyNumbered("DCIM", "IMG", 60);
    copyNumbered("", "R", 2);
    const std::vector<uint8_t> bytes = readImage(image);
    const Geometry g(bytes);
    const std::map<std::string, std::string> listed = listedOf(image, copied);
    const size_t failure = g.clusterAt(firstCluster(bytes, findEntry(bytes, "IMG0030 BIN", 0x20))) + 512;
    std::map<std::string, std::string> expected;
    for (const auto& [path, content] : listed) {
        const std::string name = path.substr(path.rfind('/') + 1);
        std::string name11 = name.substr(0, name.find('.'));
        name11 = (name11 + "        ").substr(0, 8) + name.substr(name.find('.') + 1);
        const size_t entry = findEntry(bytes, name11.c_str(), 0x20);
        ASSERT_NE(entry, 0u) << name11;
        bool before = entry < failure;
        for (const uint32_t cluster : g.chain(bytes, firstCluster(bytes, entry)))
            before = before && g.clusterAt(cluster) + g.clusterBytes <= failure;
        if (before) expected[path] = content;
    }
    uint64_t unreadable = 0;
    for (const uint32_t cluster : g.chain(bytes, folderCluster(bytes, "DCIM       ")))
        unreadable += g.clusterAt(cluster) >= failure;
    ASSERT_GT(expected.size(), 10u);
    ASSERT_LT(expected.size(), listed.size() - 10);
    std::set<std::string> lines = {"kxscan: the medium stopped answering at block " + std::to_string(failure / 512) +
                                   "; what lay before it was saved, the " +
                                   std::to_string(bytes.size() / 512 - failure / 512 - 1) +
                                   " block(s) after it were not asked: not known to be unreadable"};
    if (unreadable != 0)
        lines.insert("kxscan: folder '/DCIM/' not read whole: " + std::to_string(unreadable) +
                     (unreadable == 1 ? " sector (" : " sectors (") + std::to_string(unreadable * 16) +
                     (unreadable == 1 ? " entries) was" : " entries) were") + " not read; files named there are missing");
    for (const char* mode : {"0", "2"}) {
        SCOPED_TRACE(std::string("layout and volume mode ") + mode);
        expectScan(expected, lines, unreadable * 16, 2,
                   {"--not-ready-from", std::to_string(failure / 512), "--layout-mode", mode, "--volume-mode", mode});
    }
}

}  // namespace
