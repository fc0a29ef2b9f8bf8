// kxscan over hostile media made in the set-up: headers whose sizes claim far
// more than the medium holds, repeated at every sector or file after file, FAT
// entries of 0xFFFFFFFF bytes and folder trees deep or wide. Whatever they
// claim, the bytes written (finds whole or not, and the folders) stay within
// twice the medium.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Commands.h"
#include "ImageSource.h"
#include "Options.h"
#include "OutputTree.h"
#include "ScanInProcess.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Writes the four bytes of v into s in place, so s must already reach at + 3. For 0x01020304 the
// default order stores 04 03 02 01, and big stores 01 02 03 04.
void put32(std::string& s, size_t at, uint32_t v, bool big = false) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (big ? 24 - 8 * i : 8 * i));
}

std::string le32(uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}

std::string be32(uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v, true);
    return s;
}

// Keeps the low 16 bits and drops the rest, low byte first: 273 (0x0111) becomes 11 01.
std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }

// A 44-byte header for 16-bit stereo at 44,100 Hz (44,100 * 4 = 176,400 bytes a second) with no
// samples behind it. The two sizes go in as given, so a caller can claim far more than follows.
std::string wave(uint32_t riffSize, uint32_t dataSize) {
    return "RIFF" + le32(riffSize) + "WAVEfmt " + le32(16) + le16(1) + le16(2) + le32(44100) + le32(176400) +
           le16(4) + le16(16) + "data" + le32(dataSize);
}

// A 64x64 grey TIFF with one strip; the count of the tag `bent` (0: none) is
// 0x04000001 instead of 1.
std::string tiff(uint16_t bent) {
    struct Tag {
        uint16_t id, type;
        uint32_t value;
    };
    // The ids rise, as TIFF asks of a directory. Type 3 is a 16-bit value and type 4 a 32-bit one;
    // both can go out through le32 because a little-endian short sits in the first two of the four
    // value bytes.
    const Tag tags[] = {{256, 3, 64}, {257, 3, 64}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                        {273, 4, 128}, {277, 3, 1}, {278, 3, 64}, {279, 4, 4096}};
    std::string t = "II*" + std::string(1, '\0') + le32(8) + le16(9);
    for (const Tag& tag : tags)
        t += le16(tag.id) + le16(tag.type) + le32(tag.id == bent ? 0x04000001 : 1) + le32(tag.value);
    t += le32(0);
    // The header, the entry count, nine entries and the closing offset take 8 + 2 + 9 * 12 + 4 =
    // 122 bytes. Padding to 128 puts the strip where tag 273 says it starts.
    t.resize(128, '\0');
    // 64 * 64 pixels of one byte make the 4,096 bytes tag 279 states. With bent as the seed, two
    // calls for the same tag return the same file.
    return t + TestSupport::randomBytes(4096, bent);
}

// Runs `kxscan scan IMAGE --sink null ARGS...`; the summary line.
std::string scanSummary(const std::string& image, std::vector<std::string> extra = {}) {
    // Goes through the real option parser, so the arguments have the form of a command line. If
    // parsing or opening fails, the error text is returned in place of the summary, and field()
    // then finds no value in it.
    std::vector<std::string> args = {"kxscan", "scan", image, "--sink", "null"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // argv points into the strings of args, so args must not grow or change after this loop.
    for (auto& a : args) argv.push_back(a.data());
    KxScan::Options options;
    std::string error;
    if (!KxScan::parseOptions(int(argv.size()), argv.data(), options, error)) return error;
    KxScan::ImageSource source;
    if (source.open(options, error) != resOK) return error;
    std::FILE* out = std::tmpfile();
    // The status is not looked at here; callers judge the scan by the numbers in the printed line.
    KxScan::runScan(options, source, out);
    std::rewind(out);
    char line[4096] = {};
    // Takes the first line printed, up to 4,095 characters. A scan that prints nothing gives an
    // empty string, which field() reports as missing.
    std::string printed = std::fgets(line, sizeof line, out) ? line : "";
    std::fclose(out);
    return printed;
}


// Finds the name with its quotes and colon and reads the number behind them; the 3 skips those two
// quotes and the colon. A missing name gives UINT64_MAX, which breaks any upper bound it is
// compared with, so an error text cannot pass for a small count.
uint64_t field(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? UINT64_MAX : std::stoull(json.substr(at + name.size() + 3));
}

void writeImage(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before a scan opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// build is a function so that each image is made when the test reaches it and released before the
// next one, not all at start-up.
struct HostileMedium {
    const char* name;
    std::function<std::string()> build;
};

// Fills the image with repeatable noise, then lays head(sector) over the start of each 512-byte
// sector. The size should be a multiple of 512 and a head no longer than a sector, or the last
// replace could lengthen the image.
std::string everySector(size_t size, const std::function<std::string(size_t)>& head) {
    std::string image = TestSupport::randomBytes(size, 7);
    for (size_t sector = 0; sector * 512 < size; ++sector) {
        const std::string h = head(sector);
        image.replace(sector * 512, h.size(), h);
    }
    return image;
}

// The first 16 bytes of files of many types.
std::vector<std::string> fileHeads() {
    const std::string nul(1, '\0');
    std::vector<std::string> heads = {
        "\xFF\xD8\xFF\xE1\x40\x00" "Exif" + nul + nul + "MM" + nul + "*",
        "\xFF\xD8\xFF\xE0" + nul + "\x10JFIF" + nul + "\x01\x01" + nul + nul + "\x01",
        "\x89PNG\r\n\x1A\n" + nul + nul + nul + "\x0DIHDR",
        "GIF89a\x40\x01\xF0" + nul + "\xF7" + nul + nul + "!\xF9\x04",
        wave(0x7FFFFFFF, 0x7FFFFFFF).substr(0, 16),
        "RIFF" + le32(0x7FFFFFFF) + "AVI LIST",
        "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1",
        "PK\x03\x04\x14" + nul + nul + nul + "\x08" + nul + "\x21\x4B" + le32(0x7FFFFFFF).substr(0, 4),
        "BM" + le32(0x7FFFFFFF) + nul + nul + nul + nul + le32(54) + "\x28" + nul,
        "II*" + nul + le32(8) + le16(1) + le16(273) + le16(4) + "\x01" + nul,
        "MM" + nul + "*" + be32(8) + nul + "\x01\x01" + "\x11" + nul + "\x04" + nul + nul,
        "OggS" + nul + "\x02" + std::string(8, '\0') + "\x01" + nul,
        "ID3\x03" + nul + nul + "\x7F\x7F\x7F\x7FTIT2" + nul + nul,
        "FWS\x0A" + le32(0x7FFFFFFF) + "\x78" + nul + "\x05\x5F" + nul + nul + "\x0F\xA0",
        "FLV\x01\x05" + nul + nul + nul + "\x09" + nul + nul + nul + nul + "\x12" + nul + "\x10",
        nul + nul + nul + "\x18" + "ftypmp42" + nul + nul + nul + nul,
        "FORM" + be32(0x7FFFFFFF) + "AIFFCOMM",
        "Rar!\x1A\x07" + nul + "\xCF\x90\x73" + nul + nul + "\x0D" + nul + nul + nul,
        "MThd" + be32(6) + nul + "\x01" + nul + "\x02\x01\xE0MT",
        "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9" + nul + "\xAA" + nul + "\x62\xCE\x6C",
        ".RMF" + nul + nul + nul + "\x12" + nul + "\x01" + nul + nul + nul + nul + nul + nul,
    };
    // One length for all heads, so each sector of the medium has 16 bytes of header and 496 of
    // noise.
    for (std::string& h : heads) h.resize(16, '\0');
    return heads;
}

const HostileMedium contentMedia[] = {
    {"a wave header claiming 0x7FFFFFFF bytes at every sector",
     [] { return everySector(1 << 20, [](size_t) { return wave(0x7FFFFFFF, 0x7FFFFFFF); }); }},
    {"copies of a TIFF with one tag's count 0x04000001",
     [] {
         std::string image;
         // Each copy is padded with zeros to 512 KiB, so the eight make 4 MiB. Tags 256 and 273
         // come twice, which puts identical files at different places.
         for (uint16_t tag : {256, 257, 258, 273, 279, 278, 256, 273})
             image += tiff(tag) + std::string((1 << 19) - tiff(tag).size(), '\0');
         return image;
     }},
    {"sample files whose size fields say 0x01000000",
     [] {
         std::string image;
         // Each round adds exactly 16,384 bytes, so 4 MiB holds 256 files, 64 of each kind. A
         // single claim of 0x01000000 bytes (16 MiB) is already four times the whole medium.
         for (uint32_t i = 0; image.size() < (4u << 20); ++i) {
             std::string file;
             switch (i % 4) {
             case 0: file = wave(0x01000000, 0x01000000); break;
             case 1: file = "RIFF" + le32(0x01000000) + "AVI LIST" + le32(0x01000000) + "hdrlavih"; break;
             case 2: file = "FORM" + be32(0x01000000) + "AIFFCOMM" + be32(18) + std::string(18, '\x01'); break;
             default: file = "BM" + le32(0x01000000) + le32(0) + le32(54) + le32(40) + le32(64) + le32(64); break;
             }
             // The seed i gives each file different noise. The header must stay under 16,384
             // bytes, or the unsigned subtraction would wrap.
             image += file + TestSupport::randomBytes(16384 - file.size(), i);
         }
         return image;
     }},
    {"every sector starting with another file's first 16 bytes",
     [] {
         const std::vector<std::string> heads = fileHeads();
         return everySector(4 << 20, [&](size_t sector) { return heads[sector % heads.size()]; });
     }},
};

class KxScanHostileOutputTest : public ::testing::Test {
protected:
    fs::path path(const char* name) const { return fs::path(m_dir.path()) / name; }
    ScratchFolder m_dir;
};

TEST_F(KxScanHostileOutputTest, ContentFindsWriteAtMostTwiceTheMedium) {
    for (const HostileMedium& medium : contentMedia) {
        SCOPED_TRACE(medium.name);
        const std::string image = medium.build();
        const fs::path file = path("medium.img");
        writeImage(file, image);
        for (const char* overlap : {"", "--no-overlap"}) {
            std::vector<std::string> extra;
            // The empty string stands for a run without the option; passing it on would hand the
            // parser an empty argument.
            if (*overlap) extra.push_back(overlap);
            const std::string json = scanSummary(file.string(), extra);
            // Stops with the returned text when there is no count, for example after a parse
            // error.
            ASSERT_NE(field(json, "bytes_written"), UINT64_MAX) << json;
            EXPECT_LE(field(json, "bytes_written"), 2 * image.size()) << overlap << " " << json;
        }
    }
}

// A FAT16 volume of eight files whose entries say 0xFFFFFFFF bytes: a live
// file is its cluster chain, not the volume from its first cluster on; deleted
// ones (their chains still in the FAT, so the free clusters behind them are
// all they could hold) stay within twice the medium all together.
TEST_F(KxScanHostileOutputTest, FatEntriesOfFourGigabytesWriteTheirChainsOnly) {
    for (const char* tool : {"mkfs.vfat", "mcopy"})
        if (!TestSupport::hasTool(tool)) GTEST_SKIP() << "missing: " << tool;
    const fs::path image = path("fat16.img");
    const fs::path sample = path("sample.bin");
    writeImage(sample, TestSupport::randomBytes(100000, 3));
    struct Case {
        int deleted;  // of the eight entries, the first ones
        // 100,000 / 2,048 is 48.8, so a chain has 49 clusters or 100,352 bytes, and eight live
        // files give 802,816.
        uint64_t written;  // 0: at most twice the medium
    };
    // Each chain is 100,000 bytes in 2 KiB clusters.
    for (const Case c : {Case{0, 8u * 100352}, Case{4, 0}}) {
        SCOPED_TRACE(std::to_string(c.deleted) + " deleted");
        // The image is removed and made anew for each case, so entries changed in the last round
        // are gone. Four sectors of 512 bytes make the 2 KiB cluster the expected count rests on.
        std::string command = "export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1; rm -f '" + image.string() +
                              "'; truncate -s 16M '" + image.string() + "' && mkfs.vfat -F 16 -s 4 '" +
                              image.string() + "' >/dev/null";
        for (int i = 0; i < 8; ++i)
            command += " && mcopy -i '" + image.string() + "' '" + sample.string() + "' ::/FILE" +
                       std::to_string(i) + ".BIN";
        ASSERT_EQ(TestSupport::runCommand(command).status, 0) << command;

        std::fstream volume(image, std::ios::in | std::ios::out | std::ios::binary);
        char boot[512];
        volume.read(boot, sizeof boot);
        // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended where char is
        // signed.
        const auto u16 = [&](int at) { return uint32_t(uint8_t(boot[at])) | uint32_t(uint8_t(boot[at + 1])) << 8; };
        // The FAT16 root folder follows the reserved sectors (offset 14) and the FATs (their
        // number at 16, sectors in each at 22). With 4 reserved sectors and two FATs of 32, it
        // starts at (4 + 64) * 512 = 34,816.
        const uint64_t root = (u16(14) + uint8_t(boot[16]) * u16(22)) * 512ull;
        int bent = 0;
        for (int i = 0; i < 16; ++i) {
            char entry[32];
            volume.seekg(std::streamoff(root + 32 * i));
            volume.read(entry, sizeof entry);
            // Passes over slots that hold something else, such as a volume label or an empty
            // entry.
            if (std::memcmp(entry, "FILE", 4) != 0) continue;
            // The size is the last four bytes of the 32-byte entry. The seek is also needed
            // because a file stream may not go from reading to writing without one.
            volume.seekp(std::streamoff(root + 32 * i + 28));
            volume.write("\xFF\xFF\xFF\xFF", 4);
            if (bent < c.deleted) {
                volume.seekp(std::streamoff(root + 32 * i));
                // 0xE5 as the first name byte marks the entry deleted. The FAT is left alone, so
                // the clusters still count as in use.
                volume.write("\xE5", 1);
            }
            ++bent;
        }
        // Flushes the changed entries to the file before the scans read it.
        volume.close();
        ASSERT_EQ(bent, 8);

        for (const char* mode : {"0", "1", "2"}) {
            SCOPED_TRACE(mode);
            const std::string json =
                scanSummary(image.string(), {"--fs", "--layout-mode", mode, "--volume-mode", mode});
            // Live files must match exactly. The false size cannot trim the last cluster, so its
            // 352 bytes past the sample are counted too.
            if (c.written)
                EXPECT_EQ(field(json, "bytes_written"), c.written) << json;
            else
                EXPECT_LE(field(json, "bytes_written"), 2 * fs::file_size(image)) << json;
        }
    }
}

// Writes the medium the Python expression `call` makes with the module `h`,
// tools/kxscan/hostile-images.py.
bool hostileImage(const fs::path& file, const std::string& call) {
    // The script is loaded by its path because a module name with a hyphen cannot stand in an
    // import statement. The call lands inside a double-quoted shell argument, so it must hold no
    // double quotes or other characters the shell acts on there.
    const std::string script = std::string(KXSCAN_SOURCE_DIR) + "/hostile-images.py";
    const std::string command =
        "python3 -c \"import importlib.util as u; s = u.spec_from_file_location('h', '" + script +
        "'); h = u.module_from_spec(s); s.loader.exec_module(h); open('" + file.string() + "', 'wb').write(" + call +
        ")\"";
    return TestSupport::runCommand(command).status == 0;
}

// Folders nested deep with a file in each of the deepest levels, and folders
// side by side with a file each, on cards of 2 MB: every file comes back with
// its content, folders stop at a depth whose paths still open, and the disk
// space of the folders with the files' bytes stays within twice the card.
TEST_F(KxScanHostileOutputTest, NestedAndWideFoldersStayWithinTwiceTheCard) {
    if (!TestSupport::hasTool("python3")) GTEST_SKIP() << "missing: python3";
    struct Case {
        const char* name;
        const char* call;
        size_t files;
    } cases[] = {
        {"3,000 deep", "h.nested(3000, 50, deepest=True)", 50},
        {"2,000 side by side", "h.wide(2000)", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path image = path("nest.img");
        ASSERT_TRUE(hostileImage(image, c.call));
        const uint64_t card = fs::file_size(image);
        const fs::path out = path("out");
        // Both cases use the same output folder; files left from the first would be counted in the
        // second.
        fs::remove_all(out);
        std::string json;
        ASSERT_EQ(scanInProcess(image.string(), out.string(), {}, &json), 0) << json;
        EXPECT_LE(field(json, "bytes_written"), 2 * card) << json;

        uint64_t folderBytes = 0, fileBytes = 0;
        size_t files = 0, depth = 0;
        for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
            struct stat st {};
            ASSERT_EQ(::lstat(it->path().c_str(), &st), 0);
            if (S_ISDIR(st.st_mode)) {
                // st_blocks counts units of 512 bytes on Linux, whatever block size the file
                // system has, so this is the space a folder really takes.
                folderBytes += uint64_t(st.st_blocks) * 512;
                // The iterator's depth is 0 for entries directly in the output folder, so adding 1
                // counts levels from 1.
                depth = std::max(depth, size_t(it.depth()) + 1);
                continue;
            }
            ++files;
            fileBytes += uint64_t(st.st_size);
            // Each file's content names its number: "file N " eight times.
            const std::string content = ScratchFolder::read(it->path().string());
            // The search starts at 5, just past "file ", and finds the space after the number. In
            // "file 12 file 12 " that is position 7, so the first 8 characters, "file 12 ", are
            // taken and repeated for the comparison.
            const std::string once = content.substr(0, content.find(' ', 5) + 1);
            std::string expected;
            for (int i = 0; i < 8; ++i) expected += once;
            EXPECT_EQ(content, expected) << it->path();
        }
        // An exact count, so a lost file, a second copy or an extra file in the output fails
        // alike.
        EXPECT_EQ(files, c.files);
        EXPECT_LE(depth, KxScan::OutputTree::kMaxDepth + 2) << "the card's folder and the one holding it";
        EXPECT_LE(folderBytes + fileBytes, 2 * card) << folderBytes << " in folders";
    }
}

}  // namespace
