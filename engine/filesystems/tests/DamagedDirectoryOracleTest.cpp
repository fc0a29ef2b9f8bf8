// FAT12, FAT16 and FAT32 volumes made with mkfs.vfat and mtools whose
// directories are then damaged byte by byte (long-name parts padded with zeros
// or holding a NUL, one entry's label or attribute bits, random bytes over an
// entry, sectors unreadable or overwritten) or renamed as non-conforming
// writers name files, rebuilt by the layout and volume analyses and compared
// with The Sleuth Kit's listing (fls) of the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "FsTestSupport.h"
#include "RebuildSupport.h"
#include "filesystems/DirectoryEntry.h"
#include "testsupport/ScratchFolder.h"

using namespace FileSystems;

namespace {

constexpr uint32_t nameUnits[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

std::string shell(const std::string& command) {
    std::string output;
    const int status = FsTest::runCommand("PATH=$PATH:/usr/sbin:/sbin; " + command + " 2>&1", output);
    if (status != 0) ADD_FAILURE() << command << " failed (" << status << "): " << output;
    return output;
}

std::string missingTools() {
    std::string missing;
    for (const char* tool : {"mkfs.vfat", "mmd", "mcopy", "fls"})
        if (!FsTest::haveTool(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
}

std::string pictureName(int number) {
    return "Pic " + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".jpg";
}

// The files copied in: "Pic 01.jpg" to "Pic 64.jpg" in `folder`/pictures, each
// with content of its own.
void writePictures(const ScratchFolder& folder) {
    for (int i = 1; i <= 64; ++i) folder.write("pictures/" + pictureName(i), "picture " + std::to_string(i) + "\n");
}

// A new FAT16 volume of one-sector clusters and no label holding the first
// `count` pictures (one long-name part each, padded with 0xFFFF), in the root
// or in the folder DCIM.
std::vector<uint8_t> makeVolume(const ScratchFolder& folder, int count, bool inFolder) {
    static int made = 0;
    const std::string image = folder / ("card-" + std::to_string(++made) + ".img");
    shell("mkfs.vfat -F 16 -s 1 --invariant -C '" + image + "' 8192");
    if (inFolder) shell("mmd -i '" + image + "' ::/DCIM");
    std::string files;
    for (int i = 1; i <= count; ++i) files += "'" + (folder / ("pictures/" + pictureName(i))) + "' ";
    shell("mcopy -i '" + image + "' " + files + "::/" + (inFolder ? "DCIM/" : ""));
    const std::string content = ScratchFolder::read(image);
    return {content.begin(), content.end()};
}

// The byte offset of the long-name part whose text is exactly `name`.
size_t findLongNamePart(const std::vector<uint8_t>& bytes, const std::u16string& name) {
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const uint8_t* entry = bytes.data() + at;
        if (entry[11] != 0x0F) continue;
        bool same = true;
        for (size_t i = 0; i < 13 && same; ++i) {
            const uint16_t unit = uint16_t(entry[nameUnits[i]] | entry[nameUnits[i] + 1] << 8);
            same = unit == (i < name.size() ? name[i] : 0) || (i > name.size() && unit == 0xFFFF);
        }
        if (same) return at;
    }
    ADD_FAILURE() << "no long-name part found";
    return 0;
}

std::u16string utf16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// The files of the image as `fls -r -p` lists them: path -> content, taken
// from the file of that name that was copied in (`renamed` gives the name
// copied for a name fls shows otherwise).
std::map<std::string, std::string> listWithFls(const ScratchFolder& folder, const std::vector<uint8_t>& bytes,
                                               const std::map<std::string, std::string>& renamed = {}) {
    const std::string image = folder / "damaged.img";
    folder.write("damaged.img", std::string(bytes.begin(), bytes.end()));
    std::map<std::string, std::string> listed;
    std::istringstream rows(shell("fls -r -p '" + image + "'"));
    static const std::regex row(R"(^r/r (\d+):\t([^$\t][^\t]*)$)");
    std::string line;
    for (std::smatch m; std::getline(rows, line);) {
        if (!std::regex_match(line, m, row)) continue;
        const std::string path = m[2];
        auto other = renamed.find(path);
        const std::string copied = other != renamed.end() ? other->second : path.substr(path.rfind('/') + 1);
        listed[path] = ScratchFolder::read(folder / ("pictures/" + copied));
    }
    return listed;
}

// What the rebuild finds in every layout mode and volume setting, each time
// as path -> content; a path found twice fails.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> rebuildEveryWay(FsTest::SectorView& view) {
    std::vector<std::pair<std::string, std::map<std::string, std::string>>> results;
    const std::vector<uint8_t>& bytes = view.bytes();
    for (int64_t layoutMode : {0, 1, 2}) {
        for (VolumeScanSettings settings :
             {VolumeScanSettings{0, 0}, VolumeScanSettings{1, 0}, VolumeScanSettings{1, 1}}) {
            const FsTest::Rebuilt rebuilt = FsTest::rebuild(view, layoutMode, settings);
            std::map<std::string, std::string> files;
            for (const auto& [path, file] : rebuilt.files)
                EXPECT_TRUE(files.emplace(path, FsTest::contentOf(file, bytes)).second) << path << " twice";
            results.emplace_back("layout mode " + std::to_string(layoutMode) + ", data-area scan " +
                                     std::to_string(settings.scanDataArea) + ", ranges " +
                                     std::to_string(settings.scanDirectoryRanges),
                                 std::move(files));
        }
    }
    return results;
}

std::vector<std::pair<std::string, std::map<std::string, std::string>>> rebuildEveryWay(
    const std::vector<uint8_t>& bytes, const std::set<uint64_t>& refused = {}) {
    FsTest::SectorView view(bytes);
    view.refused = refused;
    return rebuildEveryWay(view);
}

std::string numbered(const std::string& stem, int number, const std::string& extension) {
    std::string digits = std::to_string(number);
    digits.insert(0, 4 - digits.size(), '0');
    return stem + digits + extension;
}

// Every file's content names its path, repeated over two clusters.
std::string contentFor(const std::string& path) {
    std::string content;
    while (content.size() < 700) content += path + " holds these bytes\n";
    return content;
}

// The names an odd short entry gets by hand: "NAME    EXT" -> the stored
// 11 bytes, and the name the rebuild gives the file.
struct OddName {
    const char* stored;
    const char* odd;
    const char* found;
};
const OddName oddNames[] = {
    {"LOWER   TXT", "lower   txt", "lower.txt"},  {"BLANK   TXT", "BL ANK  TXT", "BL ANK.TXT"},
    {"QUOTE   TXT", "QU\"OTE  TXT", "QU\"OTE.TXT"}, {"STAR    TXT", "ST*AR   TXT", "ST*AR.TXT"},
    {"DOT     TXT", "D.OT    TXT", "D.OT.TXT"},    {"SLASH   TXT", "SL/ASH  TXT", "SL_ASH.TXT"},
    {"BSLASH  TXT", "BS\\ASH  TXT", "BS_ASH.TXT"},
};

// "LOWER.TXT" for "LOWER   TXT".
std::string copiedName(const OddName& odd) {
    const std::string stored = odd.stored;
    return stored.substr(0, stored.find(' ')) + "." + stored.substr(8);
}

// The regular files fls lists in the image, labels left out.
std::set<std::string> listedByFls(const ScratchFolder& folder, const std::vector<uint8_t>& bytes) {
    const std::string image = folder / "listed.img";
    folder.write("listed.img", std::string(bytes.begin(), bytes.end()));
    std::set<std::string> listed;
    std::istringstream rows(shell("fls -r -p '" + image + "'"));
    static const std::regex row(R"(^r/r (\d+):\t([^$\t][^\t]*)$)");
    std::string line;
    for (std::smatch m; std::getline(rows, line);)
        if (std::regex_match(line, m, row) && m[2].str().find("(Volume Label Entry)") == std::string::npos)
            listed.insert(m[2]);
    return listed;
}

// A card labelled CARD with one-sector clusters: in the root 12 files of long
// names (the first ones in the sector that holds the label), the files of
// oddNames and one of a long name whose short one is made lower case; DCIM of
// 40 short-named files and the folder SUB over three clusters; SUB of 33 files.
std::vector<uint8_t> makeCard(const ScratchFolder& folder, int fatBits) {
    const std::string image = folder / ("card" + std::to_string(fatBits) + ".img");
    const int kib = fatBits == 12 ? 2000 : fatBits == 16 ? 8192 : 40000;
    shell("mkfs.vfat -F " + std::to_string(fatBits) + " -s 1 -n CARD --invariant -C '" + image + "' " +
          std::to_string(kib));
    const std::string at = "-i '" + image + "' ";
    const auto copy = [&](const std::string& path) {
        folder.write("in/" + path, contentFor(path));
        return "'" + (folder / ("in/" + path)) + "' ";
    };
    std::string files;
    for (int i = 1; i <= 12; ++i) files += copy(numbered("Holiday photo ", i, ".jpg"));
    for (const OddName& odd : oddNames) files += copy(copiedName(odd));
    files += copy("Long lower name.txt");
    shell("mcopy " + at + files + "::/");
    shell("mmd " + at + "::/DCIM");
    files.clear();
    for (int i = 1; i <= 40; ++i) files += copy("DCIM/" + numbered("IMG_", i, ".JPG"));
    shell("mcopy " + at + files + "::/DCIM/");
    shell("mmd " + at + "::/DCIM/SUB");
    files.clear();
    for (int i = 1; i <= 33; ++i) files += copy("DCIM/SUB/" + numbered("SUB_", i, ".TXT"));
    shell("mcopy " + at + files + "::/DCIM/SUB/");
    const std::string content = ScratchFolder::read(image);
    return {content.begin(), content.end()};
}

// The offset of the short entry stored as `name` (11 bytes).
size_t findShortEntry(const std::vector<uint8_t>& bytes, const std::string& name) {
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32)
        if (bytes[at + 11] != 0x0F && std::equal(name.begin(), name.end(), bytes.begin() + long(at))) return at;
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

uint8_t checksum(const uint8_t* shortName) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
    return sum;
}

void randomize(std::vector<uint8_t>& bytes, size_t at, size_t count, unsigned seed) {
    std::mt19937 random(seed);
    for (size_t i = 0; i < count; ++i) bytes[at + i] = uint8_t(random());
}

}  // namespace

class DamagedDirectoryOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingTools();
        if (!missing.empty())
            GTEST_SKIP() << "tools missing (" << missing << "): install sleuthkit, mtools, dosfstools";
        writePictures(folder);
    }
    ScratchFolder folder;
};

// An odd long-name part costs its own long name at most: never the files
// beside it in its sector, nor the rest of the folder.
TEST_F(DamagedDirectoryOracleTest, OddLongNamePartsCostAtMostTheirOwnName) {
    enum Damage { zeroPadding, nulInName };
    struct Case {
        const char* what;
        int files;
        bool inFolder;
        int damaged;  // the file whose long-name part is patched
        Damage damage;
    };
    const Case cases[] = {
        // Some writers pad a long name with 0x0000 after its end: a valid name.
        {"root, first name padded with zeros", 16, false, 1, zeroPadding},
        {"folder over 9 clusters, 11th name padded with zeros", 64, true, 11, zeroPadding},
        {"root, NUL inside the first name", 16, false, 1, nulInName},
        {"folder over 9 clusters, NUL inside the 11th name", 64, true, 11, nulInName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = makeVolume(folder, c.files, c.inFolder);
        const std::string name = pictureName(c.damaged);
        const size_t at = findLongNamePart(bytes, utf16(name));
        ASSERT_NE(at, 0u);
        if (c.damage == zeroPadding) {
            for (uint32_t unit : nameUnits)
                if (bytes[at + unit] == 0xFF && bytes[at + unit + 1] == 0xFF)
                    bytes[at + unit] = bytes[at + unit + 1] = 0;
        } else {
            bytes[at + nameUnits[2]] = bytes[at + nameUnits[2] + 1] = 0;  // "Pi", NUL, "...": text after the end
        }

        const std::string prefix = c.inFolder ? "DCIM/" : "";
        std::map<std::string, std::string> expected = listWithFls(folder, bytes, {{prefix + "Pi", name}});
        ASSERT_EQ(expected.size(), size_t(c.files));
        if (c.damage == nulInName) {
            // The Sleuth Kit shows the text up to the NUL; the rebuild drops the
            // broken long name and keeps the short one.
            auto broken = expected.find(prefix + "Pi");
            ASSERT_NE(broken, expected.end());
            const std::string shortName = shortNameText(bytes.data() + at + 32);
            EXPECT_EQ(shortName.find("PIC"), 0u) << shortName;
            expected[prefix + shortName] = broken->second;
            expected.erase(broken);
        } else {
            EXPECT_TRUE(expected.count(prefix + name));
        }
        for (const auto& [how, files] : rebuildEveryWay(bytes)) {
            SCOPED_TRACE(how);
            EXPECT_EQ(files, expected);
        }
    }
}

// A directory sector that cannot be read, or holds no entries though the
// directory's chain names it, costs the files in it, not the rest of the
// directory.
TEST_F(DamagedDirectoryOracleTest, SectorsPassedOverCostOnlyTheirOwnFiles) {
    struct Case {
        const char* what;
        int files;
        bool inFolder;
        uint32_t sector;  // of the directory, counted from its first
        bool unreadable;  // else overwritten with random bytes
        size_t kept;
    };
    // The root holds 8 files (16 entries) a sector; the folder "." and ".."
    // and 7 files in its first sector, 8 in each further one.
    const Case cases[] = {
        {"root, first sector unreadable", 16, false, 0, true, 8},
        {"folder, 5th of 9 sectors overwritten", 64, true, 4, false, 56},
        {"folder, 5th of 9 sectors unreadable", 64, true, 4, true, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = makeVolume(folder, c.files, c.inFolder);
        const std::map<std::string, std::string> intact = listWithFls(folder, bytes);
        ASSERT_EQ(intact.size(), size_t(c.files));
        // The directory's sectors: the first file's long-name part lies in the
        // first sector of the root, and in the folder's after "." and "..".
        const size_t first = findLongNamePart(bytes, utf16(pictureName(1))) / 512;
        std::vector<uint64_t> sectors{first};
        if (c.inFolder) {
            // Follow the folder's chain in the first FAT (one cluster a sector).
            const uint32_t reserved = bytes[14] | bytes[15] << 8;
            const uint32_t fatSectors = bytes[22] | bytes[23] << 8;
            const uint32_t rootEntries = bytes[17] | bytes[18] << 8;
            const uint64_t data = reserved + 2 * fatSectors + rootEntries / 16;
            uint32_t cluster = uint32_t(first - data + 2);
            while (sectors.size() < 16) {
                cluster = bytes[reserved * 512 + 2 * cluster] | bytes[reserved * 512 + 2 * cluster + 1] << 8;
                if (cluster >= 0xFFF8) break;
                sectors.push_back(data + cluster - 2);
            }
            ASSERT_EQ(sectors.size(), 9u);
        }
        std::set<uint64_t> refused;
        if (c.unreadable) {
            refused.insert(sectors[c.sector]);
        } else {
            std::mt19937 random(5);
            for (size_t i = 0; i < 512; ++i) bytes[sectors[c.sector] * 512 + i] = uint8_t(random());
        }
        for (const auto& [how, files] : rebuildEveryWay(bytes, refused)) {
            SCOPED_TRACE(how);
            EXPECT_EQ(files.size(), c.kept);
            for (const auto& [path, content] : files) {
                auto listed = intact.find(path);
                ASSERT_NE(listed, intact.end()) << path;
                EXPECT_EQ(content, listed->second) << path;
            }
        }
    }
}

class DamagedEntryOracleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingTools();
        if (!missing.empty())
            GTEST_SKIP() << "tools missing (" << missing << "): install sleuthkit, mtools, dosfstools";
    }
    ScratchFolder folder;
};

// One damaged entry costs its own file at most, whatever else its sector holds
// (the label among them) and wherever in its folder it lies, and a folder's
// damaged first sector only the files named in it: every other file comes
// back whole under its path.
TEST_F(DamagedEntryOracleTest, OneDamagedEntryCostsOnlyItsOwnFile) {
    enum Damage {
        labelBit,          // the label attribute set on a file's short entry
        randomShort,       // random bytes over a short entry
        randomLongSlot,    // random bytes over a long-name slot
        longSlotAttribute, // a long-name slot's attributes 0x0F made 0x1F
        unusedBit,         // the unused attribute bit 6 set on a short entry
        directoryBit,      // a file's short entry made a folder's
        randomFirstSector, // random bytes over a folder's whole first sector
        unreadableFirstSector,
        zeroedFirstSector,
        labelBitLater,     // the label attribute set on a short entry past the first sector
        dotPair,           // the entry and the next one made a copy of the folder's "." and ".."
        wrongDot,          // the folder's "." names another cluster
    };
    struct Case {
        const char* what;
        Damage damage;
        const char* entry;   // the short entry damaged, or the folder's first file
        const char* lost;    // the file it costs, if any (a sector: the 14 files in it)
    };
    const Case cases[] = {
        {"label bit on a file in the root's first sector", labelBit, "HOLIDA~1JPG", "Holiday photo 0001.jpg"},
        {"random bytes over a short entry of the root", randomShort, "HOLIDA~2JPG", "Holiday photo 0002.jpg"},
        {"random bytes over a long-name slot of the root", randomLongSlot, "HOLIDA~3JPG", "Holiday photo 0003.jpg"},
        {"long-name slot attributes 0x1F", longSlotAttribute, "HOLIDA~4JPG", "Holiday photo 0004.jpg"},
        // The Sleuth Kit keeps the file: so does the rebuild.
        {"unused attribute bit 6 on a short entry of the root", unusedBit, "HOLIDA~5JPG", ""},
        {"directory bit on a file's short entry in the root", directoryBit, "HOLIDA~6JPG", "Holiday photo 0006.jpg"},
        {"random bytes over a short entry in a chained folder's first sector", randomShort, "IMG_0003JPG",
         "DCIM/IMG_0003.JPG"},
        {"random bytes over a chained folder's first sector", randomFirstSector, "IMG_0001JPG", ""},
        {"a chained folder's first sector unreadable", unreadableFirstSector, "IMG_0001JPG", ""},
        {"a chained folder's first sector zeroed", zeroedFirstSector, "IMG_0001JPG", ""},
        // A whole sector judged as a directory start ended the folder there.
        {"label bit on a file in a folder's second sector", labelBitLater, "IMG_0020JPG", "DCIM/IMG_0020.JPG"},
        {"label bit on a file in the root's third sector", labelBitLater, "LOWER   TXT", "LOWER.TXT"},
        {"'.' and '..' in a folder's second sector", dotPair, "IMG_0020JPG", "DCIM/IMG_0020.JPG"},
        {"'.' and '..' in the root's third sector", dotPair, "LOWER   TXT", "LOWER.TXT"},
        {"a folder's '.' naming another cluster", wrongDot, "IMG_0001JPG", ""},
    };
    for (int fatBits : {12, 16, 32}) {
        SCOPED_TRACE("FAT" + std::to_string(fatBits));
        const std::vector<uint8_t> card = makeCard(folder, fatBits);
        // Each file as copied in, under the path fls gives it.
        std::map<std::string, std::string> intact;
        for (const std::string& path : listedByFls(folder, card)) intact[path] = contentFor(path);
        ASSERT_EQ(intact.size(), 12u + std::size(oddNames) + 1 + 40 + 33);
        // One medium for the card, damaged afresh from the card for each case.
        FsTest::SectorView view(card);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<uint8_t>& bytes = view.bytes();
            bytes = card;
            const size_t at = findShortEntry(bytes, c.entry);
            ASSERT_NE(at, 0u);
            std::set<uint64_t> refused;
            std::set<std::string> lost;
            switch (c.damage) {
            case labelBit: bytes[at + 11] |= 0x08; break;
            case randomShort: randomize(bytes, at, 32, 7); break;
            case randomLongSlot: randomize(bytes, at - 32, 32, 8); break;
            case longSlotAttribute: bytes[at - 32 + 11] = 0x1F; break;
            case unusedBit: bytes[at + 11] |= 0x40; break;
            case directoryBit: bytes[at + 11] |= 0x10; break;
            case randomFirstSector: randomize(bytes, at / 512 * 512, 512, 9); break;
            case unreadableFirstSector: refused.insert(at / 512); break;
            case zeroedFirstSector: std::fill_n(bytes.begin() + long(at / 512 * 512), 512, 0); break;
            case labelBitLater:
                // Not a first sector: those start with "." or the label.
                ASSERT_NE(bytes[at / 512 * 512], '.');
                ASSERT_NE(std::string(bytes.begin() + long(at / 512 * 512), bytes.begin() + long(at / 512 * 512) + 4),
                          "CARD");
                bytes[at + 11] |= 0x08;
                break;
            case dotPair: {
                // The two entries after it are overwritten: its own and the next.
                const size_t dcim = findShortEntry(bytes, "IMG_0001JPG") - 64;
                ASSERT_EQ(bytes[dcim], '.');
                ASSERT_EQ(at / 512, (at + 32) / 512);
                std::copy_n(bytes.begin() + long(dcim), 64, bytes.begin() + long(at));
                lost.insert(c.entry[0] == 'I' ? "DCIM/IMG_0021.JPG" : "BLANK.TXT");
                break;
            }
            case wrongDot:
                ASSERT_EQ(bytes[at - 64], '.');
                bytes[at - 64 + 26] = uint8_t(bytes[at - 64 + 26] + 7);
                break;
            }
            if (c.damage == randomFirstSector || c.damage == unreadableFirstSector || c.damage == zeroedFirstSector) {
                // "." and ".." and the first 14 files.
                ASSERT_EQ(at % 512, 64u);
                for (int i = 1; i <= 14; ++i) lost.insert("DCIM/" + numbered("IMG_", i, ".JPG"));
            } else if (*c.lost) {
                lost.insert(c.lost);
            }
            if (c.damage == labelBit) {
                // The card's label shares the sector, now with a second one.
                const size_t sector = at / 512 * 512;
                ASSERT_EQ(std::string(bytes.begin() + long(sector), bytes.begin() + long(sector) + 11), "CARD       ");
            }
            view.refused = refused;
            for (const auto& [how, files] : rebuildEveryWay(view)) {
                SCOPED_TRACE(how);
                size_t kept = 0;
                for (const auto& [path, content] : intact) {
                    if (lost.count(path)) continue;
                    auto found = files.find(path);
                    if (found == files.end()) {
                        ADD_FAILURE() << path << " not found";
                        continue;
                    }
                    EXPECT_EQ(found->second, content) << path;
                    ++kept;
                }
                EXPECT_EQ(kept, intact.size() - lost.size());
                // The damaged file may come back under its short name.
                EXPECT_LE(files.size(), kept + lost.size());
            }
        }
    }
}

// Short names no conforming writer stores (lower case, inner blanks, " * . / \)
// name files under a cleaned name; a long name before a lower-case short one
// is kept.
TEST_F(DamagedEntryOracleTest, OddShortNamesNameTheirFiles) {
    for (int fatBits : {12, 16, 32}) {
        SCOPED_TRACE("FAT" + std::to_string(fatBits));
        std::vector<uint8_t> bytes = makeCard(folder, fatBits);
        for (const OddName& odd : oddNames) {
            const size_t at = findShortEntry(bytes, odd.stored);
            ASSERT_NE(at, 0u);
            std::copy(odd.odd, odd.odd + 11, bytes.begin() + long(at));
        }
        // The long name's parts carry the checksum of the new short name.
        const size_t at = findShortEntry(bytes, "LONGLO~1TXT");
        ASSERT_NE(at, 0u);
        std::transform(bytes.begin() + long(at), bytes.begin() + long(at) + 11, bytes.begin() + long(at),
                       [](uint8_t c) { return uint8_t(std::tolower(c)); });
        for (size_t part = at - 32; bytes[part + 11] == 0x0F; part -= 32) bytes[part + 13] = checksum(&bytes[at]);

        const std::set<std::string> listed = listedByFls(folder, bytes);
        ASSERT_TRUE(listed.count("lower.txt"));
        ASSERT_TRUE(listed.count("Long lower name.txt"));
        for (const auto& [how, files] : rebuildEveryWay(bytes, {})) {
            SCOPED_TRACE(how);
            EXPECT_EQ(files.size(), 12u + std::size(oddNames) + 1 + 40 + 33);
            for (const OddName& odd : oddNames) {
                auto found = files.find(odd.found);
                ASSERT_NE(found, files.end()) << odd.found;
                EXPECT_EQ(found->second, contentFor(copiedName(odd)));
            }
            // Every file The Sleuth Kit lists is found under its path.
            for (const std::string& path : listed) {
                auto found = files.find(path);
                ASSERT_NE(found, files.end()) << path;
                const std::string copied = path == "lower.txt" ? "LOWER.TXT" : path;
                EXPECT_EQ(found->second, contentFor(copied)) << path;
            }
        }
    }
}
