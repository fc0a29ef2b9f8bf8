/*
 * Builds small metafile, icon and Paint Shop Pro files byte by byte and checks the type, size,
 * dimensions and texts read from them. The metafile and icon table goes through identification;
 * cases about exact end offsets or refusals call a parser directly, over a view with block size 1
 * so that padding does not hide a cut. Two tests compare results with external tools and skip when
 * a tool or the sample is absent. The builders write at given offsets, so a later write can
 * replace an earlier one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/ByteBuilder.h"
#include "IdentifyCase.h"
#include "MemoryDataView.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/ICOParser.h"
#include "fileinf/Identify.h"
#include "fileinf/PSPParser.h"
#include "fileinf/WMFParser.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/ScratchFolder.h"

using namespace FileInf;
using FileInfTest::expectIdentified;
using FileInfTest::identifyBytes;
using FileInfTest::IdentifyCase;
using TestSupport::Bytes;

namespace {

// Reported sizes are |right - left| - 1, so 0 to 99 and 99 to 0 both give 98. The extreme bounds
// give 4294967294, which is held at 2147483647; equal top and bottom give 0, not -1. Without
// signed_ the bytes at 40 stay zero and the rest is unchanged, so a refusal comes from the
// signature.
Bytes emf(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t size, bool signed_ = true) {
    Bytes b(88);
    b.le32(0, 1).le32(4, 88).le32(8, uint32_t(left)).le32(12, uint32_t(top)).le32(16, uint32_t(right));
    b.le32(20, uint32_t(bottom)).le32(48, size);
    if (signed_) b.text(40, " EMF");
    return b;
}

// The box becomes pixels at 96 per inch: 1440 units at 1440 per inch give 96. The ordinary
// metafile header starts at 22 and holds its length in 16-bit words, so 1000 words give 22 + 2000
// = 2022 bytes. Zero units per inch give 0x0.
Bytes placeable(int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t unitsPerInch, uint32_t words) {
    Bytes b(40);
    b.u8(0, 0xD7).u8(1, 0xCD).u8(2, 0xC6).u8(3, 0x9A).le16(6, uint16_t(left)).le16(8, uint16_t(top));
    b.le16(10, uint16_t(right)).le16(12, uint16_t(bottom)).le16(14, unitsPerInch);
    b.le16(22, 1).le16(24, 9).le16(26, 0x300).le32(28, words);
    return b;
}

// A width or height of 0 stands for 256. The reserved byte may be 0 or 0xFF; 1 is refused. Offsets
// count from the file's start and may not point into the directory, which ends at 6 + 16 per
// image: with one image 22 is accepted and 21 refused.
struct IconImage {
    uint8_t width, height, reserved;
    uint32_t size, offset;
};

Bytes icon(uint16_t type, const std::vector<IconImage>& images) {
    Bytes b(6);
    b.le16(2, type).le16(4, uint16_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const size_t at = 6 + 16 * i;
        b.u8(at, images[i].width).u8(at + 1, images[i].height).u8(at + 3, images[i].reserved);
        b.le32(at + 8, images[i].size).le32(at + 12, images[i].offset);
    }
    b.raw(std::max<size_t>(b.size(), 64), {});  // more than the 16 bytes identification needs
    return b;
}

// Paint Shop Pro: the file header, then blocks built by the callers.
Bytes pspHeader() {
    // The text fills 27 bytes, and the zeros up to 31 are checked too: a 1 at 31 makes the parser
    // refuse the file. The first block follows at 36.
    Bytes b(36);
    b.text(0, "Paint Shop Pro Image File\n\x1a").le16(32, 5);
    return b;
}

// The first length counts from the block's start + 10, so a length of 46 makes a block of 56
// bytes. The second length occupies the first four of the bytes counted.
void pspBlock(Bytes& b, size_t at, uint16_t type, uint32_t idcl, uint32_t tbl) {
    b.raw(at, {0x7E, 0x42, 0x4B, 0x00}).le16(at + 4, type).le32(at + 6, idcl).le32(at + 10, tbl);
}

// A creator field at `at`; returns the position after it.
size_t pspField(Bytes& b, size_t at, uint16_t keyword, const std::vector<uint8_t>& data) {
    b.raw(at, {0x7E, 0x46, 0x4C, 0x00}).le16(at + 4, keyword).le32(at + 6, uint32_t(data.size()));
    b.raw(at + 10, data);
    return at + 10 + data.size();
}

std::vector<uint8_t> textBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TEST(MetafileAndIconParsers, HeadersFromTable) {
    // An empty expected text means that no value is given, unlike "0". Width and height are the
    // largest over all images, taken separately, so 16x48 with 32x32 gives 32x48. An icon's file
    // size is its furthest image end: 138 + 200 = 338.
    const IdentifyCase cases[] = {
        {"enhanced metafile, bounds 0..99", emf(0, 0, 99, 49, 4096).data, ftEMF,
         {{fieResolution, "98x48"}, {fieEstimatedFileSize, "4096"}, {fieByteOrder, "LSB"}}},
        {"enhanced metafile, reversed bounds", emf(99, 49, 0, 0, 100).data, ftEMF, {{fieResolution, "98x48"}}},
        // |right - left| - 1 does not fit 32 signed bits; nor may it wrap.
        {"enhanced metafile, extreme bounds", emf(INT32_MIN, 0, INT32_MAX, 0, 100).data, ftEMF,
         {{fieWidth, "2147483647"}, {fieHeight, "0"}}},
        {"enhanced metafile without its signature", emf(0, 0, 9, 9, 100, false).data, ftUnknown, {}},
        {"placeable metafile, 1440 units per inch", placeable(0, 0, 1440, 720, 1440, 1000).data, ftWMF,
         {{fieResolution, "96x48"}, {fieEstimatedFileSize, "2022"}}},
        {"placeable metafile, negative box", placeable(-100, -50, 100, 50, 96, 10).data, ftWMF,
         {{fieResolution, "200x100"}}},
        {"placeable metafile without units per inch", placeable(0, 0, 10, 10, 0, 10).data, ftWMF,
         {{fieResolution, "0x0"}, {fieWidth, "0"}}},
        {"icon, 16x48 and 32x32", icon(1, {{16, 48, 0, 100, 38}, {32, 32, 0xFF, 200, 138}}).data, ftICO,
         {{fieResolution, "32x48"}, {fieEstimatedFileSize, "338"}}},
        {"icon of 256 pixels", icon(1, {{0, 0, 0, 10, 22}}).data, ftICO, {{fieResolution, "256x256"}}},
        {"cursor", icon(2, {{32, 32, 0, 10, 22}}).data, ftCUR, {{fieResolution, "32x32"}, {fieEstimatedFileSize, "32"}}},
        {"icon without images", icon(1, {}).data, ftICO,
         {{fieEstimatedFileSize, "0"}, {fieWidth, ""}, {fieResolution, ""}}},
        {"icon image inside the directory", icon(1, {{16, 16, 0, 10, 21}}).data, ftUnknown, {}},
        {"icon with a bad reserved byte", icon(1, {{16, 16, 1, 10, 22}}).data, ftUnknown, {}},
        {"icon resource type 3", icon(3, {{16, 16, 0, 10, 22}}).data, ftUnknown, {}},
    };
    for (const IdentifyCase& c : cases) expectIdentified(c);
}

TEST(MetafileAndIconParsers, IconDirectoryCutShortIsNotThisFormat) {
    // Two images announced, one entry present: the second entry read fails.
    Bytes data = icon(1, {{16, 16, 0, 10, 38}});
    // Raising the count to 2 moves the directory's end from 22 to 38. The first image's offset is
    // already 38, so that entry stays valid and cannot cause the refusal.
    data.le16(4, 2);
    FileInfTest::MemoryDataView view(data.data, 1, 1 << 16, false);
    ICOParser parser(&view, 0, ~uint64_t(0));
    EXPECT_EQ(parser.parse(Parser::pfAll), Parser::prNotThisFormat);
}

TEST(MetafileAndIconParsers, IconsMadeByImageMagickAgainstIcotool) {
    if (!TestSupport::hasTool("convert") || !TestSupport::hasTool("icotool"))
        GTEST_SKIP() << "ImageMagick or icotool missing (packages imagemagick, icoutils)";
    ScratchFolder folder;
    const std::string dir = folder.path();
    // In x.ico the largest width, 48, and the largest height, 40, belong to different images, so a
    // parser that picks one image fails here. The && chain stops at the first failing command,
    // which the status check below reports.
    const std::string make = "cd '" + dir + "' && convert -size 16x16 xc:red a.png && convert -size 48x32 xc:blue b.png"
                             " && convert -size 24x40 gradient: c.png && icotool -c -o x.ico a.png b.png c.png"
                             " && icotool -c --cursor --hotspot-x=3 --hotspot-y=4 -o x.cur c.png"
                             " && convert a.png c.png m.ico";
    ASSERT_EQ(TestSupport::runCommand(make).status, 0);
    for (const char* name : {"x.ico", "x.cur", "m.ico"}) {
        SCOPED_TRACE(name);
        const std::string path = folder / name;
        const std::vector<uint8_t> bytes = TestSupport::readFileBytes(path);
        ASSERT_FALSE(bytes.empty());
        // Largest width and height over icotool's entries.
        const std::string listing = TestSupport::runCommand("icotool -l '" + path + "'").out;
        const std::regex entry("--width=(\\d+) --height=(\\d+)");
        uint32_t width = 0, height = 0, entries = 0;
        for (auto it = std::sregex_iterator(listing.begin(), listing.end(), entry); it != std::sregex_iterator(); ++it) {
            width = std::max<uint32_t>(width, std::stoul((*it)[1]));
            height = std::max<uint32_t>(height, std::stoul((*it)[2]));
            ++entries;
        }
        // Without a match the maxima would stay 0, so a changed listing format is reported here
        // rather than as a wrong size.
        ASSERT_GT(entries, 0u) << listing;
        std::unique_ptr<FileInfo> info = identifyBytes(bytes);
        EXPECT_EQ(info->getFileType(), std::string(name) == "x.cur" ? ftCUR : ftICO);
        EXPECT_EQ(info->getWidth(), width);
        EXPECT_EQ(info->getHeight(), height);
        EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(bytes.size()));
    }
}

TEST(PaintShopProParser, BlockWalksFromTable) {
    // General attributes block at 36 (contents from 36 + 14), creator block
    // after it (fields from its start + 10).
    const auto withBlocks = [](uint32_t creatorLength, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& fields) {
        Bytes b = pspHeader();
        pspBlock(b, 36, 0, 46, 46);
        b.le32(50, 640).le32(54, 480).le16(50 + 19, 24);
        // The attributes block ends at 36 + 10 + 46 = 92. A creator length of 64 then puts the end
        // of the walk at 92 + 10 + 64 = 166.
        const size_t creator = 36 + 10 + 46;
        pspBlock(b, creator, 1, creatorLength, creatorLength);
        // The first field starts where pspBlock wrote the second length and overwrites it, so
        // pspBlock must run first.
        size_t at = creator + 10;
        for (const auto& [keyword, data] : fields) at = pspField(b, at, keyword, data);
        b.raw(std::max(b.size(), creator + 10 + creatorLength), {});
        return b;
    };
    // The seconds sit in the first four bytes; the parser reports microseconds, hence the factor
    // of 1000000 in the expected value.
    const std::vector<uint8_t> seconds1e9 = Bytes(16).le32(0, 1000000000).data;
    // Width 0 and an empty title are expected where no block supplies them. A block with both
    // lengths zero ends the walk and leaves the end at 36.
    const struct {
        std::string name;
        Bytes data;
        uint64_t end;
        uint32_t width;
        std::string title;
        uint64_t modified;
    } cases[] = {
        {"header only", pspHeader(), 36, 0, "", 0},
        {"block with both lengths zero", [] { Bytes b = pspHeader(); pspBlock(b, 36, 7, 0, 0); return b; }(), 36, 0, "", 0},
        {"two blocks", withBlocks(64, {{0, textBytes("First")}, {3, textBytes("Me")}}), 36 + 56 + 74, 640, "First", 0},
        {"second title wins", withBlocks(64, {{0, textBytes("First")}, {0, textBytes("Second")}}), 166, 640, "Second", 0},
        {"title cut at a zero byte", withBlocks(64, {{0, textBytes(std::string("Ti\0tle", 6))}}), 166, 640, "Ti", 0},
        {"modification time", withBlocks(64, {{2, seconds1e9}}), 166, 640, "", 1000000000ull * 1000000},
        // A field header right after the first length, with a huge second
        // length: the first one counts.
        {"huge second length", [] {
             // Byte 46 becomes the 0x7E that opens a field marker, so the four bytes there are not
             // taken as a length. The end is 36 + 10 + 20 = 66 although the data stops at 50:
             // absent contents of this type 9 block cause no refusal.
             Bytes b = pspHeader();
             pspBlock(b, 36, 9, 20, 0x7E000000);
             b.u8(46, 0x7E);
             return b;
         }(), 66, 0, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfTest::MemoryDataView view(c.data.data, 1, 1 << 20, false);
        PSPParser parser(&view, view.getSize());
        ASSERT_EQ(parser.parse(Parser::pfAll), Parser::prEndFound);
        EXPECT_EQ(parser.getFileType(), ftPSP);
        EXPECT_EQ(parser.getEndOffset(), c.end);
        EXPECT_EQ(parser.getWidth(), c.width);
        EXPECT_EQ(parser.getTitle(), c.title);
        EXPECT_EQ(parser.getModificationTime(), c.modified);
    }
}

TEST(PaintShopProParser, RejectionsAndHandlerTimeStamp) {
    Bytes wrong = pspHeader();
    wrong.u8(31, 1);
    FileInfTest::MemoryDataView wrongView(wrong.data, 1, 1 << 20, false);
    EXPECT_EQ(PSPParser(&wrongView, wrongView.getSize()).parse(Parser::pfAll), Parser::prNotThisFormat);

    // An attributes block whose 38 bytes are not there.
    Bytes cut = pspHeader();
    // The data stops at 50, right after the two lengths. Unlike the type 9 block above, this
    // block's contents are needed, so the file is refused instead of ending at 36.
    pspBlock(cut, 36, 0, 46, 46);
    FileInfTest::MemoryDataView cutView(cut.data, 1, 1 << 20, false);
    EXPECT_EQ(PSPParser(&cutView, cutView.getSize()).parse(Parser::pfAll), Parser::prNotThisFormat);

    // Creation time 0, modification time 1,000,000,000 s.
    Bytes dated = pspHeader();
    pspBlock(dated, 36, 1, 60, 60);
    size_t at = pspField(dated, 46, 1, Bytes(16).data);
    at = pspField(dated, at, 2, Bytes(16).le32(0, 1000000000).data);
    pspField(dated, at, 4, textBytes("(c) Us"));
    dated.raw(200, Bytes(400).data);
    std::unique_ptr<FileInfo> info = identifyBytes(dated.data);
    EXPECT_EQ(info->getFileType(), ftPSP);
    // A creation time of zero counts as absent, so the modification time becomes the time stamp.
    EXPECT_EQ(info->getElementText(fieTimeStamp), "2001/09/09 01:46:40");
    EXPECT_EQ(info->getElementText(fieCopyright), "(c) Us");
    EXPECT_EQ(info->getElementText(fieWidth), "");
}

TEST(PaintShopProParser, CorpusSampleAgainstExiftool) {
    const std::string path = std::string(KX_CORPUS_DIR) + "/format-samples/PSP.psp";
    const std::vector<uint8_t> bytes = TestSupport::readFileBytes(path);
    if (bytes.empty()) GTEST_SKIP() << "corpus file PSP.psp missing";
    std::unique_ptr<FileInfo> info = identifyBytes(bytes);
    EXPECT_EQ(info->getFileType(), ftPSP);
    EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(bytes.size()));
    // The type and size checks above need no tool and have run by now. The rest compares texts, so
    // the number formats must agree with exiftool's too.
    if (!TestSupport::hasTool("exiftool")) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl)";
    EXPECT_EQ(info->getElementText(fieWidth), TestSupport::exiftoolTag(path, "ImageWidth"));
    EXPECT_EQ(info->getElementText(fieHeight), TestSupport::exiftoolTag(path, "ImageHeight"));
    EXPECT_EQ(info->getElementText(fieBitsPerPixel), TestSupport::exiftoolTag(path, "BitsPerSample"));
    EXPECT_EQ(info->getElementText(fieTitle), TestSupport::exiftoolTag(path, "Title"));
    EXPECT_EQ(info->getElementText(fieArtist), TestSupport::exiftoolTag(path, "Artist"));
    EXPECT_EQ(info->getElementText(fieDescription), TestSupport::exiftoolTag(path, "Description"));
    // exiftool: "2010:01:28 14:23:21+00:00"; here "2010/01/28 14:23:21".
    std::string created = TestSupport::exiftoolTag(path, "CreateDate").substr(0, 19);
    std::replace(created.begin(), created.begin() + 10, ':', '/');
    EXPECT_EQ(info->getElementText(fieTimeStamp), created);
}
