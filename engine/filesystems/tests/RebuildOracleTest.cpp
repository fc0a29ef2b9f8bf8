// FAT12, FAT16 and FAT32 volumes made with mkfs.vfat and mtools, with files and
// folders deleted at several depths, rebuilt by the layout and volume analyses
// and compared with The Sleuth Kit (fls, icat) on the undamaged image; then the
// same volumes with their boot sectors, FAT or partition table destroyed.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "FsTestSupport.h"
#include "RebuildSupport.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/SleuthKitManifest.h"

using namespace FileSystems;

namespace {

using TestSupport::ListedFile;

struct Made {
    std::string name;
    std::string image;
    uint64_t offset = 0;  // first sector of the volume
    std::vector<uint8_t> bytes;
    std::map<std::string, ListedFile> manifest;  // files with data
};

struct RebuildImages {
    std::unique_ptr<ScratchFolder> folder;
    std::string missing;
    std::map<std::string, Made> made;
};

RebuildImages* rebuildImages = nullptr;

std::string runShell(const std::string& command) {
    std::string output;
    const int status = FsTest::runCommand("PATH=$PATH:/usr/sbin:/sbin; " + command + " 2>/dev/null", output);
    if (status != 0) ADD_FAILURE() << command << " failed (" << status << ")";
    return output;
}

// A deleted name's first character is lost: fls shows '_', the rebuild '?'.
// Short names compare without case: fls applies the entry's lower-case flags,
// the rebuild shows the stored name.
std::string normalized(const std::string& path) {
    std::string out;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (!part.empty() && (part[0] == '?' || part[0] == '_')) part[0] = '_';
        for (char& c : part) c = char(std::tolower(uint8_t(c)));
        out += (out.empty() ? "" : "/") + part;
    }
    return out;
}

void populateVolume(const ScratchFolder& folder, const std::string& image, uint64_t offset) {
    const std::string at = "-i '" + image + "@@" + std::to_string(offset * 512) + "' ";
    const auto file = [&](const std::string& name) { return "'" + (folder / name) + "' "; };
    runShell("mmd " + at + "::/DCIM ::/DCIM/100PHOTO ::/DCIM/100PHOTO/Deep ::/GONE ::/GONE/SUB ::/KEEP");
    runShell("mcopy -m " + at + file("small.txt") + "'::/Top level file with a long name.txt'");
    runShell("mcopy -m " + at + file("big.bin") + "'::/DCIM/100PHOTO/Holiday photo.jpg'");
    runShell("mcopy -m " + at + file("small.txt") + "::/DCIM/100PHOTO/Deep/NOTE.TXT");
    runShell("mcopy -m " + at + file("small.txt") + "'::/DCIM/100PHOTO/Deep/deleted deep.txt'");
    runShell("mcopy -m " + at + file("big.bin") + "::/GONE/SUB/LOST.BIN");
    runShell("mcopy -m " + at + file("small.txt") + "'::/GONE/gone with a long name.txt'");
    runShell("mcopy -m " + at + file("small.txt") + "::/KEEP/VICTIM.TXT");
    // A freed gap in front of a larger file fragments it; then it is deleted.
    runShell("mcopy -m " + at + file("gap.bin") + file("after.bin") + "::/KEEP/");
    runShell("mdel " + at + "::/KEEP/gap.bin");
    runShell("mcopy -m " + at + file("bigger.bin") + "'::/KEEP/Fragmented.bin'");
    runShell("mdel " + at + "'::/KEEP/Fragmented.bin' ::/KEEP/VICTIM.TXT '::/DCIM/100PHOTO/Deep/deleted deep.txt'");
    runShell("mdeltree " + at + "::/GONE");
}

// The manifest with paths normalized as the rebuild's are compared.
std::map<std::string, ListedFile> manifestOf(const std::string& image, uint64_t offset) {
    std::map<std::string, ListedFile> manifest;
    for (auto& [path, listed] : TestSupport::sleuthKitManifest(image, offset)) manifest[normalized(path)] = listed;
    return manifest;
}

void makeRebuildImages(RebuildImages& made) {
    for (const char* tool : {"mkfs.vfat", "mmd", "mcopy", "mdel", "mdeltree", "sfdisk", "fls", "icat", "istat"})
        if (!FsTest::haveTool(tool)) made.missing += std::string(made.missing.empty() ? "" : ", ") + tool;
    if (!made.missing.empty()) return;
    made.folder = std::make_unique<ScratchFolder>();
    const ScratchFolder& folder = *made.folder;
    std::string pattern;
    for (int i = 0; i < 30000; ++i) pattern += char('a' + (i * 7 + i / 26) % 26);
    folder.write("small.txt", "hello, FAT\n");
    folder.write("big.bin", pattern.substr(0, 9000));
    folder.write("bigger.bin", pattern);
    folder.write("gap.bin", pattern.substr(100, 1500));
    folder.write("after.bin", "after");

    struct Recipe {
        const char* name;
        std::string command;
        uint64_t offset;
    };
    const std::vector<Recipe> recipes = {
        {"fat12", "mkfs.vfat -F 12 -n FAT12VOL --invariant -C %s 2048", 0},
        {"fat16", "mkfs.vfat -F 16 -s 1 -n FAT16VOL --invariant -C %s 8192", 0},
        // No label: the FAT32 root holds no label entry and no "." entry.
        {"fat32", "mkfs.vfat -F 32 -s 1 --invariant -C %s 34000", 0},
        {"sectors2048", "mkfs.vfat -F 16 -S 2048 -n BIGSECT --invariant -C %s 32768", 0},
        {"partitioned",
         "truncate -s 12M %s && printf 'label: dos\\nstart=2048, size=16384, type=6\\n' | sfdisk -q %s && "
         "mkfs.vfat --offset=2048 -F 16 -s 1 -n PART --invariant %s 8192",
         2048},
    };
    // The images are independent: made side by side to keep the set-up short.
    std::vector<Made> results(recipes.size());
    std::vector<std::thread> makers;
    for (size_t i = 0; i < recipes.size(); ++i) {
        makers.emplace_back([&, i] {
            const Recipe& recipe = recipes[i];
            Made& m = results[i];
            m.name = recipe.name;
            m.image = folder / (m.name + ".img");
            m.offset = recipe.offset;
            std::string command = recipe.command;
            for (size_t at; (at = command.find("%s")) != std::string::npos;)
                command.replace(at, 2, "'" + m.image + "'");
            runShell(command);
            populateVolume(folder, m.image, m.offset);
            m.bytes = TestSupport::readFileBytes(m.image);
            m.manifest = manifestOf(m.image, m.offset);
        });
    }
    for (std::thread& maker : makers) maker.join();
    for (Made& m : results) made.made[m.name] = std::move(m);
}

class RebuildOracleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rebuildImages = new RebuildImages;
        makeRebuildImages(*rebuildImages);
    }
    static void TearDownTestSuite() {
        delete rebuildImages;
        rebuildImages = nullptr;
    }
    void SetUp() override {
        if (!rebuildImages->missing.empty()) GTEST_SKIP() << "oracle tools missing: " << rebuildImages->missing;
    }
    const Made& made(const std::string& name) { return rebuildImages->made.at(name); }
};

// Every file of the manifest is rebuilt under its path with its size and
// deleted flag; files whose data lie in one piece match icat byte for byte, up
// to where a deleted file written later lies over a deleted one.
void expectManifest(const Made& m, const std::vector<uint8_t>& medium, const FsTest::Rebuilt& rebuilt) {
    ASSERT_FALSE(m.manifest.empty());
    std::map<std::string, const FsTest::RebuiltFile*> byPath;
    for (const auto& [path, file] : rebuilt.files) byPath.emplace(normalized(path), &file);
    for (const auto& [path, listed] : m.manifest) {
        SCOPED_TRACE(m.name + ": " + path);
        auto found = byPath.find(path);
        ASSERT_NE(found, byPath.end()) << "not rebuilt";
        const FsTest::RebuiltFile& file = *found->second;
        EXPECT_EQ(file.size, listed.size);
        EXPECT_EQ(file.deleted, listed.deleted);
        // Live files follow their chain; a deleted file can only be read in one
        // piece, and where The Sleuth Kit reads it in one piece too the bytes
        // agree.
        if (!listed.deleted || listed.contiguous) {
            const std::string content = FsTest::contentOf(file, medium);
            // A deleted file a later deleted one lies over keeps only what
            // lay before it; The Sleuth Kit reads the later file's bytes there.
            if (file.chainBreak == ChainBreak::overwrittenByDeleted) {
                EXPECT_TRUE(listed.deleted);
                EXPECT_EQ(content, listed.content.substr(0, content.size()));
                EXPECT_LT(content.size(), listed.content.size());
                continue;
            }
            EXPECT_EQ(content.size(), listed.content.size());
            EXPECT_TRUE(content == listed.content) << "content differs";
        }
    }
}

TEST_F(RebuildOracleTest, IntactVolumesMatchTheSleuthKitInEveryMode) {
    for (const char* name : {"fat12", "fat16", "fat32", "sectors2048", "partitioned"}) {
        const Made& m = made(name);
        for (int64_t layoutMode : {0, 1, 2}) {
            for (VolumeScanSettings settings :
                 {VolumeScanSettings{0, 0}, VolumeScanSettings{1, 0}, VolumeScanSettings{1, 1}}) {
                SCOPED_TRACE(std::string(name) + " layout mode " + std::to_string(layoutMode) + " data-area scan " +
                             std::to_string(settings.scanDataArea) + " ranges " +
                             std::to_string(settings.scanDirectoryRanges));
                FsTest::SectorView view(m.bytes);
                const FsTest::Rebuilt rebuilt = FsTest::rebuild(view, layoutMode, settings);
                // One record per volume: a FAT32 backup boot sector adds none.
                ASSERT_EQ(rebuilt.layouts.size(), 1u);
                EXPECT_EQ(rebuilt.layouts.front().firstSector, m.offset);
                EXPECT_GE(rebuilt.layouts.front().Score, 0.999f);
                expectManifest(m, m.bytes, rebuilt);
                // Following the structures reads the partition table, the boot
                // sector and the sector after the volume, nothing more.
                if (layoutMode == 0) { EXPECT_LE(rebuilt.layoutSectors, 4u); }
            }
        }
    }
}

// A medium whose blank pages are holes of a sparse file: the search of free
// clusters takes them as blank without reading them, and rebuilds every file
// as it does reading them, at a fraction of the reads.
TEST_F(RebuildOracleTest, HolesOfASparseImageAreNotReadAndChangeNothing) {
    for (const char* name : {"fat12", "fat16", "fat32", "sectors2048", "partitioned"}) {
        SCOPED_TRACE(name);
        const Made& m = made(name);
        const VolumeScanSettings settings{0, 0};
        FsTest::SectorView read(m.bytes);
        const FsTest::Rebuilt all = FsTest::rebuild(read, 0, settings);
        FsTest::SectorView sparse(m.bytes);
        sparse.holes = true;
        const FsTest::Rebuilt skipped = FsTest::rebuild(sparse, 0, settings);
        expectManifest(m, m.bytes, skipped);
        ASSERT_EQ(skipped.files.size(), all.files.size());
        for (auto a = all.files.begin(), s = skipped.files.begin(); a != all.files.end(); ++a, ++s) {
            SCOPED_TRACE(a->first);
            EXPECT_EQ(s->first, a->first);
            EXPECT_EQ(s->second.deleted, a->second.deleted);
            EXPECT_EQ(s->second.size, a->second.size);
            EXPECT_EQ(s->second.chainBreak, a->second.chainBreak);
            ASSERT_EQ(s->second.runs.size(), a->second.runs.size());
            for (size_t i = 0; i < a->second.runs.size(); ++i) {
                EXPECT_EQ(s->second.runs[i].position, a->second.runs[i].position);
                EXPECT_EQ(s->second.runs[i].length, a->second.runs[i].length);
            }
        }
        EXPECT_LT(sparse.sectorsTouched() * 4, read.sectorsTouched()) << sparse.sectorsTouched() << " of " << read.sectorsTouched();
    }
}

// The medium with bytes zeroed; `sectors` are 512-byte sectors of the image.
std::vector<uint8_t> zeroed(const Made& m, uint64_t first, uint64_t count) {
    std::vector<uint8_t> bytes = m.bytes;
    std::fill(bytes.begin() + first * 512, bytes.begin() + (first + count) * 512, 0);
    return bytes;
}

TEST_F(RebuildOracleTest, DamagedVolumesAreRebuiltFromWhatRemains) {
    struct Case {
        const char* label;
        const char* image;
        uint64_t first;  // sectors zeroed
        uint64_t count;
        int64_t layoutMode;
        VolumeScanSettings settings;
    };
    const Made& fat16 = made("fat16");
    const uint32_t fat16Reserved = fat16.bytes[14] | fat16.bytes[15] << 8;
    const uint32_t fat16FatSectors = fat16.bytes[22] | fat16.bytes[23] << 8;
    const Case cases[] = {
        // The backup boot sector six sectors on stands in for the primary.
        {"primary FAT32 boot sector zeroed", "fat32", 0, 1, 2, {1, 0}},
        {"MBR wiped", "partitioned", 0, 1, 2, {1, 0}},
        // Both FAT copies gone: files are read as contiguous, directories
        // cluster after cluster.
        {"FAT zeroed", "fat16", fat16Reserved, 2 * fat16FatSectors, 1, {1, 0}},
        {"both FAT32 boot sectors zeroed", "fat32", 0, 12, 2, {1, 1}},
        {"FAT16 boot sector zeroed", "fat16", 0, 1, 2, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Made& m = made(c.image);
        const std::vector<uint8_t> bytes = zeroed(m, c.first, c.count);
        FsTest::SectorView view(bytes);
        const FsTest::Rebuilt rebuilt = FsTest::rebuild(view, c.layoutMode, c.settings);
        ASSERT_FALSE(rebuilt.layouts.empty());
        expectManifest(m, bytes, rebuilt);
    }
}

}  // namespace
