// kxscan --fs over cards whose deleted files claim the same clusters, made
// with mkfs.vfat and mtools: a file is cut only by stronger evidence than its
// own (a live chain, an entry's own first cluster, a guessed run, an entry
// found in free space), or by equal evidence written strictly later; files of
// one stamp cut nothing of each other. What tsk_recover -e gives is the
// reference where it reads the same clusters.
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

namespace {

using namespace FatCardEditing;

const std::string samples = "/usr/share/forensics-samples/original-files/";

struct CardKind {
    const char* name;
    int bits, mib;
    const char* options;
};
void PrintTo(const CardKind& kind, std::ostream* os) { *os << kind.name; }
const CardKind fat12{"FAT12", 12, 7, "-s 4"}, fat16{"FAT16", 16, 16, "-s 4"}, fat32{"FAT32", 32, 40, "-s 1"};

std::string joined(const std::set<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

class KxScanFatClaimsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingTools({"mkfs.vfat", "mcopy", "mmd", "mdel", "mdeltree", "tsk_recover"});
        if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
        if (ScratchFolder::read(samples + "pic1/IMG_1054.JPG").empty())
            GTEST_SKIP() << "needs forensics-samples-files";
        ASSERT_FALSE(folder.path().empty());
        image = folder / "card.img";
    }
    void format(const CardKind& kind) {
        shell("rm -f '" + image + "' && truncate -s " + std::to_string(kind.mib) + "M '" + image +
              "' && mkfs.vfat -F " + std::to_string(kind.bits) + " " + kind.options + " '" + image + "' >/dev/null");
    }
    // Copies `bytes` to `to` with both its stamps at `when`.
    void take(const std::string& bytes, const std::string& to, const char* when) {
        const std::string local = folder.write("src" + std::to_string(++taken), bytes);
        shell("touch -d '" + std::string(when) + "' '" + local + "' && mcopy -m -i '" + image + "' '" + local +
              "' '::" + to + "'");
    }
    void mtools(const std::string& command, const std::string& paths) {
        shell(command + " -i '" + image + "' " + paths);
    }
    // On FAT32, the next file is placed at the first free cluster after
    // `hint` (none: from the volume's start, as on FAT12 and FAT16).
    void placeNextAfter(uint32_t hint = 0xFFFFFFFF) {
        std::vector<uint8_t> card = readImage(image);
        if (!Geometry(card).fat32) return;
        put32(card, le16(card, 48) * 512 + 492, hint);
        writeImage(image, card);
    }
    // The first cluster and the offset of the short entry `name`.
    std::pair<uint32_t, size_t> entryOf(const char* name) {
        const std::vector<uint8_t> card = readImage(image);
        const size_t at = findEntry(card, name, 0x20);
        EXPECT_NE(at, 0u) << name;
        return {at ? firstCluster(card, at) : 0, at};
    }
    // What tsk_recover -e writes for the card: path -> content.
    std::map<std::string, std::string> sleuthKit() {
        const std::string out = folder / ("tsk" + std::to_string(++taken));
        shell("tsk_recover -e '" + image + "' '" + out + "' >/dev/null");
        return writtenFiles(out);
    }
    std::string out(const std::string& name) const { return folder / name; }

    ScratchFolder folder;
    std::string image;
    int taken = 0;
};

// What kxscan tells of a deleted file kept as partial at `path` under `to`,
// of `size` bytes, that overlaps the deleted file at `other` from `cluster`.
std::string overlapLine(const std::string& to, const std::string& path, size_t size, const std::string& other,
                        uint32_t cluster) {
    return "kxscan: " + to + "/" + path + " (" + std::to_string(size) +
           " bytes) was not saved whole: deleted, it overlaps another deleted file written at the same time ('" +
           other + "' claims its clusters too, the first shared being cluster " + std::to_string(cluster) +
           "); which holds the shared clusters is not known, and its own bytes do not prove it whole; kept as partial";
}
// The same of one saved whole, its type proving its bytes.
std::string wholeOverlapLine(const std::string& to, const std::string& path, size_t size, const std::string& other,
                             uint32_t cluster) {
    return "kxscan: " + to + "/" + path + " (" + std::to_string(size) +
           " bytes) was saved whole, its own bytes proving it: deleted, it overlaps another deleted file written at "
           "the same time ('" + other + "' claims its clusters too, the first shared being cluster " +
           std::to_string(cluster) + ")";
}

// The content tsk_recover gave the file whose path ends with `tail` (its
// first letter, lost with the entry, aside).
std::string tskContent(const std::map<std::string, std::string>& tsk, const std::string& tail) {
    for (const auto& [path, content] : tsk)
        if (path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            return content;
    ADD_FAILURE() << "tsk_recover gave no file ending with " << tail;
    return {};
}

// Photos written in the same second (a writer without a clock writes every
// entry with one stamp): each deleted, the next one written over the first
// cluster of the one before, into an earlier free slot of the folder, or a
// slot of another folder. Which came last is not known from the stamps: none
// is cut, the last one comes back whole (tsk_recover gives it so), each
// earlier one as partial with every byte tsk_recover gives it (another
// photo's bytes lie in it); each is told as overlapping one of the others
// from their shared first cluster. FAT12, FAT16, FAT32.
TEST_F(KxScanFatClaimsTest, FilesOfOneStampCutNothingOfEachOther) {
    struct Case {
        const char* what;
        CardKind card;
        std::vector<const char*> photos;  // written in this order, each over the one before
        bool twoFolders;                  // each photo in a folder of its own
    };
    const Case cases[] = {
        {"FAT12, two in one folder", fat12, {"pic1/IMG-20191006-WA0002.jpg", "pic1/debian_logo.jpg"}, false},
        {"FAT16, two in one folder", fat16, {"pic1/IMG-20191006-WA0002.jpg", "pic1/debian_logo.jpg"}, false},
        {"FAT32, two in one folder", fat32, {"pic1/IMG-20191006-WA0002.jpg", "pic1/debian_logo.jpg"}, false},
        {"FAT32, two in two folders", fat32, {"pic1/IMG-20191006-WA0002.jpg", "pic1/debian_logo.jpg"}, true},
        {"FAT16, three in one folder",
         fat16,
         {"pic1/IMG_1054.JPG", "pic1/IMG-20191006-WA0002.jpg", "pic1/debian_logo.jpg"},
         false},
    };
    const char* const when = "2021-05-05 12:00:00";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        format(c.card);
        mtools("mmd", "::/DCIM ::/DCIM/100CAM ::/DCIM/101CAM ::/DCIM/102CAM");
        // Empty files hold the folder's first slots; each photo goes after
        // them, and the next one, once they are deleted, into a freed slot
        // before it.
        for (size_t i = 0; i < c.photos.size(); ++i) take("", "/DCIM/100CAM/SLOT" + std::to_string(i) + ".BIN", when);
        std::vector<std::string> paths;
        uint32_t first = 0;
        size_t previousSlot = 0;
        for (size_t i = 0; i < c.photos.size(); ++i) {
            const std::string name(4, char('A' + i));
            const std::string in = "/DCIM/10" + std::to_string(c.twoFolders ? i : 0) + "CAM/";
            if (i != 0) mtools("mdel", "::/DCIM/100CAM/SLOT" + std::to_string(c.photos.size() - i) + ".BIN");
            placeNextAfter();
            take(ScratchFolder::read(samples + c.photos[i]), in + name + ".JPG", when);
            const auto [cluster, slot] = entryOf((name + "    JPG").c_str());
            if (i == 0) first = cluster;
            ASSERT_EQ(cluster, first) << "written over the first photo's first cluster";
            if (i != 0 && !c.twoFolders) {
                ASSERT_LT(slot, previousSlot) << "an earlier slot";
            }
            previousSlot = slot;
            mtools("mdel", "::" + in + name + ".JPG");
            paths.push_back(std::string(in.substr(1)) + "?" + name.substr(1) + ".JPG");
        }
        const std::map<std::string, std::string> tsk = sleuthKit();
        // The first slot's empty file is still live.
        std::map<std::string, std::string> expected{{"DCIM/100CAM/SLOT0.BIN", ""}};
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string tail = std::string(3, char('A' + i)) + ".JPG";
            if (i + 1 == paths.size()) {
                expected[paths[i]] = ScratchFolder::read(samples + c.photos[i]);
                EXPECT_TRUE(tskContent(tsk, tail) == expected[paths[i]]) << "tsk_recover gives the last one whole";
            } else {
                expected[partialPath(paths[i])] = tskContent(tsk, tail);
            }
        }
        const std::string to = out("stamp" + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        expectExactlyWritten(to, expected);
        for (const std::string& line : told.lines)
            EXPECT_EQ(line.find("overwritten"), std::string::npos) << "no cut is told: " << line;
        // Each names one of the others, and their first cluster; the last
        // one, whole, as saved whole.
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            const bool last = i + 1 == paths.size();
            const size_t size = ScratchFolder::read(samples + c.photos[i]).size();
            size_t named = 0;
            for (size_t j = 0; j < paths.size(); ++j)
                if (j != i)
                    named += told.lines.count(last ? wholeOverlapLine(to, paths[i], size, paths[j], first)
                                                   : overlapLine(to, partialPath(paths[i]), size, paths[j], first));
            EXPECT_EQ(named, 1u) << joined(told.lines);
        }
        const auto ofFinds = std::count_if(told.lines.begin(), told.lines.end(), [&](const std::string& line) {
            return line.rfind("kxscan: " + to + "/", 0) == 0;
        });
        EXPECT_EQ(size_t(ofFinds), paths.size()) << joined(told.lines);
    }
}

// Deleted photos whose entries were marked free while their chains stayed in
// the FAT: the later photo's chain was written over the earlier one's last
// cluster (both chains run into it; it holds the later photo's tail). At one
// stamp neither is cut, and the chain alone names neither whole: the later
// photo is whole because its bytes prove it, the earlier is kept as partial
// with every byte; each is told as overlapping the other from that cluster. Files of
// a type that proves nothing (noise) are both kept as partial, each told
// naming the other (both were named whole on their chains before). At two
// stamps the later holds the cluster: the earlier is cut there and told
// overwritten, and no overlap is told. tsk_recover -e gives each entry's
// first cluster only (it follows no deleted chain), the same bytes.
struct ChainCase {
    const char* what;
    bool photos;        // photos, else noise
    bool laterStamp;    // the second file written 2 seconds after the first
};
class KxScanFatChainOverlapTest : public KxScanFatClaimsTest, public ::testing::WithParamInterface<CardKind> {};

TEST_P(KxScanFatChainOverlapTest, ChainsOfOneStampOverOneClusterAreToldAsOverlapping) {
    const CardKind& kind = GetParam();
    const ChainCase cases[] = {
        {"two photos, one stamp", true, false},
        {"two noise files, one stamp", false, false},
        {"two photos, the second written later", true, true},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        format(kind);
        mtools("mmd", "::/DCIM");
        const char* const ext = c.photos ? "JPG" : "BIN";
        const std::string first = c.photos ? ScratchFolder::read(samples + "pic1/IMG-20191006-WA0002.jpg")
                                           : noise(40000, 31);
        const std::string second = c.photos ? ScratchFolder::read(samples + "pic1/debian_logo.jpg") : noise(30000, 32);
        take(first, std::string("/DCIM/AAAA.") + ext, "2021-05-05 12:00:00");
        take(second, std::string("/DCIM/BBBB.") + ext, c.laterStamp ? "2021-05-05 12:00:02" : "2021-05-05 12:00:00");
        std::vector<uint8_t> card = readImage(image);
        const Geometry g(card);
        const size_t ea = findEntry(card, (std::string("AAAA    ") + ext).c_str(), 0x20);
        const size_t eb = findEntry(card, (std::string("BBBB    ") + ext).c_str(), 0x20);
        ASSERT_TRUE(ea && eb);
        const std::vector<uint32_t> a = g.chain(card, firstCluster(card, ea));
        const std::vector<uint32_t> b = g.chain(card, firstCluster(card, eb));
        ASSERT_GE(b.size(), 2u);
        ASSERT_EQ(a.back() + 1, a.front() + a.size()) << "contiguous";
        // The second's last cluster moves onto the first's last.
        const uint32_t shared = a.back();
        std::copy_n(card.begin() + std::ptrdiff_t(g.clusterAt(b.back())), g.clusterBytes,
                    card.begin() + std::ptrdiff_t(g.clusterAt(shared)));
        g.link(card, b[b.size() - 2], shared);
        g.link(card, b.back(), 0);
        card[ea] = 0xE5;
        card[eb] = 0xE5;
        writeImage(image, card);
        const std::string firstRead = first.substr(0, (a.size() - 1) * g.clusterBytes) +
                                      std::string(reinterpret_cast<const char*>(card.data() + g.clusterAt(shared)),
                                                  first.size() - (a.size() - 1) * g.clusterBytes);
        // tsk_recover follows no chain of a deleted entry and stops at the
        // clusters the FAT gives as taken: it gives each one's first cluster,
        // which must be what is read here.
        const std::map<std::string, std::string> tsk = sleuthKit();
        EXPECT_TRUE(tskContent(tsk, std::string("AAA.") + ext) == firstRead.substr(0, g.clusterBytes));
        EXPECT_TRUE(tskContent(tsk, std::string("BBB.") + ext) == second.substr(0, g.clusterBytes));
        const std::string to = out(std::string("chain") + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        const std::string pa = std::string("DCIM/?AAA.") + ext, pb = std::string("DCIM/?BBB.") + ext;
        if (c.laterStamp) {
            const std::string before = first.substr(0, (a.size() - 1) * g.clusterBytes);
            expectExactlyWritten(to, {{partialPath(pa), before}, {pb, second}});
            EXPECT_EQ(told.lines.count("kxscan: " + to + "/" + partialPath(pa) + " (" + std::to_string(first.size()) +
                                       " bytes) was not saved whole: deleted, and a deleted file or folder written "
                                       "after it (or at the same time) lies on its clusters: it was overwritten; only "
                                       "what lay before them; kept as partial"),
                      1u)
                << joined(told.lines);
            for (const std::string& line : told.lines)
                EXPECT_EQ(line.find("overlaps"), std::string::npos) << line;
        } else if (c.photos) {
            expectExactlyWritten(to, {{partialPath(pa), firstRead}, {pb, second}});
            EXPECT_EQ(told.lines, (std::set<std::string>{overlapLine(to, partialPath(pa), first.size(), pb, shared),
                                                         wholeOverlapLine(to, pb, second.size(), pa, shared),
                                                         "kxscan: 1 find(s) not saved whole (1 kept as partial)"}));
        } else {
            expectExactlyWritten(to, {{partialPath(pa), firstRead}, {partialPath(pb), second}});
            EXPECT_EQ(told.lines, (std::set<std::string>{overlapLine(to, partialPath(pa), first.size(), pb, shared),
                                                         overlapLine(to, partialPath(pb), second.size(), pa, shared),
                                                         "kxscan: 2 find(s) not saved whole (2 kept as partial)"}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KxScanFatChainOverlapTest, ::testing::Values(fat12, fat16, fat32),
                         [](const ::testing::TestParamInfo<CardKind>& info) { return info.param.name; });

// Files of a folder deleted with it, read from their first clusters on: a
// file whose entry names cluster N, a photo starting there, keeps it though a
// file written later starts two clusters before it and is guessed to run on
// over N (its true chain went around the older file); the later file keeps
// what lay before N, told as reaching another file's start (not as written
// over: that file is older). The older file comes back whole, as tsk_recover
// gives it. FAT12, FAT16, FAT32.
TEST_F(KxScanFatClaimsTest, AGuessedRunCutsNoFileWhoseEntryNamesTheCluster) {
    const std::string older = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    const std::string later = ScratchFolder::read(samples + "pic1/IMG-20191006-WA0002.jpg");
    for (const CardKind& kind : {fat12, fat16, fat32}) {
        SCOPED_TRACE(kind.name);
        format(kind);
        const size_t clusterBytes = Geometry(readImage(image)).clusterBytes;
        mtools("mmd", "::/OLD");
        take(noise(2 * clusterBytes, 3), "/OLD/PPPP.BIN", "2021-05-05 12:00:00");
        take(older, "/OLD/XXXX.JPG", "2021-05-05 12:00:00");
        mtools("mdel", "::/OLD/PPPP.BIN");
        placeNextAfter();
        take(later, "/OLD/YYYY.JPG", "2021-05-05 12:00:06");
        const uint32_t x = entryOf("XXXX    JPG").first;
        ASSERT_EQ(entryOf("YYYY    JPG").first + 2, x);
        mtools("mdeltree", "::/OLD");
        EXPECT_TRUE(tskContent(sleuthKit(), "XXX.JPG") == older);
        const std::string to = out(std::string("guess") + kind.name);
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        expectExactlyWritten(to,
                             {{"?LD/?XXX.JPG", older}, {"?LD/?YYY.partial.JPG", later.substr(0, 2 * clusterBytes)}});
        EXPECT_EQ(told.lines.count("kxscan: " + to + "/?LD/?YYY.partial.JPG (" + std::to_string(later.size()) +
                                   " bytes) was not saved whole: deleted, and read on from its first cluster, it "
                                   "reaches the first cluster of another deleted file, not written after it: another "
                                   "file's chain starts there; only what lay before it; kept as partial"),
                  1u)
            << joined(told.lines);
    }
}

// A live file written in the same second over a deleted file's middle: the
// deleted file is read around it and holds none of its bytes; what it holds
// is its own first clusters and the clusters after the live file's, as
// partial (its type proves no end). The live file is whole (FAT32).
TEST_F(KxScanFatClaimsTest, ALiveFileOfTheSameStampKeepsItsClusters) {
    format(fat32);
    const size_t clusterBytes = Geometry(readImage(image)).clusterBytes;
    const std::string deleted = noise(300 * clusterBytes, 11), live = noise(20 * clusterBytes, 12);
    mtools("mmd", "::/OLD");
    take(deleted, "/OLD/AAAA.BIN", "2021-05-05 12:00:00");
    const uint32_t start = entryOf("AAAA    BIN").first;
    mtools("mdel", "::/OLD/AAAA.BIN");
    placeNextAfter(start + 99);
    take(live, "/LIVE.BIN", "2021-05-05 12:00:00");
    ASSERT_EQ(entryOf("LIVE    BIN").first, start + 100);
    const std::string to = out("live");
    const ScanTold told = scanTelling(image, to);
    EXPECT_EQ(told.status, 3);
    // Read on past the live file's clusters for as many clusters as its size,
    // the last 20 of them blank.
    const std::string around = deleted.substr(0, 100 * clusterBytes) + deleted.substr(120 * clusterBytes) +
                               std::string(20 * clusterBytes, '\0');
    expectExactlyWritten(to, {{"LIVE.BIN", live}, {"OLD/?AAA.partial.BIN", around}});
}

// A deleted folder's file whose first sector is blank (a file with 4 KiB of
// zeros first) names data all the same: it comes back with every byte
// tsk_recover gives, as partial (its type proves no end), never dropped.
// FAT12, FAT16, FAT32.
TEST_F(KxScanFatClaimsTest, ADeletedFoldersFileWithABlankFirstSectorIsKept) {
    const std::string zerosFirst = std::string(4096, '\0') + noise(20000, 21);
    const std::string photo = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    for (const CardKind& kind : {fat12, fat16, fat32}) {
        SCOPED_TRACE(kind.name);
        format(kind);
        mtools("mmd", "::/GONE");
        take(zerosFirst, "/GONE/ZERO.BIN", "2021-05-05 12:00:00");
        take(photo, "/GONE/LOGO.JPG", "2021-05-05 12:00:02");
        mtools("mdeltree", "::/GONE");
        EXPECT_TRUE(tskContent(sleuthKit(), "ERO.BIN") == zerosFirst);
        const std::string to = out(std::string("blank") + kind.name);
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        expectExactlyWritten(to, {{"?ONE/?ERO.partial.BIN", zerosFirst}, {"?ONE/?OGO.JPG", photo}});
    }
}

// Free clusters beside a deleted folder of photos hold directory entries,
// written later, naming the photos' clusters (a folder's cluster copied over
// and over): entries found in free space are the weakest claim on the card,
// they cut no photo and name nothing of their own. Every photo comes back
// whole as tsk_recover gives it, nothing else is written, exit 0 (FAT16,
// FAT32).
TEST_F(KxScanFatClaimsTest, DirectoryLookingFreeSpaceCutsNoFileOfAFolder) {
    const char* const photos[] = {"pic1/IMG-20191006-WA0002.jpg", "pic1/debian_logo.jpg", "pic2/d-debian.jpg"};
    for (const CardKind& kind : {fat16, fat32}) {
        SCOPED_TRACE(kind.name);
        format(kind);
        mtools("mmd", "::/DCIM ::/DCIM/OLD");
        std::map<std::string, std::string> expected;
        std::vector<std::pair<uint32_t, uint32_t>> named;  // first cluster, size
        for (const char* photo : photos) {
            const std::string name = std::string(std::strrchr(photo, '/') + 1, 4);
            std::string upper = name;
            for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            const std::string bytes = ScratchFolder::read(samples + photo);
            take(bytes, "/DCIM/OLD/" + upper + ".JPG", "2021-05-05 12:00:00");
            const uint32_t first = entryOf((upper + "    JPG").c_str()).first;
            named.emplace_back(first, uint32_t(bytes.size()));
            expected["DCIM/?LD/?" + upper.substr(1) + ".JPG"] = bytes;
        }
        // 256 KiB of entries written years later, each naming a photo's first
        // cluster or one inside it.
        std::string entries;
        const uint32_t date = (2024 - 1980) << 9 | 3 << 5 | 3;
        for (uint32_t k = 0; k < 8192; ++k) {
            std::vector<uint8_t> entry(32, 0);
            char name[12];
            std::snprintf(name, sizeof name, "DOC%05uTXT", k % 100000);
            std::memcpy(entry.data(), name, 11);
            entry[11] = 0x20;
            put16(entry, 16, date);
            put16(entry, 24, date);
            const auto& [first, size] = named[k % named.size()];
            const uint32_t cluster = first + k % 7;
            put16(entry, 20, cluster >> 16);
            put16(entry, 26, cluster & 0xFFFF);
            put32(entry, 28, 20000);
            entries.append(entry.begin(), entry.end());
        }
        take(entries, "/ENTRIES.BIN", "2024-03-03 00:00:00");
        mtools("mdel", "::/ENTRIES.BIN");
        std::vector<uint8_t> card = readImage(image);
        const size_t entry = findEntry(card, "\xE5NTRIES BIN", 0x20);
        ASSERT_NE(entry, 0u);
        std::fill(card.begin() + std::ptrdiff_t(entry), card.begin() + std::ptrdiff_t(entry + 32), 0);
        writeImage(image, card);
        mtools("mdeltree", "::/DCIM/OLD");
        const std::map<std::string, std::string> tsk = sleuthKit();
        for (const auto& [path, bytes] : expected) EXPECT_TRUE(tskContent(tsk, path.substr(path.size() - 7)) == bytes);
        const std::string to = out(std::string("free") + kind.name);
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 0) << joined(told.lines);
        expectExactlyWritten(to, expected);
    }
}

// Photos X (two clusters of noise; one at one stamp) and A deleted, then
// photo B written first-fit from X's first cluster on over A's clusters, then
// B deleted. A's first cluster holds B's bytes, which start no file there: it
// is not A's evidence. Written later, B keeps every byte and comes back whole
// as tsk_recover -e gives it, its folder deleted or not; A and X keep nothing
// (B was written over them), told. At one stamp, B in an earlier slot from one
// cluster before A's first: nothing is cut, B is whole (its bytes alone prove
// a file of the tie), X and A keep the bytes tsk_recover gives them, partial.
struct LaterPhotoCase {
    const char* what;
    bool oneStamp;
    bool folderDeleted;
};
class KxScanFatLaterPhotoTest : public KxScanFatClaimsTest, public ::testing::WithParamInterface<CardKind> {};

TEST_P(KxScanFatLaterPhotoTest, ALaterPhotoIsNotCutByAnEarlierOnesFirstCluster) {
    const CardKind& kind = GetParam();
    const std::string a = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    const std::string b = ScratchFolder::read(samples + "pic1/IMG-20191006-WA0002.jpg");
    const LaterPhotoCase cases[] = {
        {"B six seconds later", false, false},
        {"B six seconds later, its folder deleted", false, true},
        {"one stamp, B in an earlier slot", true, false},
    };
    for (const LaterPhotoCase& c : cases) {
        SCOPED_TRACE(c.what);
        format(kind);
        const size_t clusterBytes = Geometry(readImage(image)).clusterBytes;
        const size_t xClusters = c.oneStamp ? 1 : 2;
        const std::string x = noise(xClusters * clusterBytes, 41);
        mtools("mmd", "::/DCIM");
        take("", "/DCIM/SLOT.BIN", "2021-05-05 10:00:00");
        take(x, "/DCIM/XXXX.BIN", "2021-05-05 10:00:00");
        take(a, "/DCIM/AAAA.JPG", "2021-05-05 10:00:00");
        const auto [xFirst, xSlot] = entryOf("XXXX    BIN");
        ASSERT_EQ(entryOf("AAAA    JPG").first, xFirst + xClusters);
        mtools("mdel", "::/DCIM/XXXX.BIN ::/DCIM/AAAA.JPG ::/DCIM/SLOT.BIN");
        placeNextAfter();
        take(b, "/DCIM/BBBB.JPG", c.oneStamp ? "2021-05-05 10:00:00" : "2021-05-05 10:00:06");
        const auto [bFirst, bSlot] = entryOf("BBBB    JPG");
        ASSERT_EQ(bFirst, xFirst) << "written from X's first cluster on";
        ASSERT_LT(bSlot, xSlot) << "an earlier slot";
        mtools("mdel", "::/DCIM/BBBB.JPG");
        if (c.folderDeleted) mtools("mdeltree", "::/DCIM");
        const std::map<std::string, std::string> tsk = sleuthKit();
        EXPECT_TRUE(tskContent(tsk, "BBB.JPG") == b) << "tsk_recover gives B whole";
        const std::string in = c.folderDeleted ? "?CIM/" : "DCIM/";
        std::map<std::string, std::string> expected{{in + "?BBB.JPG", b}};
        expected[partialPath(in + "?XXX.BIN")] = c.oneStamp ? tskContent(tsk, "XXX.BIN") : "";
        expected[partialPath(in + "?AAA.JPG")] = c.oneStamp ? tskContent(tsk, "AAA.JPG") : "";
        const std::string to = out(std::string("later") + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        expectExactlyWritten(to, expected);
        const std::string overwritten = " bytes) was not saved whole: deleted, and a deleted file or folder written "
                                        "after it (or at the same time) lies on its clusters: it was overwritten; "
                                        "only what lay before them; kept as partial";
        if (!c.oneStamp) {
            EXPECT_EQ(told.lines.count("kxscan: " + to + "/" + partialPath(in + "?AAA.JPG") + " (" +
                                       std::to_string(a.size()) + overwritten),
                      1u)
                << joined(told.lines);
        } else {
            EXPECT_EQ(told.lines.count(wholeOverlapLine(to, in + "?BBB.JPG", b.size(), in + "?XXX.BIN", bFirst)), 1u)
                << joined(told.lines);
            for (const std::string& line : told.lines)
                EXPECT_EQ(line.find("overwritten"), std::string::npos) << "nothing cut: " << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, KxScanFatLaterPhotoTest, ::testing::Values(fat12, fat16, fat32),
                         [](const ::testing::TestParamInfo<CardKind>& info) { return info.param.name; });

// Photos of one size written one over the other from one first cluster, each
// deleted (each into an earlier slot). At one stamp none is cut, and every
// one's bytes make a whole photo: they prove a whole file, not whose, so none
// is named whole; each keeps the bytes tsk_recover -e gives it, partial, told
// as overlapping. Each written two seconds after the one before, the last
// holds the cluster: it is whole, the others keep nothing, told as written
// over. FAT12, FAT16, FAT32.
TEST_F(KxScanFatClaimsTest, PhotosOfOneSizeAtOneStampAreNoneOfThemWhole) {
    struct Case {
        const char* what;
        CardKind card;
        size_t photos;
        bool laterStamps;
    };
    const Case cases[] = {
        {"FAT12, two at one stamp", fat12, 2, false},
        {"FAT16, three at one stamp", fat16, 3, false},
        {"FAT32, four at one stamp", fat32, 4, false},
        {"FAT16, three, each two seconds later", fat16, 3, true},
    };
    const std::string photo = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        format(c.card);
        mtools("mmd", "::/DCIM");
        for (size_t i = 0; i < c.photos; ++i) take("", "/DCIM/SLOT" + std::to_string(i) + ".BIN", "2021-05-05 12:00:00");
        std::vector<std::string> variants, paths;
        uint32_t first = 0;
        for (size_t i = 0; i < c.photos; ++i) {
            // One size, other bytes: the pixel density differs.
            std::string variant = photo;
            variant[15] = char(0x10 + i);
            variants.push_back(variant);
            const std::string name(4, char('A' + i));
            if (i != 0) mtools("mdel", "::/DCIM/SLOT" + std::to_string(c.photos - i) + ".BIN");
            placeNextAfter();
            const std::string when = "2021-05-05 12:00:0" + std::to_string(c.laterStamps ? 2 * i : 0);
            take(variant, "/DCIM/" + name + ".JPG", when.c_str());
            const uint32_t cluster = entryOf((name + "    JPG").c_str()).first;
            if (i == 0) first = cluster;
            ASSERT_EQ(cluster, first);
            mtools("mdel", "::/DCIM/" + name + ".JPG");
            paths.push_back("DCIM/?" + name.substr(1) + ".JPG");
        }
        const std::map<std::string, std::string> tsk = sleuthKit();
        std::map<std::string, std::string> expected{{"DCIM/SLOT0.BIN", ""}};
        for (size_t i = 0; i < c.photos; ++i) {
            const bool last = i + 1 == c.photos;
            EXPECT_TRUE(tskContent(tsk, std::string(3, char('A' + i)) + ".JPG") == variants.back())
                << "tsk_recover gives each the last one's bytes";
            if (c.laterStamps && last)
                expected[paths[i]] = variants.back();
            else
                expected[partialPath(paths[i])] = c.laterStamps ? "" : variants.back();
        }
        const std::string to = out("size" + std::to_string(&c - cases));
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        expectExactlyWritten(to, expected);
        for (const std::string& line : told.lines)
            EXPECT_EQ(line.find("was saved whole"), std::string::npos) << "none told whole at a tie: " << line;
        if (!c.laterStamps)
            for (size_t i = 0; i < c.photos; ++i) {
                size_t named = 0;
                for (size_t j = 0; j < c.photos; ++j)
                    if (j != i)
                        named += told.lines.count(overlapLine(to, partialPath(paths[i]), photo.size(), paths[j], first));
                EXPECT_EQ(named, 1u) << paths[i] << "\n" << joined(told.lines);
            }
    }
}

// After a quick format (mkfs.vfat over the card) and two new photos, the old
// folder is found in free space: its files whose first sector is blank (an
// image with 32 KiB of zeros first, one with 1 KiB, a data file with 4 KiB)
// name data all the same and come back with the bytes tsk_recover -e gives,
// as partial (their type proves no end), beside the old photo, whole.
// FAT12, FAT16, FAT32.
TEST_F(KxScanFatClaimsTest, AfterAQuickFormatFilesWithABlankFirstSectorComeBack) {
    const std::string photo = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    const std::map<std::string, std::string> old{
        {"ISO.BIN", std::string(32768, '\0') + noise(20000, 51)},
        {"EXT.BIN", std::string(1024, '\0') + noise(30000, 52)},
        {"DAT.BIN", std::string(4096, '\0') + noise(10000, 53)},
    };
    for (const CardKind& kind : {fat12, fat16, fat32}) {
        SCOPED_TRACE(kind.name);
        format(kind);
        // The old folder lies past where the new photos go.
        take(noise(400 * 1024, 50), "/SPACER.BIN", "2021-05-05 12:00:00");
        mtools("mmd", "::/DCIM ::/DCIM/OLD");
        take(photo, "/DCIM/OLD/LOGO.JPG", "2021-05-05 12:00:00");
        for (const auto& [name, bytes] : old) take(bytes, "/DCIM/OLD/" + name, "2021-05-05 12:00:02");
        shell("mkfs.vfat -F " + std::to_string(kind.bits) + " " + kind.options + " '" + image + "' >/dev/null");
        mtools("mmd", "::/DCIM");
        take(ScratchFolder::read(samples + "pic1/IMG-20191006-WA0002.jpg"), "/DCIM/NEW1.JPG", "2022-01-01 08:00:00");
        take(photo, "/DCIM/NEW2.JPG", "2022-01-01 08:00:02");
        const std::map<std::string, std::string> tsk = sleuthKit();
        const std::string to = out(std::string("format") + kind.name);
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 3);
        const std::map<std::string, std::string> written = writtenFiles(to);
        // Each old file once, wherever the old folder is placed.
        const auto found = [&](const std::string& tail) {
            std::vector<std::string> paths;
            for (const auto& [path, bytes] : written)
                if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
                    path[path.size() - tail.size() - 1] == '/')
                    paths.push_back(path);
            EXPECT_EQ(paths.size(), 1u) << tail;
            return paths.empty() ? std::string() : written.at(paths.front());
        };
        for (const auto& [name, bytes] : old) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(tskContent(tsk, name.substr(1)) == bytes) << "tsk_recover gives it whole";
            EXPECT_TRUE(found(partialPath(name)) == bytes);
        }
        EXPECT_TRUE(found("LOGO.JPG") == photo);
    }
}

// A live empty file (an entry of no size naming no cluster) is still a file:
// written with no bytes, whole, nothing told, as fls lists it (tsk_recover
// writes no empty file).
TEST_F(KxScanFatClaimsTest, ALiveEmptyFileIsWritten) {
    const std::string photo = ScratchFolder::read(samples + "pic1/debian_logo.jpg");
    for (const CardKind& kind : {fat12, fat32}) {
        SCOPED_TRACE(kind.name);
        format(kind);
        mtools("mmd", "::/DCIM");
        take("", "/DCIM/.nomedia", "2021-05-05 12:00:00");
        take(photo, "/DCIM/LOGO.JPG", "2021-05-05 12:00:00");
        EXPECT_EQ(flsFiles(image), (std::set<std::string>{"DCIM/.nomedia", "DCIM/LOGO.JPG"}));
        const std::string to = out(std::string("empty") + kind.name);
        const ScanTold told = scanTelling(image, to);
        EXPECT_EQ(told.status, 0) << joined(told.lines);
        EXPECT_TRUE(told.lines.empty()) << joined(told.lines);
        expectExactlyWritten(to, {{"DCIM/.nomedia", ""}, {"DCIM/LOGO.JPG", photo}});
    }
}

}  // namespace
