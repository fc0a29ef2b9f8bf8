// FAT12, FAT16 and FAT32 images made with mkfs.vfat, mtools and sfdisk in the
// set-up, read by the structure decoders and compared with The Sleuth Kit
// (mmls, fsstat, istat, fls) on the same images.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "FsTestSupport.h"
#include "filesystems/Analyzers/AnalyzerFAT1XBootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT1XTable.h"
#include "filesystems/Analyzers/AnalyzerFAT32BootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT32Table.h"
#include "filesystems/Analyzers/AnalyzerFATDirectory.h"
#include "filesystems/Analyzers/AnalyzerMBRPartitionScheme.h"
#include "filesystems/ClippedSubsetDataView.h"
#include "filesystems/ComponentExtendedBootRecord.h"
#include "filesystems/ComponentFAT1XBootSector.h"
#include "filesystems/ComponentFAT1XTable.h"
#include "filesystems/ComponentFAT32BootSector.h"
#include "filesystems/ComponentFAT32Table.h"
#include "filesystems/ComponentFATDirectory.h"
#include "filesystems/ComponentMasterBootRecord.h"
#include "filesystems/DirectorySectorValidator.h"
#include "filesystems/FATTable.h"
#include "filesystems/LongNameAccumulator.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

using namespace FileSystems;

namespace {

// One FAT volume of a made image.
struct Volume {
    // Path of the image file and the key into Images::views. Volumes of one partitioned image
    // carry the same path and differ in their offset.
    std::string image;
    uint64_t offset;  // first sector (512-byte units)
    FileSystemType type;
};

// What the set-up made: images in a scratch folder, or why it could not.
struct Images {
    std::unique_ptr<ScratchFolder> folder;
    // Comma-separated names of the tools that were not found. Empty means the set-up went on to
    // fill folder, volumes and views; otherwise those stay empty and SetUp skips the tests.
    std::string missing;
    std::vector<Volume> volumes;
    std::map<std::string, std::unique_ptr<FsTest::SectorView>> views;  // one per image, read once
    std::map<std::string, std::string> toolOutputs;                      // by command line
};

// Set by SetUpTestSuite and null again after TearDownTestSuite. readOnly, ReadVolume and viewOf
// dereference it unchecked, so they may run only between the two.
Images* images = nullptr;

// A failing command is reported as a non-fatal test failure and its output is still returned, so
// the caller goes on with whatever text came back.
std::string shell(const std::string& command) {
    std::string output;
    // PATH is set in a statement of its own, so it holds for both sides of a pipeline; mkfs.vfat
    // and sfdisk often live in the sbin folders. The appended redirection binds to the last
    // command of a pipeline, so in "printf ... | sfdisk" it is sfdisk's messages that are
    // captured.
    const int status = FsTest::runCommand("PATH=$PATH:/usr/sbin:/sbin; " + command + " 2>&1", output);
    if (status != 0) ADD_FAILURE() << command << " failed (" << status << "): " << output;
    return output;
}

// What a tool that only reads the images printed for `command`: the images
// stay as made, so each command runs once for all the tests.
std::string readOnly(const std::string& command) {
    // The key is the exact command text, so tests that spell a command alike share one run. Output
    // of a failed run is kept too, and its failure is then reported once, in the test that asked
    // first.
    auto known = images->toolOutputs.find(command);
    if (known == images->toolOutputs.end()) known = images->toolOutputs.emplace(command, shell(command)).first;
    return known->second;
}

// Directories, long and short names, a file of several clusters, a fragmented
// file, a directory larger than one cluster, deleted files and a removed
// directory, written by mtools into the volume at `offset`.
void populate(const ScratchFolder& folder, const std::string& image, uint64_t offset) {
    // mtools takes a byte offset after "@@", hence the factor 512: sector 2048 becomes
    // "@@1048576".
    const std::string at = "-i '" + image + "@@" + std::to_string(offset * 512) + "' ";
    const std::string small = folder / "small.txt";
    // Parents stand before their children because mmd creates the directories in the order given.
    shell("mmd " + at + "::/DCIM ::/DCIM/100PHOTO ::/Documents ::/Documents/Deep ::/EMPTY ::/OLD");
    shell("mcopy -m " + at + small + " ::/README.TXT");
    // The 28 characters of this name take three long-name parts of 13 characters, so the long-name
    // collector has to join several entries.
    shell("mcopy -m " + at + "'" + (folder / "big.bin") + "' '::/DCIM/100PHOTO/Holiday photo number one.jpg'");
    shell("mcopy -m " + at + small + " '::/Documents/a much longer name that needs three parts.txt'");
    shell("mcopy -m " + at + small + " ::/Documents/Deep/NOTE.TXT");
    // The glob stays outside the quotes so that the shell expands it. Twelve names of two
    // long-name parts and one short entry each make 36 entries of 32 bytes, 1152 bytes, which is
    // more than one cluster in the volumes made with -s 1 (512 bytes) or -s 2 (1024 bytes).
    shell("mcopy -m " + at + "'" + (folder / "pictures") + "'/* ::/DCIM/100PHOTO/");
    // A gap freed in front of a larger file fragments it.
    shell("mcopy -m " + at + "'" + (folder / "gap/GAP.BIN") + "' '" + (folder / "gap/AFTER.BIN") + "' ::/");
    // GAP.BIN may go only after AFTER.BIN stands behind it; freed earlier, its space would simply
    // join the free space that follows and leave no gap.
    shell("mdel " + at + "::/GAP.BIN");
    shell("mcopy -m " + at + "'" + (folder / "bigger.bin") + "' '::/Documents/Fragmented file.bin'");
    shell("mcopy -m " + at + "'" + (folder / "old") + "'/* ::/OLD/");
    // Deletions of a long and a short name come after the last copy, so no later write can reuse
    // their directory entries or clusters. DirectoryEntriesMatchFls relies on this when it looks
    // for "gone file.txt" with its 11 bytes.
    shell("mdel " + at + "'::/OLD/gone file.txt' ::/OLD/GONE2.TXT");
    // mrd removes a directory that is empty. Its entry remains with the first character lost,
    // which the listing shows as "_MPTY".
    shell("mrd " + at + "::/EMPTY");
}

// Fills `made` in a fixed order: missing tools, source files, empty file systems, their contents,
// and last the views in memory. If a tool is missing it returns before creating anything.
void makeImages(Images& made) {
    // The loop goes through the whole list instead of stopping at the first gap, so the skip
    // message names each tool that has to be installed.
    for (const char* tool : {"mkfs.vfat", "mmd", "mcopy", "mdel", "mrd", "sfdisk", "mmls", "fsstat", "istat", "fls"})
        if (!FsTest::haveTool(tool)) {
            made.missing += std::string(made.missing.empty() ? "" : ", ") + tool;
        }
    if (!made.missing.empty()) return;
    made.folder = std::make_unique<ScratchFolder>();
    const ScratchFolder& folder = *made.folder;
    std::string pattern;
    // 20000 bytes, from which big.bin takes 10000 and bigger.bin 40000. In 512-byte clusters that
    // is 20 and 79 clusters. Both have to stay larger than a cluster of each volume, because
    // ChainsMatchIstatSectors needs them to reach its minimum of three compared files.
    for (int i = 0; i < 20000; ++i) pattern += char('A' + i % 26);
    folder.write("small.txt", "hello, FAT\n");
    folder.write("big.bin", pattern.substr(0, 10000));
    folder.write("bigger.bin", pattern + pattern);
    for (int i = 0; i < 12; ++i) folder.write("pictures/picture number " + std::to_string(i) + ".jpg", "picture");
    folder.write("gap/GAP.BIN", "gap");
    folder.write("gap/AFTER.BIN", "after");
    folder.write("old/gone file.txt", "hello, FAT\n");
    folder.write("old/GONE2.TXT", "gone");

    const std::string fat12 = folder / "fat12.img";
    const std::string fat16 = folder / "fat16.img";
    const std::string fat32 = folder / "fat32.img";
    const std::string big = folder / "sectors2048.img";
    const std::string part = folder / "partitioned.img";
    // With -C mkfs.vfat creates the file itself, and the last argument is its size in units of
    // 1024 bytes, here 4 MiB. --invariant keeps times and random identifiers out of the image, so
    // repeated runs give the same bytes.
    shell("mkfs.vfat -F 12 -n FAT12VOL --invariant -C " + fat12 + " 4096");
    // Two sectors per cluster give about 16000 clusters in 16 MiB, well above the 4084 that FAT12
    // can have and below the limit of FAT16.
    shell("mkfs.vfat -F 16 -s 2 -n FAT16VOL --invariant -C " + fat16 + " 16384");
    // 68000 KiB are 136000 sectors. At one sector per cluster that stays above 65524 clusters even
    // after the two FATs are taken off, as a FAT32 volume requires.
    shell("mkfs.vfat -F 32 -s 1 -n FAT32VOL --invariant -C " + fat32 + " 68000");
    // Sectors of 2048 bytes make the volume's own sector numbers differ from the 512-byte ones
    // used by the views, so a forgotten conversion shows up in this image.
    shell("mkfs.vfat -F 16 -S 2048 -n BIGSECT --invariant -C " + big + " 32768");
    // An extended partition holding two logical volumes behind a FAT12 primary.
    shell("truncate -s 110M " + part);
    // Starts and sizes are in 512-byte sectors. The extended partition has no size and so takes
    // the rest of the disk. 2048 sectors are left free before both logical volumes for their
    // extended boot records: 24576 to 26624, and 67584 to 69632.
    shell("printf 'label: dos\\nstart=2048, size=20480, type=1\\nstart=24576, type=5\\n"
          "start=26624, size=40960, type=6\\nstart=69632, size=143360, type=b\\n' | sfdisk -q " + part);
    // --offset counts sectors, but the final argument counts KiB: 10240 KiB are the 20480 sectors
    // given to sfdisk above. The sizes and offsets of the three partitions must be changed in both
    // places together.
    shell("mkfs.vfat --offset=2048 -F 12 -n PRIMARY --invariant " + part + " 10240");
    shell("mkfs.vfat --offset=26624 -F 16 -n LOGICAL1 --invariant " + part + " 20480");
    shell("mkfs.vfat --offset=69632 -F 32 -s 1 -n LOGICAL2 --invariant " + part + " 71680");

    // The partitioned image has to stay last, since tests take it from volumes.back(). Its offsets
    // repeat the partition starts given to sfdisk.
    made.volumes = {{fat12, 0, fstFAT12},      {fat16, 0, fstFAT16},     {fat32, 0, fstFAT32}, {big, 0, fstFAT16},
                    {part, 2048, fstFAT12},    {part, 26624, fstFAT16}, {part, 69632, fstFAT32}};
    for (const Volume& volume : made.volumes) populate(folder, volume.image, volume.offset);
    // Views are loaded in a second loop, after populate has run on all the volumes. A view taken
    // after the first volume of the partitioned image would lack the files of the other two.
    for (const Volume& volume : made.volumes)
        if (!made.views.count(volume.image))
            made.views[volume.image] = std::make_unique<FsTest::SectorView>(TestSupport::readFileBytes(volume.image));
}

// `pattern` needs a capture group around the digits. Without a match the test is marked as failed
// and 0 is returned, so the remaining comparisons still run.
uint64_t number(const std::string& text, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern))) {
        ADD_FAILURE() << "no " << pattern << " in\n" << text;
        return 0;
    }
    return std::stoull(match[1]);
}

// Gives labels such as "partitioned.img@26624", which tell the three volumes of one image apart in
// failure messages.
std::string volumeLabel(const Volume& volume) {
    return volume.image.substr(volume.image.rfind('/') + 1) + "@" + std::to_string(volume.offset);
}

// The Sleuth Kit takes -o in 512-byte sectors, the unit of Volume::offset. The image path comes
// last so that istat's inode number can be appended.
std::string offsetOption(const Volume& volume) { return "-o " + std::to_string(volume.offset) + " '" + volume.image + "'"; }

// Picks the analyzer by the type the volume was made with and returns null when it finds nothing,
// since dynamic_cast passes a null pointer through. Callers have to test for that.
std::unique_ptr<ComponentFATBootSector> readBootSector(FsTest::SectorView& view, const Volume& volume) {
    std::vector<uint8_t> data(view.sector(volume.offset), view.sector(volume.offset) + 512);
    std::unique_ptr<Component> found;
    if (volume.type == fstFAT32)
        found = AnalyzerFAT32BootSector().analyze(data.data(), volume.offset, view);
    else
        found = AnalyzerFAT1XBootSector().analyze(data.data(), volume.offset, view);
    return std::unique_ptr<ComponentFATBootSector>(dynamic_cast<ComponentFATBootSector*>(found.release()));
}

// One directory entry as the decoders read it.
struct Listed {
    bool directory = false;
    bool deleted = false;
    uint32_t size = 0;
    // First cluster. Values below 2 name no data cluster, and read() descends into a directory
    // only from 2 upwards.
    uint32_t cluster = 0;
};

// Reads the volume's directory tree with the validator, the long-name
// collector and the FAT: path -> entry, and the first sector (512-byte units,
// from the volume's start) of every directory read.
class TreeReader {
public:
    // The window is clipped to the volume, so sector numbers inside the reader count from the
    // volume's start; users add the volume's offset to get back to the image. `boot` is kept by
    // reference and must outlive the reader.
    TreeReader(FsTest::SectorView& medium, const Volume& volume, const ComponentFATBootSector& boot)
        : m_boot(boot), m_window(&medium, volume.offset * 512, (volume.offset + boot.getVolumeSectors512()) * 512) {
        m_info.type = volume.type;
        m_info.BlockSize = boot.getClusterSize();
        m_info.BlockCount = boot.getClusterCount();
        // Length and offset are given in bytes, converted from the volume's own sectors. They go
        // into both the fat1x and the fat32 fields, so the table finds them whichever type the
        // record has.
        m_info.fat1x.LengthOfFAT = m_info.fat32.LengthOfFAT = uint32_t(boot.toSectors512(boot.getFatSectors()) * 512);
        m_info.fat1x.OffsetOfFirstFAT = m_info.fat32.OffsetOfFirstFAT = uint32_t(boot.getFATSectors512() * 512);
        // Comes after m_info is filled, because the table is built from that record. The 0 selects
        // the first FAT copy.
        m_fat = std::make_unique<FATTable>(&m_info, 0, &m_window);
    }

    bool fatValid() { return m_fat->isValid(); }
    FATTable& fat() { return *m_fat; }

    // Data clusters are numbered from 2, so cluster 2 lies at the first data sector. With four
    // 512-byte sectors per cluster, cluster 5 lies 12 sectors further on. `cluster` must be at
    // least 2, or the unsigned subtraction wraps around.
    uint64_t clusterSector(uint32_t cluster) const {
        return m_boot.getDataSectors512() + uint64_t(cluster - 2) * (m_boot.getClusterSize() / 512);
    }

    // Returns the 512-byte sectors in chain order, which for a fragmented directory is not
    // ascending order. For a deleted directory just the first cluster is used, because deletion
    // frees the links that led to the others.
    std::vector<uint64_t> chainSectors(uint32_t cluster, bool deleted) {
        std::vector<uint32_t> clusters;
        // Neither value is looked at: the sectors are those of the chain as far as it leads. The
        // size 0 passed below affects the comparison, not the clusters returned.
        int32_t status, comparison;
        if (deleted)
            clusters = {cluster};
        else
            m_fat->followChain(cluster, 0, clusters, status, comparison);
        std::vector<uint64_t> sectors;
        for (uint32_t c : clusters)
            for (uint64_t s = 0; s < m_boot.getClusterSize() / 512; ++s) sectors.push_back(clusterSector(c) + s);
        return sectors;
    }

    // Walks the tree with a list of directories still to read instead of recursion. The ASSERT
    // macros need a void function and leave this one alone, so after a failure the caller goes on
    // with the entries read so far.
    void read() {
        std::vector<uint64_t> root;
        if (auto* fat1x = dynamic_cast<const ComponentFAT1XBootSector*>(&m_boot)) {
            // On FAT12 and FAT16 the root is a fixed area that ends where the data clusters begin,
            // and no chain describes it.
            for (uint64_t s = fat1x->getRootSectors512(); s < fat1x->getDataSectors512(); ++s) root.push_back(s);
        } else {
            // On FAT32 the root is an ordinary cluster chain. The cast relies on a boot sector
            // that is not of the FAT12/16 class being a FAT32 one.
            root = chainSectors(static_cast<const ComponentFAT32BootSector&>(m_boot).getRootCluster(), false);
        }
        rootSector = root.front();
        std::vector<std::pair<std::string, std::vector<uint64_t>>> pending{{"", root}};
        DirectorySectorValidator validator;
        while (!pending.empty()) {
            // Copies the last element before it is removed. A reference would dangle after
            // pop_back, and the loop below also appends to `pending`.
            auto [path, sectors] = pending.back();
            pending.pop_back();
            directorySectors[path] = sectors;
            // Lives for the whole directory, not for one sector, so that a long name whose parts
            // end one sector and whose short entry begins the next is still joined.
            LongNameAccumulator longName;
            for (uint64_t s : sectors) {
                const uint8_t* data = m_window.getData(s * 512, 512);
                ASSERT_NE(data, nullptr);
                const int32_t result = validator.validate(data);
                ASSERT_NE(result, dsInvalid) << path << " sector " << s;
                for (const RawDirectoryEntry& entry : validator.getEntries()) {
                    const EntryClass kind = classifyEntry(entry.data(), validator.getLatestYear());
                    // Long-name parts stand in front of the short entry they belong to, so they
                    // are gathered until that entry arrives. Parts recognized as damaged are
                    // gathered as well.
                    if (kind.kind == ecLongName || isDamagedLongNamePart(entry.data())) {
                        longName.add(entry.data());
                        continue;
                    }
                    // Clearing keeps leftover parts from attaching to the next file. Skipping "."
                    // and ".." also keeps the walk finite, as they lead back to the directory
                    // itself and its parent.
                    if (kind.kind == ecLabel || kind.kind == ecDot || kind.kind == ecDotDot) {
                        longName.clear();
                        continue;
                    }
                    std::string shortName = shortNameText(entry.data());
                    if (uint8_t(shortName[0]) == 0xE5) shortName[0] = '_';  // the lost first character
                    // A stored 0x05 stands for a real first character 0xE5. This has to follow the
                    // deletion test above, or the restored character would be replaced by "_" as
                    // if the entry were deleted.
                    if (shortName[0] == 0x05) shortName[0] = char(0xE5);
                    // The long name wins when there is one. Its parts keep the full text after
                    // deletion, so "gone file.txt" appears complete while a deleted short name
                    // begins with "_".
                    const std::string name = longName.empty() ? shortName : longName.getName();
                    longName.clear();
                    Listed listed;
                    listed.directory = kind.kind == ecDirectory;
                    listed.deleted = entry[0] == 0xE5;
                    // The size is little-endian in bytes 28 to 31: 0B 00 00 00 is 11. The top byte
                    // is widened to unsigned before the shift, since a value of 0x80 or more
                    // shifted by 24 would not fit a signed int.
                    listed.size = uint32_t(entry[28] | entry[29] << 8 | entry[30] << 16 | uint32_t(entry[31]) << 24);
                    listed.cluster = kind.firstCluster;
                    const std::string full = path.empty() ? name : path + "/" + name;
                    entries[full] = listed;
                    // An entry without a data cluster is listed but not descended into. Deleted
                    // directories are read too, from their first cluster, so that names left in
                    // them can be compared with fls.
                    if (listed.directory && listed.cluster >= 2) pending.emplace_back(full, chainSectors(listed.cluster, listed.deleted));
                }
            }
        }
    }

    // Keys have no leading slash, as in "Documents/Deep/NOTE.TXT", to match the paths fls prints.
    // A second entry with the same path replaces the first.
    std::map<std::string, Listed> entries;
    std::map<std::string, std::vector<uint64_t>> directorySectors;  // relative to the volume
    uint64_t rootSector = 0;

private:
    const ComponentFATBootSector& m_boot;
    FileSystemInfo m_info;
    Utils::ClippedSubsetDataView m_window;
    // Declared after m_info and m_window because it is built from their addresses; members are
    // destroyed in reverse order, so the table goes first.
    std::unique_ptr<FATTable> m_fat;
};

}  // namespace

namespace {

// A volume read by the decoders: its medium, boot sector and directory tree.
struct ReadVolume {
    // Members are initialized in declaration order, so `view` must stay in front of `boot`, which
    // is read through it, and `tree` last, as it refers to *boot. If no boot sector is found,
    // `tree` stays null, so tests assert on `boot` before they use it.
    explicit ReadVolume(const Volume& volume) : view(*images->views.at(volume.image)), boot(readBootSector(view, volume)) {
        if (!boot) return;
        tree = std::make_unique<TreeReader>(view, volume, *boot);
        tree->read();
    }
    FsTest::SectorView& view;
    std::unique_ptr<ComponentFATBootSector> boot;
    std::unique_ptr<TreeReader> tree;
};

// One file or directory as "fls -r -p -l" lists it ("_" for a deleted
// name's lost first character); volume labels are left out.
struct FlsRow {
    bool directory;
    bool deleted;
    std::string inode;
    std::string path;
    // Kept as text because it is compared inside a composed line and not calculated with.
    std::string size;
};

// Rows of types other than d and r, and rows in another layout, are dropped silently. The callers'
// minimum counts guard against a listing that has become empty this way.
std::vector<FlsRow> listWithFls(const Volume& volume) {
    std::vector<FlsRow> listed;
    std::istringstream rows(readOnly("fls -r -p -l " + offsetOption(volume)));
    std::string line;
    // The groups are the type, the optional "* " of a deleted entry, the inode, the path up to the
    // next tab, and the size. The size is found from the end of the row, where it stands before
    // the two numeric owner columns; the times between are skipped.
    const std::regex row(R"(^([dr])/[dr] (\* )?(\d+):\t([^\t]*)\t.*\t(\d+)\t\d+\t\d+$)");
    for (std::smatch m; std::getline(rows, line);)
        if (std::regex_match(line, m, row) && line.find("(Volume Label Entry)") == std::string::npos)
            listed.push_back(FlsRow{m[1] == "d", m[2].matched, m[3], m[4], m[5]});
    return listed;
}

}  // namespace

class FatImageOracleTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because making and filling the images is slow. The tests
    // share them and so must not change them; DamagedImagesKeepWhatIsLeft works on a copy.
    static void SetUpTestSuite() {
        images = new Images;
        makeImages(*images);
    }
    static void TearDownTestSuite() {
        delete images;
        images = nullptr;
    }
    // Skipping here keeps the test body from running, so the tests can take a filled volume list
    // for granted.
    void SetUp() override {
        if (!images->missing.empty())
            GTEST_SKIP() << "tools missing (" << images->missing << "): install sleuthkit, mtools, dosfstools, fdisk";
    }
    static FsTest::SectorView& viewOf(const std::string& image) { return *images->views.at(image); }
};

TEST_F(FatImageOracleTest, BootSectorsMatchFsstat) {
    for (const Volume& volume : images->volumes) {
        SCOPED_TRACE(volumeLabel(volume));
        const std::string fsstat = readOnly("fsstat " + offsetOption(volume));
        FsTest::SectorView& view = viewOf(volume.image);
        std::unique_ptr<ComponentFATBootSector> boot = readBootSector(view, volume);
        ASSERT_NE(boot, nullptr);
        // For FAT12 and FAT16 the component type is compared with the file system type itself,
        // which requires the two enumerations to give these the same numbers.
        EXPECT_EQ(boot->getType(), volume.type == fstFAT32 ? ctFAT32BootSector : volume.type);
        EXPECT_EQ(boot->getBytesPerSector(), number(fsstat, R"(Sector Size: (\d+))"));
        EXPECT_EQ(boot->getFATOffset(), number(fsstat, R"(\* FAT 0: (\d+))"));
        // The second FAT begins right behind the first, so this checks the FAT length. Both sides
        // count in the volume's own sectors.
        EXPECT_EQ(boot->getFATOffset() + boot->getFatSectors(), number(fsstat, R"(\* FAT 1: (\d+))"));
        EXPECT_EQ(boot->getDataOffset(), number(fsstat, R"(Cluster Area: (\d+))"));
        EXPECT_EQ(boot->getClusterSize(), number(fsstat, R"(Cluster Size: (\d+))"));
        // Numbering starts at 2, so n clusters end at n + 1: 100 clusters are the range 2 - 101.
        EXPECT_EQ(boot->getClusterCount() + 1, number(fsstat, R"(Total Cluster Range: 2 - (\d+))"));
        // fsstat's range includes its last sector, hence the + 1, and counts in the volume's own
        // sectors. A range of 0 - 16383 with 2048-byte sectors gives 65536 sectors of 512 bytes.
        EXPECT_EQ(boot->getVolumeSectors512(),
                  (number(fsstat, R"(Total Range: 0 - (\d+))") + 1) * boot->getBytesPerSector() / 512);
        const uint64_t rootStart = number(fsstat, R"(Root Directory: (\d+) -)");
        if (auto* fat1x = dynamic_cast<ComponentFAT1XBootSector*>(boot.get())) {
            EXPECT_EQ(fat1x->getRootOffset(), rootStart);
        } else {
            auto& fat32 = static_cast<ComponentFAT32BootSector&>(*boot);
            // The root is located through its cluster number; root cluster 2 gives the data offset
            // itself.
            EXPECT_EQ(fat32.getDataOffset() + uint64_t(fat32.getRootCluster() - 2) * fat32.getSectorsPerCluster(),
                      rootStart);
            ASSERT_EQ(fat32.getChildren().size(), 1u);  // the backup at 6
            EXPECT_EQ(fat32.getChildren()[0]->getSector(),
                      volume.offset + number(fsstat, R"(Backup Boot Sector: (\d+))"));
        }
    }
}

// Partitions are compared as sets of start, length and type, and tables as sets of sectors, so the
// order of listing does not matter.
TEST_F(FatImageOracleTest, PartitionTableMatchesMmls) {
    const std::string image = images->volumes.back().image;
    const std::string mmls = readOnly("mmls '" + image + "'");
    FsTest::SectorView& view = viewOf(image);
    std::vector<uint8_t> data(view.sector(0), view.sector(0) + 512);
    std::unique_ptr<Component> found = AnalyzerMBRPartitionScheme().analyze(data.data(), 0, view);
    ASSERT_NE(found, nullptr);
    auto& mbr = static_cast<ComponentMasterBootRecord&>(*found);

    // mmls rows: slot, start, end, length, description ending in the type.
    std::set<std::tuple<uint64_t, uint64_t, uint32_t>> primary, logical, ours, oursLogical;
    std::set<uint64_t> tables, ourTables;
    std::istringstream rows(mmls);
    std::string line;
    // Captures slot, start, length and description; the end column is matched but not kept.
    // Headings do not match and are passed over.
    const std::regex row(R"(^\d+:\s+(\S+)\s+(\d+)\s+\d+\s+(\d+)\s+(.*)$)");
    bool firstExtended = true;
    while (std::getline(rows, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, row)) continue;
        const std::string slot = m[1];
        const uint64_t start = std::stoull(m[2]), length = std::stoull(m[3]);
        const std::string description = m[4];
        std::smatch type;
        const bool typed = std::regex_search(description, type, std::regex(R"(\(0x([0-9a-f]+)\))"));
        // Has to come before the test for a type: the rows of the tables themselves carry no
        // "(0x..)" and would be dropped by it.
        if (description.find("Extended Table") != std::string::npos && start != 0) tables.insert(start);
        if (!typed) continue;
        const uint32_t typeValue = uint32_t(std::stoul(type[1], nullptr, 16));
        if (slot == "Meta") {
            // Later Meta rows with a type are links from one extended table to the next, not
            // partitions, so they go into neither set.
            if (firstExtended) primary.emplace(start, length, typeValue);  // the primary table's extended entry
            firstExtended = false;
        } else if (slot.rfind("000:", 0) == 0) {
            primary.emplace(start, length, typeValue);
        } else {
            // Slots that do not begin with "000:" belong to the extended tables, so these are the
            // logical volumes.
            logical.emplace(start, length, typeValue);
        }
    }
    for (const PartitionEntry& entry : mbr.getPartitions()) ours.emplace(entry.start, entry.count, entry.type);
    for (const auto& child : mbr.getChildren()) {
        auto& ebr = static_cast<const ComponentExtendedBootRecord&>(*child);
        ourTables.insert(ebr.getSector());
        oursLogical.emplace(ebr.getPartitionStart(), ebr.getPartitionCount(), ebr.getPartitionType());
    }
    EXPECT_EQ(ours, primary);
    EXPECT_EQ(oursLogical, logical);
    EXPECT_EQ(ourTables, tables);
    // Two logical volumes need two extended tables. Without this count, a change in mmls's wording
    // could leave both table sets empty and equal.
    EXPECT_EQ(tables.size(), 2u);
}

TEST_F(FatImageOracleTest, DirectoryEntriesMatchFls) {
    for (const Volume& volume : images->volumes) {
        SCOPED_TRACE(volumeLabel(volume));
        ReadVolume read(volume);
        ASSERT_NE(read.boot, nullptr);
        ASSERT_TRUE(read.tree->fatValid());
        // Entries become one line of text on both sides, such as "r * OLD/gone file.txt 11": kind,
        // deletion mark, path and size. Directories get size 0 on both sides, so their sizes are
        // left out of the comparison.
        std::set<std::string> fromFls, fromUs;
        for (const FlsRow& row : listWithFls(volume))
            fromFls.insert(std::string(row.directory ? "d " : "r ") + (row.deleted ? "* " : "") + row.path + " " +
                           (row.directory ? "0" : row.size));
        for (const auto& [path, listed] : read.tree->entries)
            fromUs.insert(std::string(listed.directory ? "d " : "r ") + (listed.deleted ? "* " : "") + path + " " +
                          std::to_string(listed.directory ? 0 : listed.size));
        EXPECT_EQ(fromUs, fromFls);
        // populate creates 27 names, so this catches a listing or a parser that yields next to
        // nothing on both sides.
        EXPECT_GE(fromUs.size(), 25u);
        EXPECT_TRUE(fromUs.count("r * OLD/gone file.txt 11"));
        EXPECT_TRUE(fromUs.count("d * _MPTY 0"));
    }
}

TEST_F(FatImageOracleTest, ChainsMatchIstatSectors) {
    for (const Volume& volume : images->volumes) {
        SCOPED_TRACE(volumeLabel(volume));
        ReadVolume read(volume);
        ASSERT_NE(read.boot, nullptr);
        const ComponentFATBootSector* boot = read.boot.get();
        TreeReader& tree = *read.tree;
        std::map<std::string, std::string> inodes;
        for (const FlsRow& row : listWithFls(volume))
            if (!row.directory) inodes[row.path] = row.inode;
        // Number of 512-byte sectors in one of the volume's own, 4 for 2048-byte sectors. istat
        // counts in the volume's own, so results of clusterSector are divided by it.
        const uint32_t ownPer512 = boot->getBytesPerSector() / 512;
        size_t compared = 0;
        for (const auto& [path, listed] : tree.entries) {
            // Files of several clusters, deleted files and one small file.
            const bool interesting = listed.size > boot->getClusterSize() || listed.deleted || path == "README.TXT";
            if (listed.directory || listed.size == 0 || !inodes.count(path) || !interesting) continue;
            SCOPED_TRACE(path);
            const std::string istat = shell("istat " + offsetOption(volume) + " " + inodes[path]);
            std::vector<uint64_t> theirs;
            // Starts behind the 8 characters of "Sectors:" and reads numbers until something else,
            // or the end of the text, stops the stream.
            std::istringstream numbers(istat.substr(istat.find("Sectors:") + 8));
            for (uint64_t s; numbers >> s;)
                if (s != 0) theirs.push_back(s);  // 0 stands for sectors past the size
            std::vector<uint32_t> clusters;
            int32_t status, comparison;
            tree.fat().followChain(listed.cluster, listed.size, clusters, status, comparison);
            if (listed.deleted) {
                // A deleted file's chain is gone: only its first cluster is known.
                ASSERT_FALSE(theirs.empty());
                EXPECT_EQ(tree.clusterSector(listed.cluster) / ownPer512, theirs.front());
                continue;
            }
            EXPECT_EQ(status, chainEnded);
            EXPECT_EQ(comparison, chainLengthMatches);
            std::vector<uint64_t> ours;
            // The order of the chain is kept and not sorted, so a fragmented file matches only if
            // its pieces come in the same sequence as in istat's list.
            for (uint32_t c : clusters)
                for (uint64_t s = 0; s < boot->getSectorsPerCluster(); ++s)
                    ours.push_back(tree.clusterSector(c) / ownPer512 + s);
            // Our list covers whole clusters, including sectors behind the file's end, so it is
            // cut to istat's length. If it were too short, the min would leave it so and the
            // comparison would fail.
            ours.resize(std::min(ours.size(), theirs.size()));  // istat lists the sectors the size needs
            EXPECT_EQ(ours, theirs);
            ++compared;
        }
        // Deleted files are not counted, so this asks for README.TXT and the two files of several
        // clusters.
        EXPECT_GE(compared, 3u);
    }
}

namespace {

// Every analyzer on every sector, in the order a full scan tries them: a
// structure that owns its sectors is skipped over, a FAT table only by its own
// analyzer. Children come out of their parent as components of their own.
std::vector<std::unique_ptr<Component>> scanEverySector(FsTest::SectorView& view) {
    std::vector<std::unique_ptr<Analyzer>> analyzers = FsTest::allAnalyzers();
    // One position per analyzer, from which it may be tried again. This lets an analyzer step over
    // its own find while the others still look at those sectors.
    std::vector<uint64_t> skipUntil(analyzers.size(), 0);
    // Extents of children that own their sectors. They may lie far ahead of their parent, so they
    // are remembered and passed over when the scan gets there.
    SectorRangeSet covered;
    std::vector<std::unique_ptr<Component>> found;
    std::vector<uint8_t> data(512);
    const uint64_t sectors = view.getBlockCount();
    for (uint64_t position = 0; position < sectors;) {
        if (covered.contains({position, 1})) {
            ++position;
            continue;
        }
        bool moved = false;
        for (size_t i = 0; i < analyzers.size() && !moved; ++i) {
            if (skipUntil[i] > position) continue;
            // The buffer is filled anew before each analyzer is tried, so nothing left in it by an
            // earlier one can matter.
            std::copy(view.sector(position), view.sector(position) + 512, data.begin());
            std::unique_ptr<Component> component = analyzers[i]->analyze(data.data(), position, view);
            if (!component) continue;
            // A component reporting no sectors still counts as one, or the scan would stay at this
            // position forever.
            const uint64_t next = position + std::max<uint64_t>(1, component->getSectorCount());
            for (auto& child : component->takeChildren()) {
                if (child->occupiesExtent()) covered.insert({child->getSector(), child->getSectorCount()});
                found.push_back(std::move(child));
            }
            // Asked before the component is moved into the list, after which the pointer is null.
            // The children are taken out earlier for the same reason.
            const bool occupies = component->occupiesExtent();
            found.push_back(std::move(component));
            if (occupies) {
                position = next;
                moved = true;
            } else {
                // The position stays, and the remaining analyzers still get to see this sector.
                skipUntil[i] = next;
            }
        }
        if (!moved) ++position;
    }
    return found;
}

}  // namespace

namespace {

// What the analyzers should find on an image, from mmls, fsstat and the
// directory tree: "KIND sector [details]" per structure. `directorySectors`
// receives every sector of every directory.
std::set<std::string> expectedStructures(const std::string& image, const std::vector<const Volume*>& volumes,
                                         FsTest::SectorView& view, std::set<uint64_t>& directorySectors) {
    std::set<std::string> expected;
    // A first volume that does not begin at sector 0 marks a partitioned image; mmls is run for
    // that kind alone. `volumes` must not be empty.
    if (volumes.front()->offset != 0) {
        // Master boot record and extended boot records where mmls lists the tables.
        std::istringstream rows(readOnly("mmls '" + image + "'"));
        std::string line;
        // The second group decides between MBR and EBR. mmls pads its numbers with zeros, so the
        // start is converted to a number and back: "0000024576" becomes "24576".
        const std::regex table(R"(^\d+:\s+Meta\s+(\d+)\s+\d+\s+\d+\s+(Primary|Extended) Table)");
        for (std::smatch m; std::getline(rows, line);)
            if (std::regex_search(line, m, table))
                expected.insert(std::string(m[2] == "Primary" ? "MBR " : "EBR ") + std::to_string(std::stoull(m[1].str())));
    }
    for (const Volume* volume : volumes) {
        const std::string fsstat = readOnly("fsstat " + offsetOption(*volume));
        // fsstat's positions count in the volume's own sectors, so they are multiplied by this
        // before the volume's offset, already in 512-byte sectors, is added.
        const uint64_t perSector = number(fsstat, R"(Sector Size: (\d+))") / 512;
        const uint64_t fat0 = number(fsstat, R"(\* FAT 0: (\d+))");
        const uint64_t fat1 = number(fsstat, R"(\* FAT 1: (\d+))");
        const uint64_t first = volume->offset;
        const char* bootName = volume->type == fstFAT12 ? "FAT12BS " : volume->type == fstFAT16 ? "FAT16BS " : "FAT32BS ";
        const char* tableName =
            volume->type == fstFAT12 ? "FAT12Table " : volume->type == fstFAT16 ? "FAT16Table " : "FAT32Table ";
        expected.insert(bootName + std::to_string(first));
        if (volume->type == fstFAT32)
            expected.insert("FAT32BS " + std::to_string(first + perSector * number(fsstat, R"(Backup Boot Sector: (\d+))")));
        // Gives text such as "FAT16Table 4 copies 2 of 32". The length of a copy is the distance
        // between the starts of the two FATs.
        expected.insert(tableName + std::to_string(first + fat0 * perSector) + " copies 2 of " +
                        std::to_string((fat1 - fat0) * perSector));
        std::unique_ptr<ComponentFATBootSector> boot = readBootSector(view, *volume);
        if (!boot) {
            ADD_FAILURE() << "no boot sector at " << first;
            continue;
        }
        // Directory positions come from our own reader and not from a tool. They are as good as
        // DirectoryEntriesMatchFls and ChainsMatchIstatSectors show the reader to be.
        TreeReader tree(view, *volume, *boot);
        tree.read();
        for (const auto& [path, sectors] : tree.directorySectors) {
            // A directory is expected once, at its first sector. Its remaining sectors go into
            // `directorySectors`, where foundStructures looks up later clusters found by
            // themselves.
            expected.insert("DIR " + std::to_string(first + sectors.front()) + (path.empty() ? " root" : " start"));
            for (uint64_t s : sectors) directorySectors.insert(first + s);
        }
    }
    return expected;
}

// What a scan of every sector finds, in the same notation. A directory's later
// cluster found on its own must lie in `directorySectors`.
std::set<std::string> foundStructures(FsTest::SectorView& view, const std::set<uint64_t>& directorySectors) {
    std::set<std::string> found;
    for (const auto& component : scanEverySector(view)) {
        const std::string at = std::to_string(component->getSector());
        switch (component->getType()) {
        case ctMasterBootRecord: found.insert("MBR " + at); break;
        case ctExtendedBootRecord: found.insert("EBR " + at); break;
        case ctFAT12BootSector: found.insert("FAT12BS " + at); break;
        case ctFAT16BootSector: found.insert("FAT16BS " + at); break;
        case ctFAT32BootSector:
        // The backup gets the same name as the main boot sector, as in expectedStructures; the
        // sector number tells them apart.
        case ctFAT32BackupBootSector: found.insert("FAT32BS " + at); break;
        case ctFAT12Table:
        case ctFAT16Table: {
            auto& table = static_cast<const ComponentFAT1XTable&>(*component);
            found.insert(std::string(table.getType() == ctFAT12Table ? "FAT12Table " : "FAT16Table ") + at +
                         " copies " + std::to_string(table.getCopyCount()) + " of " +
                         std::to_string(table.getSectorsPerCopy()));
            break;
        }
        case ctFAT32Table: {
            auto& table = static_cast<const ComponentFAT32Table&>(*component);
            found.insert("FAT32Table " + at + " copies " + std::to_string(table.getFATCount()) + " of " +
                         std::to_string(table.getFATSectors()));
            break;
        }
        case ctFATDirectory: {
            auto& dir = static_cast<const ComponentFATDirectory&>(*component);
            if (dir.getFields().ContainsStart)
                found.insert("DIR " + at + (dir.getFields().Root ? " root" : " start"));
            else
                EXPECT_TRUE(directorySectors.count(component->getSector())) << component->toString();
            break;
        }
        // A structure of another kind is a false find on these images, so it fails the test even
        // though it is not put into the set.
        default: ADD_FAILURE() << component->toString();
        }
    }
    return found;
}

// The pointers lead into images->volumes, which is not changed after the set-up. Volumes keep
// their order there, which for the partitioned image is ascending by offset.
std::map<std::string, std::vector<const Volume*>> volumesByImage() {
    std::map<std::string, std::vector<const Volume*>> byImage;
    for (const Volume& volume : images->volumes) byImage[volume.image].push_back(&volume);
    return byImage;
}

}  // namespace

TEST_F(FatImageOracleTest, AnalyzersFindEveryStructureWhereTheSleuthKitPlacesIt) {
    for (const auto& [image, volumes] : volumesByImage()) {
        SCOPED_TRACE(image);
        FsTest::SectorView& view = viewOf(image);
        std::set<uint64_t> directorySectors;
        const std::set<std::string> expected = expectedStructures(image, volumes, view, directorySectors);
        // The sets must be equal, so a false find fails the test just as a missed structure does.
        EXPECT_EQ(foundStructures(view, directorySectors), expected);
    }
}

TEST_F(FatImageOracleTest, DamagedImagesKeepWhatIsLeft) {
    const auto byImage = volumesByImage();
    const std::string image = images->volumes.back().image;  // the partitioned one
    FsTest::SectorView view(viewOf(image).bytes());  // a copy to damage
    std::set<uint64_t> directorySectors;
    // Worked out before the damage, because it reads boot sectors and directories from this same
    // view. The steps below then change both the bytes and the expected set.
    std::set<std::string> expected = expectedStructures(image, byImage.at(image), view, directorySectors);

    // MBR wiped: the first extended boot record now looks like a master
    // record whose chain leads to the second.
    std::fill(view.bytes().begin(), view.bytes().begin() + 512, 0);
    expected.erase("MBR 0");
    expected.erase("EBR 24576");
    expected.insert("MBR 24576");
    // FAT32 boot sector zeroed: the backup is still found, as a boot sector.
    std::fill(view.bytes().begin() + 69632 * 512, view.bytes().begin() + 69633 * 512, 0);
    // The entry for the backup stays in the set and must still be found without the main sector to
    // lead to it.
    expected.erase("FAT32BS 69632");
    // The FAT12 volume's second FAT copy zeroed: one copy remains, and since
    // zeros read as free entries it spans on to the root that follows them.
    std::string fat12Table;
    // The partitioned image has a single FAT12 volume, so at most one entry fits.
    for (const std::string& entry : expected)
        if (entry.rfind("FAT12Table ", 0) == 0) fat12Table = entry;
    ASSERT_FALSE(fat12Table.empty());
    // "FAT12Table " has 11 characters, and the conversion stops at the space after the number. The
    // sectors per copy stand behind the last space.
    const uint64_t fat12Start = std::stoull(fat12Table.substr(11));
    const uint64_t perCopy = std::stoull(fat12Table.substr(fat12Table.rfind(' ') + 1));
    std::fill(view.bytes().begin() + (fat12Start + perCopy) * 512,
              view.bytes().begin() + (fat12Start + 2 * perCopy) * 512, 0);
    expected.erase(fat12Table);
    // With 8 sectors per copy, for example, "copies 2 of 8" becomes "copies 1 of 16": the zeroed
    // second copy is counted into the first.
    expected.insert("FAT12Table " + std::to_string(fat12Start) + " copies 1 of " + std::to_string(2 * perCopy));

    EXPECT_EQ(foundStructures(view, directorySectors), expected);
}
