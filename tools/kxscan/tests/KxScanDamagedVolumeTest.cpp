// kxscan --fs over FAT volumes made in the set-up with mkfs.vfat, mtools and
// sfdisk and then altered the way real cards and PCs leave them (a Windows
// root of deleted folders, accented short names, a wiped partition table, a
// floppy without boot sector, impossible geometry, empty and fragmented
// files). The Sleuth Kit (fls, icat) says what each volume holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageSource.h"
#include "Options.h"
#include "OutputNames.h"
#include "FatCardEditing.h"
#include "ScanInProcess.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/FatLongNames.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SleuthKitManifest.h"

namespace {

namespace fs = std::filesystem;
using Manifest = std::map<std::string, TestSupport::ListedFile>;

using namespace FatCardEditing;

std::string missingVolumeTools() { return missingTools({"fls", "icat", "istat", "mkfs.vfat", "mcopy", "sfdisk"}); }

// Byte offset of the FAT12/FAT16 root of the volume at byte `volume`.
size_t rootOffset(const std::vector<uint8_t>& b, size_t volume) {
    return volume + (le16(b, volume + 14) + b[volume + 16] * le16(b, volume + 22)) * 512;
}

// Every regular file under `out`: path relative to it -> content.
// Every file of the manifest (those fls names by a long or ASCII name) comes
// back under its path with icat's content.
// A deleted one read without a chain whose type proves nothing of its end
// may be under its partial name.
void expectEveryListedFile(const Manifest& manifest, const std::map<std::string, std::string>& files) {
    for (const auto& [path, listed] : manifest) {
        if (path.find('^') != std::string::npos) continue;  // fls's stand-in for an OEM character
        SCOPED_TRACE(path);
        auto it = files.find(path);
        if (it == files.end() && listed.deleted) it = files.find(partialPath(path));
        ASSERT_NE(it, files.end()) << "not written";
        EXPECT_TRUE(it->second == listed.content) << "content differs from icat's";
    }
}

class KxScanDamagedVolumeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingVolumeTools();
        if (!missing.empty()) GTEST_SKIP() << "missing: " << missing;
        ASSERT_FALSE(folder.path().empty());
        image = folder / "card.img";
        folder.write("a.bin", noise(5000, 1));
        folder.write("b.bin", noise(1500, 2));
        folder.write("c.bin", noise(9000, 3));
    }
    std::string at(const std::string& name) const { return "'" + (folder / name) + "'"; }
    std::string in(uint64_t offset = 0) const {
        return "-i '" + image + (offset ? "@@" + std::to_string(offset * 512) : "") + "' ";
    }

    ScratchFolder folder;
    std::string image;
};

// Windows writes 1024 as the size of a folder's entry; every deleted file of
// such a root comes back under its deleted folder.
TEST_F(KxScanDamagedVolumeTest, WindowsRootOfDeletedFoldersWithSizes) {
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 -s 2 -R 8 -h 63 -n CARD '" + image + "' >/dev/null");
    shell("mmd " + in() + "'::/Holiday Photos' '::/Work Files' '::/Work Files/Old Stuff'");
    shell("mcopy " + in() + at("a.bin") + " '::/Holiday Photos/Beach day one.jpg'");
    shell("mcopy " + in() + at("b.bin") + " '::/Holiday Photos/Sunset Evening.jpg'");
    shell("mcopy " + in() + at("c.bin") + " '::/Work Files/Quarterly Report.doc'");
    shell("mcopy " + in() + at("a.bin") + " '::/Work Files/Old Stuff/Archived Notes.txt'");
    shell("mcopy " + in() + at("b.bin") + " '::/Root File One.txt'");
    shell("mdeltree " + in() + "'::/Holiday Photos' '::/Work Files' && mdel " + in() + "'::/Root File One.txt'");
    std::vector<uint8_t> bytes = readImage(image);
    const size_t root = rootOffset(bytes, 0);
    int patched = 0;
    for (size_t e = root; e < root + 512 * 32; e += 32)
        if (bytes[e] == 0xE5 && bytes[e + 11] == 0x10) {
            bytes[e + 28] = 0x00, bytes[e + 29] = 0x04;  // 1024
            ++patched;
        }
    ASSERT_EQ(patched, 2);
    writeImage(image, bytes);

    const Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    ASSERT_EQ(manifest.size(), 5u);
    const std::string out = folder / "out";
    // Deleted bytes of no known type: kept as partial, told.
    EXPECT_EQ(scanInProcess(image, out), 3);
    expectEveryListedFile(manifest, writtenFiles(out));
}

// Short names holding bytes of the OEM code page keep their folder: every
// file comes back, and a name stored only in short form reads through code
// page 437.
TEST_F(KxScanDamagedVolumeTest, ShortNamesWithOemCharacters) {
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 '" + image + "' >/dev/null");
    shell("mmd " + in() + "::/Fotos");
    for (const char* name : {"Ñandú.txt", "Größe.txt", "Élève.txt", "Żółw.txt", "ÄRGER.TXT", "plain.txt", "README.TXT"})
        shell("mcopy " + in() + at("b.bin") + " '::/Fotos/" + name + "'");
    const Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    ASSERT_EQ(manifest.size(), 7u);
    const std::string out = folder / "out";
    EXPECT_EQ(scanInProcess(image, out), 0);
    const auto files = writtenFiles(out);
    expectEveryListedFile(manifest, files);
    ASSERT_TRUE(files.count("Fotos/ÄRGER.TXT"));
    EXPECT_EQ(files.at("Fotos/ÄRGER.TXT"), noise(1500, 2));
}

// Entries of a folder that name nothing (a file's entry with the label bit,
// one with the label and directory bits) cost only their own files: the others of their
// sector are written, and the summary and stderr tell how many entries of
// which folder were passed over.
TEST_F(KxScanDamagedVolumeTest, DamagedEntriesArePassedOverAndTold) {
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 -s 1 -n CARD '" + image + "' >/dev/null");
    shell("mmd " + in() + "::/Fotos");
    for (const char* name : {"Beach day one.jpg", "Beach day two.jpg", "Sunset.jpg", "Harbour at night.jpg"})
        shell("mcopy " + in() + at("b.bin") + " '::/Fotos/" + name + "'");
    shell("mcopy " + in() + at("a.bin") + " '::/Root File One.txt'");
    std::vector<uint8_t> bytes = readImage(image);
    for (const auto& [shortName, bit] : {std::pair{"BEACHD~1JPG", 0x08}, std::pair{"SUNSET  JPG", 0x18}}) {
        auto entry = std::search(bytes.begin(), bytes.end(), shortName, shortName + 11);
        ASSERT_NE(entry, bytes.end()) << shortName;
        entry[11] = uint8_t(entry[11] | bit);
    }
    writeImage(image, bytes);
    Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    // The Sleuth Kit lists what has the label bit as a label.
    std::erase_if(manifest, [](const auto& listed) {
        return listed.first.find("(Volume Label Entry)") != std::string::npos || listed.first == "Fotos/Sunset.jpg";
    });
    ASSERT_EQ(manifest.size(), 3u);

    const std::string out = folder / "out";
    std::string json;
    testing::internal::CaptureStderr();
    EXPECT_EQ(scanInProcess(image, out, {}, &json), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    expectEveryListedFile(manifest, writtenFiles(out));
    EXPECT_NE(json.find("\"entries_passed_over\":2,"), std::string::npos) << json;
    EXPECT_NE(errors.find("kxscan: 2 entries of folder '/Fotos/' name no file or folder"), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("folder '/'"), std::string::npos) << errors;
}

// A card whose partition table was wiped: the volume on the erase boundary
// where card formatters place it is found in the default modes.
TEST_F(KxScanDamagedVolumeTest, PartitionOnCardBoundaryWithoutPartitionTable) {
    for (const uint64_t start : {8192u, 32768u}) {
        SCOPED_TRACE(start);
        const uint64_t sectors = 90000;
        shell("rm -f '" + image + "' && truncate -s " + std::to_string((start + sectors) * 512) + " '" + image + "'");
        shell("printf 'label: dos\\nstart=" + std::to_string(start) + ", type=c\\n' | sfdisk -q '" + image + "'");
        shell("mkfs.vfat --offset=" + std::to_string(start) + " -F 32 -s 1 '" + image + "' " +
           std::to_string(sectors / 2) + " >/dev/null");
        shell("mmd " + in(start) + "::/DCIM ::/DCIM/100CANON");
        shell("mcopy " + in(start) + at("a.bin") + " ::/DCIM/100CANON/IMG_0001.JPG");
        shell("mcopy " + in(start) + at("c.bin") + " '::/DCIM/100CANON/Video clip.mov'");
        const Manifest manifest = TestSupport::sleuthKitManifest(image, start);
        ASSERT_EQ(manifest.size(), 2u);
        shell("dd if=/dev/zero of='" + image + "' bs=512 count=1 conv=notrunc status=none");
        const std::string out = folder / ("out" + std::to_string(start));
        EXPECT_EQ(scanInProcess(image, out), 0);
        expectEveryListedFile(manifest, writtenFiles(out));
    }
}

// A 1.44 MB floppy (media byte 0xF0) whose boot sector is zeroed is rebuilt
// from its FAT and directories.
TEST_F(KxScanDamagedVolumeTest, FloppyWithoutBootSector) {
    shell("truncate -s 1440K '" + image + "' && mkfs.vfat -F 12 '" + image + "' >/dev/null");
    shell("mmd " + in() + "::/LETTERS");
    shell("mcopy " + in() + at("a.bin") + " ::/LETTERS/MOTHER.TXT");
    shell("mcopy " + in() + at("c.bin") + " '::/LETTERS/Bank statement.txt'");
    shell("mcopy " + in() + at("b.bin") + " ::/AUTOEXEC.BAT");
    ASSERT_EQ(readImage(image)[512], 0xF0);
    const Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    ASSERT_EQ(manifest.size(), 3u);
    shell("dd if=/dev/zero of='" + image + "' bs=512 count=1 conv=notrunc status=none");
    const std::string out = folder / "out";
    EXPECT_EQ(scanInProcess(image, out, {"--layout-mode", "2"}), 0);
    expectEveryListedFile(manifest, writtenFiles(out));
}

// A boot sector with 65535 root entries describes no volume: no mode writes
// a file that is not on the medium, nor a second copy of one.
TEST_F(KxScanDamagedVolumeTest, ImpossibleRootEntryCount) {
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 '" + image + "' >/dev/null");
    shell("mmd " + in() + "::/DOCS");
    shell("mcopy " + in() + at("a.bin") + " ::/FILE1.BIN");
    shell("mcopy " + in() + at("c.bin") + " ::/DOCS/FILE2.BIN");
    const Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    ASSERT_EQ(manifest.size(), 2u);
    std::vector<uint8_t> bytes = readImage(image);
    bytes[17] = bytes[18] = 0xFF;
    writeImage(image, bytes);
    for (const char* mode : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("layout mode ") + mode);
        const std::string out = folder / (std::string("out") + mode);
        EXPECT_EQ(scanInProcess(image, out, {"--layout-mode", mode}), 0);
        for (const auto& [path, content] : writtenFiles(out)) {
            SCOPED_TRACE(path);
            auto listed = manifest.find(path);
            ASSERT_NE(listed, manifest.end()) << "not a file of the volume";
            EXPECT_TRUE(content == listed->second.content);
        }
    }
}

// A file of size 0 whose entry still names a cluster is written, empty.
TEST_F(KxScanDamagedVolumeTest, EmptyFileWithCluster) {
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 '" + image + "' >/dev/null");
    shell("mcopy " + in() + at("a.bin") + " ::/EMPTY.TXT");
    shell("mcopy " + in() + at("b.bin") + " ::/FULL.TXT");
    std::vector<uint8_t> bytes = readImage(image);
    const size_t root = rootOffset(bytes, 0);
    size_t entry = root;
    while (entry < root + 16384 && std::memcmp(&bytes[entry], "EMPTY   TXT", 11) != 0) entry += 32;
    ASSERT_LT(entry, root + 16384);
    ASSERT_NE(le16(bytes, entry + 26), 0u);
    std::fill(&bytes[entry + 28], &bytes[entry + 32], 0);
    writeImage(image, bytes);
    const std::string out = folder / "out";
    EXPECT_EQ(scanInProcess(image, out), 0);
    const auto files = writtenFiles(out);
    ASSERT_TRUE(files.count("EMPTY.TXT"));
    EXPECT_TRUE(files.at("EMPTY.TXT").empty());
    EXPECT_EQ(files.count("FULL.TXT"), 1u);
}

// Long names are legal on a card at up to 255 characters, more bytes in UTF-8
// than a folder here takes: 100 CJK characters (304 bytes with ".jpg", the
// card's first file, so the first find), 255 ASCII characters (twice, equal
// in their first 250) and a folder of 100 CJK characters. All are saved under
// shortened names, a stem cut at a character boundary with its extension kept
// and "~1" for the second of two equal ones, and the scan ends normally.
TEST_F(KxScanDamagedVolumeTest, LongNamesAreShortenedAndSaved) {
    std::u16string wide;
    std::string cjk;  // the same in UTF-8
    for (int i = 0; i < 100; ++i) {
        wide += i % 2 ? u'\u5199' : u'\u771F';
        cjk += i % 2 ? "\xE5\x86\x99" : "\xE7\x9C\x9F";
    }
    shell("truncate -s 16M '" + image + "' && mkfs.vfat -F 16 '" + image + "' >/dev/null");
    shell("mcopy " + in() + at("a.bin") + " ::/FILE1.JPG");
    shell("mcopy " + in() + at("b.bin") + " ::/FILE2.TXT");
    shell("mcopy " + in() + at("c.bin") + " ::/FILE3.TXT");
    shell("mmd " + in() + "::/FOLDER && mcopy " + in() + at("b.bin") + " ::/FOLDER/IMG_0001.JPG");
    ASSERT_TRUE(TestSupport::giveLongNames(image, {{"FILE1   JPG", wide + u".jpg"},
                          {"FILE2   TXT", std::u16string(251, u'a') + u".txt"},
                          {"FILE3   TXT", std::u16string(250, u'a') + u"b.txt"},
                          {"FOLDER     ", wide}}));
    // The Sleuth Kit reads the long names (it shows only their first 247 bytes
    // or so, which leaves the CJK file's whole).
    const std::string listed = TestSupport::runCommand("fls -r -p '" + image + "'").out;
    ASSERT_NE(listed.find("\t" + cjk + ".jpg\n"), std::string::npos) << listed;
    ASSERT_NE(listed.find("\t" + cjk.substr(0, 240)), listed.rfind("\t" + cjk.substr(0, 240))) << "the folder";

    const std::string out = folder / "out";
    fs::create_directories(out);
    const size_t nameMax = size_t(::pathconf(out.c_str(), _PC_NAME_MAX));
    const size_t limit = nameMax - KxScan::kAddedNameBytes;  // what a file's name may take
    EXPECT_EQ(scanInProcess(image, out), 0);
    const std::map<std::string, std::string> expected = {
        {cjk.substr(0, (limit - 4) / 3 * 3) + ".jpg", noise(5000, 1)},
        {std::string(limit - 4, 'a') + ".txt", noise(1500, 2)},
        {std::string(limit - 6, 'a') + "~1.txt", noise(9000, 3)},
        {cjk.substr(0, (nameMax - 6) / 3 * 3) + "/IMG_0001.JPG", noise(1500, 2)},
    };
    expectExactlyWritten(out, expected);
}

// A deleted file written around a live one: its data passes over the live
// file's clusters, as icat -r reads it. Nothing in bytes of no known type
// proves that guess: it is kept as partial, every byte, and told (exit 3).
TEST_F(KxScanDamagedVolumeTest, DeletedFragmentedFileSkipsClustersInUse) {
    shell("truncate -s 1440K '" + image + "' && mkfs.vfat -F 12 '" + image + "' >/dev/null");
    folder.write("big.bin", noise(8000, 4));
    shell("mcopy " + in() + at("b.bin") + " ::/GAP.BIN && mcopy " + in() + at("a.bin") + " ::/AFTER.BIN");
    shell("mdel " + in() + "::/GAP.BIN");
    shell("mcopy " + in() + at("big.bin") + " '::/Fragmented file.bin'");
    shell("mdel " + in() + "'::/Fragmented file.bin'");
    const Manifest manifest = TestSupport::sleuthKitManifest(image, 0);
    ASSERT_TRUE(manifest.count("Fragmented file.bin"));
    ASSERT_FALSE(manifest.at("Fragmented file.bin").contiguous);
    ASSERT_TRUE(manifest.at("Fragmented file.bin").content == noise(8000, 4));
    const std::string out = folder / "out";
    EXPECT_EQ(scanInProcess(image, out), 3);
    const auto files = writtenFiles(out);
    ASSERT_TRUE(files.count("Fragmented file.partial.bin"));
    EXPECT_TRUE(files.at("Fragmented file.partial.bin") == noise(8000, 4));
    EXPECT_TRUE(files.at("AFTER.BIN") == noise(5000, 1));
}

}  // namespace

namespace {

// A volume whose boot sector cannot be read (the card's first sector, both
// FAT32 boot sectors, a partition's start) is found by its FAT and folders:
// every file comes back whole under its path, and the lost boot sector is
// told; a lost partition table is no lost boot sector. The search of every
// sector finds each volume once, with its own grid, also when its first FAT
// sector cannot be read, and tells nothing on an intact card. Where no volume
// can be found, that is told, exit 3.
TEST_F(KxScanDamagedVolumeTest, VolumeWhoseBootSectorCannotBeReadIsFoundByItsOtherStructures) {
    struct Card {
        const char* name;
        const char* make;  // shell commands over $I, the image, and $S, the files' folder
        uint64_t volume;   // first sector of the volume
        bool folders;      // photos in DCIM/100CAM, else all files in the root
    };
    const Card cards[] = {
        {"FAT12", "truncate -s 4M $I && mkfs.vfat -F 12 $I", 0, true},
        // A FAT sized past the format's cluster count: its free tail reads as zeros.
        {"FAT12, 8 KiB clusters", "truncate -s 16M $I && mkfs.vfat -F 12 $I", 0, true},
        // ... and a root of 1024 entries, a cluster of 32 KiB.
        {"FAT12, 32 KiB clusters", "truncate -s 64M $I && mkfs.vfat -F 12 $I", 0, true},
        {"FAT16", "truncate -s 32M $I && mkfs.vfat -F 16 $I", 0, false},
        {"FAT32", "truncate -s 40M $I && mkfs.vfat -F 32 -s 1 $I", 0, true},
        {"FAT16 in a partition", "truncate -s 64M $I && printf 'label: dos\\nstart=8192, type=6\\n' | sfdisk -q $I && "
                                 "mkfs.vfat --offset=8192 -F 16 $I 61440",
         8192, false},
    };
    struct Run {
        const char* name;
        std::vector<std::string> options;  // sectors from the volume's start: {"bad", first, end}
        bool bootSectorTold;
    };
    for (const Card& card : cards) {
        SCOPED_TRACE(card.name);
        const std::string mtools = in(card.volume);
        const std::string photos = card.folders ? "DCIM/100CAM/" : "";
        shell("export I='" + image + "'; rm -f \"$I\"; (" + card.make + ") >/dev/null" +
              (card.folders ? " && mmd " + mtools + "::/DCIM ::/DCIM/100CAM" : "") + " && mcopy " + mtools +
              at("a.bin") + " " + at("b.bin") + " ::/" + photos);
        // Files of many sizes in the root, which names no cluster of its own.
        std::map<std::string, std::string> expected = {{photos + "a.bin", noise(5000, 1)},
                                                       {photos + "b.bin", noise(1500, 2)}};
        for (uint32_t i = 1; i <= 11; ++i) {
            const std::string name = "r" + std::to_string(i) + ".bin";
            expected[name] = noise(i * 3000 + 100, 100 + i);
            folder.write(name, expected[name]);
            shell("mcopy " + mtools + at(name) + " ::/");
        }
        const std::vector<uint8_t> bytes = readImage(image);
        const size_t reserved = le16(bytes, card.volume * 512 + 14);
        const bool fat32 = le16(bytes, card.volume * 512 + 22) == 0;
        const auto range = [&](uint64_t first, uint64_t end) {
            return std::to_string(card.volume + first) + "-" + std::to_string(card.volume + end);
        };
        std::vector<Run> runs = {
            {"boot sector unreadable", {"--bad", range(0, 1)}, true},
            {"searched, intact", {"--layout-mode", "2"}, false},
            {"searched, first FAT sector unreadable", {"--layout-mode", "2", "--bad", range(reserved, reserved + 1)},
             false},
        };
        if (fat32) runs[0].options = {"--bad", range(0, 1), "--bad", range(6, 7)};
        // A card's partition table unreadable: its partition is found at the
        // usual start, and nothing is lost.
        if (card.volume != 0) runs.push_back({"partition table unreadable", {"--bad", "0-1"}, false});
        for (const Run& run : runs) {
            SCOPED_TRACE(run.name);
            const std::string out = folder / ("out-" + std::to_string(&run - runs.data()) + card.name);
            ScanTold told = scanTelling(image, out, run.options);
            // Every file back; unreadable sectors themselves are told lost.
            const bool bad = std::find(run.options.begin(), run.options.end(), "--bad") != run.options.end();
            EXPECT_EQ(told.status, bad ? 3 : 0);
            expectExactlyWritten(out, expected);
            // A copy whose first sector could not be read gives way to the next, told.
            EXPECT_EQ(takeFATCopyLines(told.lines),
                      run.name == std::string("searched, first FAT sector unreadable") ? std::vector<int>{2}
                                                                                        : std::vector<int>{});
            std::set<std::string> lines;
            if (run.bootSectorTold)
                lines.insert("kxscan: the boot sector at sector " + std::to_string(card.volume) +
                             " was not read; the medium was searched and 1 volume was rebuilt from its FAT and "
                             "folders");
            EXPECT_EQ(told.lines, lines);
        }
    }
    // Nothing but the boot sector's region is readable up to the data: no
    // volume is found, and that is told.
    shell("truncate -s 0 '" + image + "' && truncate -s 32M '" + image + "' && mkfs.vfat -F 16 '" + image +
          "' >/dev/null && mcopy " + in() + at("c.bin") + " ::/");
    const ScanTold told = scanTelling(image, folder / "out-lost", {"--bad", "0-600"});
    EXPECT_EQ(told.status, 3);
    EXPECT_EQ(told.lines, std::set<std::string>({"kxscan: the boot sector at sector 0 was not read, and no volume "
                                                 "was found by its FAT or folders; the files of that volume are "
                                                 "missing"}));
}

// Real photos on cards whose boot sector (or first eight sectors) cannot be
// read, laid out as mkfs.vfat lays out FAT12 and FAT16 with 64 KiB clusters
// (512- and 4096-byte sectors, copies sized past their entries, roots of
// 2,048 entries) and with 2 KiB clusters: the search finds the volume, every
// photo comes back whole with the bytes tsk_recover gives the intact card, and
// what was searched is told. A card that also stops answering at sector 3000
// is searched up to there in every layout mode, each saving the same photos,
// each whole, and the search is told where it ran.
TEST_F(KxScanDamagedVolumeTest, LostBootSectorsOfEveryClusterSizeAreFoundBySearch) {
    const std::string samples = "/usr/share/forensics-samples/original-files/";
    if (ScratchFolder::read(samples + "pic1/IMG_1054.JPG").empty()) GTEST_SKIP() << "needs forensics-samples-files";
    if (!TestSupport::hasTool("tsk_recover")) GTEST_SKIP() << "no tsk_recover";
    const std::string photos = "'" + samples + "pic1/'*.jpg '" + samples + "pic1/'*.JPG";
    const struct Card {
        const char* name;
        const char* make;  // over $I, the image
        const char* bad;
    } cards[] = {
        {"FAT12, 64 KiB clusters", "truncate -s 64M $I && mkfs.vfat -F 12 -s 128 $I", "0-1"},
        {"FAT12, 64 KiB clusters of 4096-byte sectors", "truncate -s 64M $I && mkfs.vfat -F 12 -S 4096 -s 16 $I",
         "0-8"},
        {"FAT16, 64 KiB clusters", "truncate -s 260M $I && mkfs.vfat -F 16 -s 128 $I", "0-1"},
        {"FAT16, 2 KiB clusters, the first eight sectors", "truncate -s 32M $I && mkfs.vfat -F 16 -s 4 $I", "0-8"},
        {"FAT12, 2 KiB clusters, the first eight sectors", "truncate -s 7M $I && mkfs.vfat -F 12 -s 4 $I", "0-8"},
    };
    const std::string searched =
        "kxscan: the boot sector at sector 0 was not read; the medium was searched and 1 volume was rebuilt from "
        "its FAT and folders";
    for (const Card& card : cards) {
        SCOPED_TRACE(card.name);
        shell("export I='" + image + "'; rm -f \"$I\"; (" + card.make + ") >/dev/null && mmd " + in() +
              "::/DCIM && mcopy " + in() + photos + " ::/DCIM/");
        const std::string tsk = folder / (std::string("tsk-") + std::to_string(&card - cards));
        shell("tsk_recover -e '" + image + "' '" + tsk + "' >/dev/null");
        const std::map<std::string, std::string> expected = writtenFiles(tsk);
        ASSERT_EQ(expected.size(), 5u);
        const std::string out = folder / (std::string("out-") + std::to_string(&card - cards));
        const ScanTold told = scanTelling(image, out, {"--bad", card.bad});
        EXPECT_EQ(told.status, 3);
        expectExactlyWritten(out, expected);
        EXPECT_EQ(told.lines, std::set<std::string>({searched}));
    }

    // Stopping at sector 3000: the photos wholly before it, the same in every mode.
    shell("export I='" + image + "'; rm -f \"$I\"; truncate -s 32M \"$I\" && mkfs.vfat -F 16 -s 4 \"$I\" >/dev/null && "
          "mmd " + in() + "::/DCIM && mcopy " + in() + photos + " ::/DCIM/");
    const std::string tsk = folder / "tsk-stopping";
    shell("tsk_recover -e '" + image + "' '" + tsk + "' >/dev/null");
    const std::map<std::string, std::string> originals = writtenFiles(tsk);
    std::set<std::string> saved;
    for (const char* mode : {"0", "1", "2"}) {
        SCOPED_TRACE(std::string("layout mode ") + mode);
        const std::string out = folder / (std::string("stopping-") + mode);
        const ScanTold told =
            scanTelling(image, out, {"--bad", "0-1", "--not-ready-from", "3000", "--layout-mode", mode});
        EXPECT_EQ(told.status, 2);
        const std::map<std::string, std::string> written = writtenFiles(out);
        std::set<std::string> whole;
        for (const auto& [path, content] : written) {
            if (path.find(".partial") != std::string::npos) continue;
            ASSERT_TRUE(originals.count(path)) << path;
            EXPECT_TRUE(content == originals.at(path)) << path;
            whole.insert(path);
        }
        EXPECT_FALSE(whole.empty());
        if (saved.empty()) saved = whole;
        EXPECT_EQ(whole, saved);
        if (std::string(mode) != "2") { EXPECT_EQ(told.lines.count(searched), 1u); }
    }
}

}  // namespace
