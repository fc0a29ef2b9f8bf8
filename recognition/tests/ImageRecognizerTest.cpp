// The camera-raw and other image recognizers on hand-made data: the sizes
// their header fields and searches give, their rejections, and the bounds
// that keep hostile data from walking far.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "RecognizerRun.h"
#include "fileinf/FileTypes.h"
#include "recognition/ContentRecognizer.h"
#include "recognition/ContentRecognizers/ContentRecognizerBitmap.h"
#include "recognition/ContentRecognizers/ContentRecognizerCanonCRW.h"
#include "recognition/ContentRecognizers/ContentRecognizerFoveonX3F.h"
#include "recognition/ContentRecognizers/ContentRecognizerFujifilmRAF.h"
#include "recognition/ContentRecognizers/ContentRecognizerGraphicsInterchangeFormat.h"
#include "recognition/ContentRecognizers/ContentRecognizerIconCursor.h"
#include "recognition/ContentRecognizers/ContentRecognizerKodakCommonInfoRAW.h"
#include "recognition/ContentRecognizers/ContentRecognizerKodakDC2.h"
#include "recognition/ContentRecognizers/ContentRecognizerMinoltaMRW.h"
#include "recognition/ContentRecognizers/ContentRecognizerNikonNDF.h"
#include "recognition/ContentRecognizers/ContentRecognizerOlympusORF.h"
#include "recognition/ContentRecognizers/ContentRecognizerPaintShopPro.h"
#include "recognition/ContentRecognizers/ContentRecognizerPanasonicRAW.h"
#include "recognition/ContentRecognizers/ContentRecognizerPhaseOneRawTIF.h"
#include "recognition/ContentRecognizers/ContentRecognizerPhotoShopData.h"
#include "recognition/ContentRecognizers/ContentRecognizerPortableNetworkGraphics.h"
#include "recognition/ContentRecognizers/ContentRecognizerSinarIA.h"
#include "recognition/ContentRecognizers/ContentRecognizerTaggedImageFileFormat.h"
#include "recognition/ContentRecognizers/ContentRecognizerWindowsMetaFile.h"
#include "recognition/ContentRecognizers/ContentRecognizerZSoftPCX.h"
#include "testsupport/ByteBuilder.h"
#include "testsupport/CiffBuilder.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/LogCapture.h"

using namespace ContentRecognition;
using namespace RecognitionTest;
using TestSupport::Bytes;

namespace {

// Each pair is an offset and a length, written little-endian into 16-byte directory entries that
// start at 64, where the field at 8 points. The count is a parameter of its own, so a test can
// state 0 or 33 entries without supplying them.
Bytes sinar(const std::vector<std::pair<uint32_t, uint32_t>>& blocks, uint32_t count) {
    Bytes b(512);
    b.text(0, "PWAD").le32(4, count).le32(8, 64);
    for (size_t i = 0; i < blocks.size(); ++i) b.le32(64 + 16 * i, blocks[i].first).le32(68 + 16 * i, blocks[i].second);
    return b;
}

// The entry count sits at 100, where the field at 8 points. The 8320 bytes hold even the 8316 that
// 513 entries would need (100 + 16 * 513 + 8), so that row is not rejected for want of data.
Bytes phaseOne(uint32_t count) {
    Bytes b(16 * 520);
    b.text(0, "IIII").text(5, "waR").le32(8, 100).le32(100, count);
    return b;
}

// The three big-endian numbers add up in two ways: 1000 + 2000 = 3000 when the JPEG mark stands at
// 120, and 1000 + 2000 + 30000 = 33000 when it does not.
Bytes raf(bool jpegAt120) {
    Bytes b(512);
    b.text(0, "FUJIFILMCCD-RAW ").be32(100, 1000).be32(104, 2000).be32(132, 30000);
    if (jpegAt120) b.raw(120, {0xFF, 0xD8, 0xFF});
    return b;
}

// A 3 x 2 picture whose pixels start at 54. With a stated size of 0 the size must come from the
// rows: at 24 bits a row is 9 bytes, padded to 12, so 54 + 2 * 12 = 78; at 32 bits a row is 12
// bytes without padding, which gives 78 again.
Bytes bitmap(uint32_t fileSize, uint16_t bits, uint32_t compression, const char* magic = "BM") {
    Bytes b(512);
    b.text(0, magic).le32(2, fileSize).le32(10, 54).le32(14, 40).le32(18, 3).le32(22, 2);
    b.le16(26, 1).le16(28, bits).le32(30, compression);
    return b;
}

// The first and last line numbers, 0 and 1, make two lines of 4 bytes per plane. The 1024 bytes of
// 0x33 behind the data leave room for a palette of 769 bytes (its mark and 256 colours of 3
// bytes), so only the byte right after the pixels tells whether there is one.
Bytes pcx(uint8_t version, uint8_t bits, uint8_t planes, const std::vector<uint8_t>& data) {
    Bytes b(128);
    b.u8(0, 0x0A).u8(1, version).u8(2, 1).u8(3, bits).le16(6, 0).le16(10, 1).u8(65, planes).le16(66, 4);
    b.raw(128, data);
    b.raw(b.size(), std::vector<uint8_t>(1024, 0x33));
    return b;
}

}  // namespace

// Where the sizes come from: the three Sinar blocks end at 100, 150 and 50, and the furthest end
// counts, not the sum or the last block. CommonInfo gives 800 + 300 * 200 = 60800. For MRW, 3 x 5
// pixels of 12 bits are 22.5 bytes, rounded up to 23, on top of 1000 + 8. The NDF end mark at 30
// lies before the 60 stated in the header and is passed over; the one at 3000 ends the file at
// 3002.
TEST(CameraRawRecognizers, SizesFromTable) {
    const struct {
        std::string name;
        Factory create;
        // Passed on to run. The rows with false expect acceptance even where no size is found, as
        // for NDF without an end marker; a 0 in the size column is therefore not a rejection by
        // itself.
        bool checkFirst;
        Bytes data;
        bool accepted;
        // In the X3F rows this is the end of the last directory mark at 2000: 2104 when the bytes
        // at 2100 point back to it, otherwise 2004, just behind the mark itself.
        uint64_t size;
    } cases[] = {
        {"Sinar IA, three blocks", &ContentRecognizerSinarIA::create, true, sinar({{0, 100}, {100, 50}, {40, 10}}, 3), true, 150},
        {"Sinar IA, no entries", &ContentRecognizerSinarIA::create, true, sinar({}, 0), false, 0},
        {"Sinar IA, 33 entries", &ContentRecognizerSinarIA::create, true, sinar({}, 33), false, 0},
        {"Phase One, 512 entries", &ContentRecognizerPhaseOneRawTIF::create, true, phaseOne(512), true, 100 + 16 * 512 + 8},
        {"Phase One, 513 entries", &ContentRecognizerPhaseOneRawTIF::create, true, phaseOne(513), false, 0},
        {"RAF with the JPEG at 120", &ContentRecognizerFujifilmRAF::create, false, raf(true), true, 3000},
        {"RAF without a JPEG there", &ContentRecognizerFujifilmRAF::create, false, raf(false), true, 33000},
        {"Kodak CommonInfo", &ContentRecognizerKodakCommonInfoRAW::create, false,
         Bytes(512).text(0, "KodakCommonInfo ").le16(84, 800).le16(88, 300).le16(90, 200), true, 60800},
        {"Minolta MRW, 12 bits", &ContentRecognizerMinoltaMRW::create, false,
         Bytes(512).text(0, std::string("\0MRM", 4)).be32(4, 1000).be16(24, 3).be16(26, 5).u8(32, 12), true, 23 + 1008},
        {"Nikon NDF", &ContentRecognizerNikonNDF::create, false,
         Bytes(4096).text(0, "NDF0").be16(4, 60).raw(30, {0xFF, 0xD9}).raw(3000, {0xFF, 0xD9}), true, 3002},
        {"Nikon NDF without an end marker", &ContentRecognizerNikonNDF::create, false,
         Bytes(4096).text(0, "NDF0").be16(4, 60), true, 0},
        {"X3F, directory ending with its offset", &ContentRecognizerFoveonX3F::create, false,
         Bytes(4096).text(0, "FOVb").text(200, "SECd").text(2000, "SECd").le32(2100, 2000), true, 2104},
        {"X3F, last directory without its offset", &ContentRecognizerFoveonX3F::create, false,
         Bytes(4096).text(0, "FOVb").text(200, "SECd").text(2000, "SECd"), true, 2004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(c.create, c.data, c.checkFirst);
        EXPECT_EQ(outcome.accepted, c.accepted);
        EXPECT_EQ(outcome.size, c.size);
    }
}

TEST(CameraRawRecognizers, CanonHeapEndSearch) {
    using TestSupport::CiffEntry;
    // Make and model, each closed by its own zero byte, as one value of the nested heap.
    const std::vector<uint8_t> makeModel{'C', 'a', 'n', 'o', 'n', 0, 'X', 0};
    // The amount of raw data is the only thing that varies: it comes before the heap with the make
    // text and so decides how far into the file that text lies. With 1500 bytes it is past offset
    // 1024, with 550 it is not.
    const auto file = [&makeModel](size_t rawBytes) {
        Bytes b;
        b.data = TestSupport::crw({{0x2005, std::vector<uint8_t>(rawBytes, 0x55)},
                                   {0x300A, TestSupport::ciffHeap({{0x080A, makeModel}})},
                                   {0x2007, std::vector<uint8_t>(64, 0x66)}});
        return b;
    };
    // The make text at about 600: too early for a real file.
    EXPECT_EQ(run(&ContentRecognizerCanonCRW::create, file(550), false).size, 0u);

    Bytes whole = file(1500);
    const uint64_t end = whole.size();
    EXPECT_EQ(run(&ContentRecognizerCanonCRW::create, whole, false).size, end);

    // A second heap end (a table of two root tags whose offset, relative to
    // the header, is stored right after it) within the window: it counts.
    const uint64_t table = end + 100;
    // A table entry takes 10 bytes, so the two tags stand at table + 2 and table + 12.
    whole.le16(table, 2).le16(table + 2, 0x2005).le16(table + 12, 0x2007);
    // Behind the 2-byte count and two 10-byte entries, at table + 22. With the table 100 bytes
    // past the first end, the new end q + 4 is end + 126.
    const uint64_t q = table + 2 + 20;
    // Stored offsets count from behind the 26-byte header, so the table's position in the file is
    // lowered by 26.
    whole.le32(q, uint32_t(table - 26));
    // Zeros behind the second heap end keep it apart from the end of the data: a search that
    // merely returned the data's end would be 64 bytes too long.
    whole.raw(whole.size(), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(run(&ContentRecognizerCanonCRW::create, whole, false).size, q + 4);
}

TEST(CameraRawRecognizers, TiffStructureTypesDecideByTheAnalyzer) {
    const std::vector<uint8_t> dng = TestSupport::readFileBytes(std::string(KX_CORPUS_DIR) + "/format-samples/DNG.dng");
    if (dng.empty()) GTEST_SKIP() << "corpus file DNG.dng missing";
    // The same view serves both recognizers, so their different answers come from their own checks
    // and not from the data.
    MemoryDataView view(dng, 512);
    // Big-endian: both the Olympus ("MM") and the TIFF signature match.
    std::unique_ptr<ContentRecognizer> olympus = ContentRecognizerOlympusORF::create(&view);
    // The signature alone must not decide: this recognizer has to turn the file down so that the
    // TIFF one can claim it.
    EXPECT_FALSE(olympus->checkHeader());
    std::unique_ptr<ContentRecognizer> tiff = ContentRecognizerTaggedImageFileFormat::create(&view);
    ASSERT_TRUE(tiff->checkHeader());
    // This has to be the first size request on this recognizer, because a second one yields 0, as
    // the last check shows.
    EXPECT_EQ(tiff->getFileSize(), dng.size());
    // The general TIFF recognizer reports the more specific type it finds in the structure.
    EXPECT_EQ(tiff->getFileType(), ftDNG);
    // Sized once per recognizer.
    EXPECT_EQ(tiff->getFileSize(), 0u);
}

// A TIFF-structured raw cut short after its first directory: that directory
// (make, strips to 8000, the Exif directory at 400) is read whole, but at 400
// lie bytes of another kind, one of their "entries" naming a value 2 GB off.
// `soundFrom` is the first of the first directory's entries that is its own.
Bytes cutTiffRaw(const char* header, uint32_t soundFrom = 0) {
    // The data goes on for 4000 bytes past the strip's end at 8000, so an expected 8000 can only
    // come from the entries and not from the end of the medium.
    Bytes b(12000);
    // The first directory is at 8. The make text takes 6 bytes with its closing zero, the count
    // its entry states.
    b.text(0, header).le32(4, 8).text(100, std::string("NIKON", 6));
    // One 12-byte TIFF entry: tag, field type, count, then the value or the offset where the value
    // lies.
    const auto entry = [&b](size_t at, uint16_t id, uint16_t type, uint32_t count, uint32_t value) {
        b.le16(at, id).le16(at + 2, type).le32(at + 4, count).le32(at + 8, value);
    };
    // Five entries at 10, 22, 34, 46 and 58, followed at 70 by the offset of the next directory.
    b.le16(8, 5);
    // 0x5A5A is no TIFF field type, which marks this entry as foreign.
    entry(10, 0x1234, 0x5A5A, 7, 7);
    entry(22, 271, 2, 6, 100);
    // Strip offset and strip length: 6000 + 2000 = 8000 is the size the tests expect.
    entry(34, 273, 4, 1, 6000);
    entry(46, 279, 4, 1, 2000);
    entry(58, 34665, 4, 1, 400);
    b.le32(70, 0);
    // Drops the foreign entry: the count becomes 4, and the 52 bytes from 22 to 73 (four entries
    // and the next-directory offset) move down to 10. They are copied into a vector first, so the
    // overlap of source and target does no harm. Any nonzero soundFrom has this same effect.
    if (soundFrom != 0) b.le16(8, 4).raw(10, std::vector<uint8_t>(b.data.begin() + 22, b.data.begin() + 74));
    // The false directory behind the Exif entry. Its middle entry has a valid type, so only its
    // offset, 2130706432, far beyond the 12000 bytes, shows that it is foreign; the entries around
    // it have impossible types.
    b.le16(400, 3);
    entry(402, 0x4321, 0xA5A5, 9, 9);
    entry(414, 0x2000, 7, 16, 0x7F000000);
    entry(426, 0x3333, 0xC3C3, 1, 1);
    return b;
}

TEST(CameraRawRecognizers, TiffRawsCutBeforeTheirDirectoriesKeepWhatTheirEntriesName) {
    const struct {
        std::string name;
        Factory create;
        Bytes data;
        uint64_t size;  // 0: ended by the next find
        // Expected even where no size can be read: the type does not depend on the size.
        uint32_t fileType;
    } cases[] = {
        {"NEF", &ContentRecognizerTaggedImageFileFormat::create, cutTiffRaw("II*", 1), 8000, ftNEF},
        {"RW2", &ContentRecognizerPanasonicRAW::create, cutTiffRaw("IIU", 1), 8000, ftLeicaPanasonicRAW},
        {"ORF", &ContentRecognizerOlympusORF::create, cutTiffRaw("IIRO", 1), 8000, ftORF},
        // Its first directory's first entry already another's: nothing it
        // names can be trusted.
        {"NEF, nothing read soundly", &ContentRecognizerTaggedImageFileFormat::create, cutTiffRaw("II*"), 0, ftNEF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDataView view(c.data.data, 512);
        std::unique_ptr<ContentRecognizer> recognizer = c.create(&view);
        ASSERT_TRUE(recognizer->checkHeader());
        EXPECT_EQ(recognizer->getFileSize(), c.size);
        EXPECT_EQ(recognizer->getFileType(), c.fileType);
        // A size worked out from entries says where the data should end, but does not prove that
        // it does.
        EXPECT_FALSE(provesEnd(recognizer->getEnd()));
        // Without a size the recognizer must leave the end to whatever is found next; with one it
        // must not.
        EXPECT_EQ(recognizer->isEndedByNextFind(), c.size == 0);
    }
    // Cut before the strips end: the medium's end is where it stops.
    Bytes shorter = cutTiffRaw("II*", 1);
    // 4096 bytes still hold both directories, but the strip would start only at 6000. The size is
    // therefore capped at 4096 instead of 8000, and the end is reported as cut short.
    shorter.data.resize(4096);
    MemoryDataView view(shorter.data, 512);
    std::unique_ptr<ContentRecognizer> recognizer = ContentRecognizerTaggedImageFileFormat::create(&view);
    ASSERT_TRUE(recognizer->checkHeader());
    EXPECT_EQ(recognizer->getFileSize(), 4096u);
    EXPECT_EQ(recognizer->getEnd(), FileEnd::cutShort);
}

TEST(ImageRecognizers, SizesFromTable) {
    Bytes gif(1024);
    // Flag 0x87 announces a global table of 2^8 = 256 colours: 13 + 3 * 256 = 781 is where the
    // trailer stands, and the size is 782.
    gif.text(0, "GIF89a").u8(10, 0x87).u8(781, 0x3B);
    Bytes gifImage(1024);
    // Extension with a 4-byte sub-block, image with a local table of 2
    // entries and one 3-byte data sub-block, trailer.
    gifImage.text(0, "GIF87a").u8(13, 0x21).u8(14, 0xF9).u8(15, 4).u8(20, 0);
    // The image descriptor takes 21 to 30, the local table 31 to 36 and the code size 37. The
    // sub-block's length is at 38, its data ends at 41, the closing zero is at 42 and the trailer
    // at 43, so the size is 44.
    gifImage.u8(21, 0x2C).u8(30, 0x80).u8(31, 2).u8(38, 3).u8(42, 0).u8(43, 0x3B);
    Bytes png(1024);
    // A chunk is 12 bytes plus its data. The first one, from 8, takes 12 + 13 and ends at 33; the
    // second takes 12 + 100 and ends at 145, where the closing chunk begins with a length of 0.
    png.raw(0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}).be32(8, 13).text(12, "IHDR").be32(33, 100).text(37, "IDAT");
    png.text(149, "IEND");
    const uint64_t iendAt = 145;
    Bytes pngDigit = png;
    // The chunk type must consist of letters: the digit stops the walk, so the header is still
    // accepted but the size is 0.
    pngDigit.text(37, "ID4T");
    Bytes psd(1024);
    // One row of one 8-bit channel, so the width is the number of data bytes; with the 40 bytes
    // before them the total is exactly 33292868. The data here is only 1024 bytes long, which
    // shows that the stated size is not capped at the medium's end.
    psd.text(0, "8BPS").be16(12, 1).be32(14, 1).be32(18, 33292868 - 40).be16(22, 8);
    // More of the arithmetic: the PCX row with a palette needs 2 * 4 = 8 pixel bytes, which one
    // run of 4 and four single bytes supply in 6, so the pixels end at 128 + 6 = 134 and the
    // palette adds 769. The three-plane row needs 24, given by six runs in 12 bytes, and ends at
    // 140 although 0x0C follows. The placeable metafile counts in 16-bit words: 22 + 2 * 1000 =
    // 2022. The cursor's image starts at 22 and is 300 long, giving 322.
    const RecognizerCase cases[] = {
        {"bitmap without a file size", &ContentRecognizerBitmap::create, true, bitmap(0, 24, 0), true, 78, ftBMP},
        {"bitmap with a file size", &ContentRecognizerBitmap::create, true, bitmap(5000, 8, 0), true, 5000, ftBMP},
        {"bitmap BR", &ContentRecognizerBitmap::create, true, bitmap(600, 1, 0, "BR"), true, 600, ftBMPRaw},
        {"bitmap of 32 bits", &ContentRecognizerBitmap::create, true, bitmap(0, 32, 0), true, 78, ftBMP},
        {"bitmap of 2 bits", &ContentRecognizerBitmap::create, true, bitmap(0, 2, 0), false, 0, 0},
        {"bitmap RLE without any size", &ContentRecognizerBitmap::create, true, bitmap(0, 8, 1), false, 0, 0},
        {"bitmap RLE4 of 8 bits", &ContentRecognizerBitmap::create, true, bitmap(5000, 8, 2), false, 0, 0},
        {"GIF with a global table of flag 0x87", &ContentRecognizerGraphicsInterchangeFormat::create, true, gif, true, 782, ftGIF},
        {"GIF with extension and image", &ContentRecognizerGraphicsInterchangeFormat::create, true, gifImage, true, 44, ftGIF},
        {"GIF 88a", &ContentRecognizerGraphicsInterchangeFormat::create, true, Bytes(512).text(0, "GIF88a"), false, 0, ftGIF},
        {"PNG", &ContentRecognizerPortableNetworkGraphics::create, false, png, true, iendAt + 12, ftPNG},
        {"PNG chunk type with a digit", &ContentRecognizerPortableNetworkGraphics::create, false, pngDigit, true, 0, ftPNG},
        {"PCX version 1", &ContentRecognizerZSoftPCX::create, true, pcx(1, 8, 1, {}), false, 0, ftPCX},
        // 2 lines x 4 bytes x planes; runs of 0xC4 0x00 count 4.
        {"PCX, 3 planes of 8 bits, no palette looked for", &ContentRecognizerZSoftPCX::create, true,
         pcx(5, 8, 3, {0xC4, 0, 0xC4, 0, 0xC4, 0, 0xC4, 0, 0xC4, 0, 0xC4, 0, 0x0C}), true, 140, ftPCX},
        {"PCX, 8 bits and palette", &ContentRecognizerZSoftPCX::create, true,
         pcx(5, 8, 1, {0xC4, 0, 1, 2, 3, 4, 0x0C}), true, 134 + 769, ftPCX},
        {"PCX, 8 bits without palette", &ContentRecognizerZSoftPCX::create, true,
         pcx(5, 8, 1, {0xC4, 0, 1, 2, 3, 4, 0x0D}), true, 134, ftPCX},
        {"Photoshop ending at a CS1 size", &ContentRecognizerPhotoShopData::create, false, psd, true, 33292868, ftCS1},
        {"Photoshop of unknown compression", &ContentRecognizerPhotoShopData::create, false,
         Bytes(512).text(0, "8BPS").be16(38, 3), true, 0, ftPSD},
        {"Kodak DC2", &ContentRecognizerKodakDC2::create, true,
         Bytes(512).raw(0, {1, 0x20, 1, 0, 0, 0}).le32(6, 70000).u8(28, 0xFF).u8(29, 0xFF), true, 70000, ftDC2},
        {"Kodak DC2 marked FF FE", &ContentRecognizerKodakDC2::create, true,
         Bytes(512).raw(0, {1, 0x20, 1, 0, 0, 0}).le32(6, 70000).u8(28, 0xFF).u8(29, 0xFE), false, 0, ftDC2},
        {"enhanced metafile", &ContentRecognizerWindowsMetaFile::create, false,
         Bytes(512).le32(0, 1).le32(4, 88).text(40, " EMF").le32(48, 4096), true, 4096, ftEMF},
        {"placeable metafile", &ContentRecognizerWindowsMetaFile::create, false,
         Bytes(512).raw(0, {0xD7, 0xCD, 0xC6, 0x9A}).le32(28, 1000), true, 2022, ftWMF},
        {"cursor", &ContentRecognizerIconCursor::create, false,
         Bytes(512).le16(2, 2).le16(4, 1).u8(6, 32).u8(7, 32).le32(14, 300).le32(18, 22), true, 322, ftCUR},
    };
    for (const RecognizerCase& c : cases) expectCase(c);
}

TEST(ImageRecognizers, UnexpectedGifLabelIsLogged) {
    // Must exist before the recognizer runs, or the message would be missed.
    LogCapture log;
    const Outcome outcome = run(&ContentRecognizerGraphicsInterchangeFormat::create,
                                Bytes(512).text(0, "GIF89a").u8(13, 0x2A), true);
    EXPECT_EQ(outcome.size, 0u);
    EXPECT_TRUE(log.contains(Log::llDebug, "Unexpected GIF tag 42")) << ::testing::PrintToString(log.texts());
}

TEST(ImageRecognizers, HostileWalksStopAtTheTypesLargestFile) {
    // Each walk below would go on to the end of a 1 GiB medium, or for ever:
    // it stops just past the type's maximum size and rejects the candidate.
    const uint64_t medium = 1ull << 30;
    // Room for reading a little past a type's limit before the walk notices it.
    const uint64_t slack = 1 << 16;
    {
        SCOPED_TRACE("PNG chunk of length 0xFFFFFFF4 (a 32-bit step of 0)");
        // The view holds only the planted runs and serves zeros elsewhere, so a medium of 1 GiB
        // costs little memory.
        SparseView view(medium);
        // 0xFFFFFFF4 + 12 is 2^32, which is 0 in 32 bits: a walk adding it up that way would stay
        // at offset 8 for ever.
        view.put(0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFF, 0xFF, 0xFF, 0xF4, 'I', 'D', 'A', 'T'});
        EXPECT_EQ(run(&ContentRecognizerPortableNetworkGraphics::create, view, false).size, 0u);
    }
    {
        SCOPED_TRACE("PNG of empty chunks");
        Bytes chunks;
        // Twelve bytes are the smallest chunk: length, type and checksum without data.
        for (int i = 0; i < 64; ++i) chunks.text(12 * i + 4, "abCD");
        SparseView view(medium);
        view.put(0, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
        // Beyond the runs the view serves zeros: a zero-length chunk whose
        // type is not made of letters. Only the first chunks are "abCD".
        view.put(8, chunks.data);
        EXPECT_EQ(run(&ContentRecognizerPortableNetworkGraphics::create, view, false).size, 0u);
    }
    {
        SCOPED_TRACE("GIF extension without an end");
        SparseView view(medium);
        std::vector<uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0x21, 0xFE};
        // Sub-blocks of 255 bytes, each length byte planted, up to 4 MiB.
        for (uint64_t at = 15; at < (4u << 20); at += 256) {
            // Growing with zeros leaves the bytes between the length bytes empty; each step of 256
            // is one length byte and its 255 data bytes.
            if (gif.size() < at + 1) gif.resize(at + 1, 0);
            gif[at] = 0xFF;
        }
        view.put(0, gif);
        EXPECT_EQ(run(&ContentRecognizerGraphicsInterchangeFormat::create, view, true).size, 0u);
        // The chain runs on to 4 MiB, twice the limit of 2 MiB, so a walk that ignored the limit
        // would show here.
        EXPECT_LE(view.furthest, 2097152 + slack);
    }
    {
        SCOPED_TRACE("PCX of empty runs");
        SparseView view(medium);
        std::vector<uint8_t> header(128, 0);
        header[0] = 0x0A, header[1] = 5, header[2] = 1, header[3] = 8, header[65] = 1;
        header[10] = 0xFF, header[11] = 0xFF, header[66] = 0xFF, header[67] = 0xFF;
        view.put(0, header);
        // Zeros count one each; a total of 65536 x 65535 bytes runs past 32 MiB.
        EXPECT_EQ(run(&ContentRecognizerZSoftPCX::create, view, true).size, 0u);
        EXPECT_LE(view.furthest, 33554432 + slack);
    }
    {
        SCOPED_TRACE("Photoshop RLE table of 2^32 rows");
        SparseView view(medium);
        Bytes psd(40);
        // 56 channels of 268435456 rows make 15032385536 row lengths, more than 32 bits can count.
        psd.text(0, "8BPS").be16(12, 56).be32(14, 0x10000000).be16(22, 8).be16(38, 1);
        view.put(0, psd.data);
        EXPECT_EQ(run(&ContentRecognizerPhotoShopData::create, view, false).size, 0u);
        // No type limit is added here: the table must be refused near its start, not walked up to
        // the largest file size.
        EXPECT_LE(view.furthest, uint64_t(slack));
    }
    {
        SCOPED_TRACE("Paint Shop Pro chain of blocks");
        SparseView view(medium);
        Bytes header(36);
        header.text(0, "Paint Shop Pro Image File\n\x1a");
        view.put(0, header.data);
        // Blocks of 1 MiB to the end of the medium.
        for (uint64_t at = 36; at + 14 < medium; at += 10 + (1 << 20)) {
            Bytes block(14);
            block.raw(0, {0x7E, 0x42, 0x4B, 0x00}).le16(4, 9).le32(6, 1 << 20).le32(10, 1 << 20);
            view.put(at, block.data);
        }
        EXPECT_EQ(run(&ContentRecognizerPaintShopPro::create, view, false).size, 0u);
        // The limit is 128 MiB. After 128 blocks the walk stands at 36 + 128 * 1048586 =
        // 134219044, just past it and well within the slack.
        EXPECT_LE(view.furthest, 134217728 + slack);
    }
}
