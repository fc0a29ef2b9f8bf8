/*
 * Tests the bitmap, PCX, PNG, GIF, Photoshop and DC2 handlers on small headers built in memory.
 * Builder functions make a plausible header, and table rows overwrite single fields to reach one
 * rule at a time. Most rows run through identifyBuffer, so signature, handler and stream padding
 * act together. A second test creates handlers directly on an unpadded view to see which read
 * fails, and the last one uses real sample files when a corpus is available.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "FileTypeBitmap.h"
#include "FileTypeGIF.h"
#include "FileTypePCX.h"
#include "FileTypePNG.h"
#include "FileTypePhotoshop.h"
#include "testsupport/ByteBuilder.h"
#include "MemoryDataView.h"
#include "testsupport/Corpus.h"

using namespace FileInf;

namespace {

using TestSupport::Bytes;

std::unique_ptr<FileInfo> identifyBytes(const Bytes& bytes) {
    return identifyBuffer(bytes.data.data(), uint32_t(bytes.data.size()));
}

// 14 bytes of file header plus 124, the longest info header tried here, so every headerSize in the
// table fits in the 138 bytes. The remaining fields are zero until a row sets them.
Bytes bitmap(const std::string& magic, uint32_t headerSize) {
    Bytes b(14 + 124);
    b.text(0, magic).le32(2, 138).le32(10, 54).le32(14, headerSize);
    return b;
}

// The window corners are inclusive. The rows are fixed at 5 to 24, which gives a height of 24 - 5
// + 1 = 20.
Bytes pcx(uint8_t version, uint8_t bits, uint8_t planes, uint32_t xMin, uint32_t xMax) {
    Bytes b(128);
    b.u8(0, 0x0A).u8(1, version).u8(2, 1).u8(3, bits).le16(4, xMin).le16(6, 5).le16(8, xMax).le16(10, 24);
    b.u8(65, planes);
    return b;
}

// A Photoshop header with empty sections; `rows` row counts of `rowBytes`
// each for RLE data, of which only `written` are present.
Bytes photoshop(uint16_t compression, uint32_t width, uint32_t height, uint16_t channels, uint16_t depth,
                uint32_t written = 0, uint16_t rowBytes = 0) {
    // 26 bytes of header, three section lengths of 4 bytes left at zero, and the compression word
    // at 38. Image data, or the table of row counts, therefore starts at 40.
    Bytes b(42 + 2 * written);
    b.text(0, "8BPS").be16(4, 1).be16(12, channels).be32(14, height).be32(18, width).be16(22, depth);
    b.be16(38, compression);
    for (uint32_t r = 0; r < written; ++r) b.be16(40 + 2 * r, rowBytes);
    return b;
}

// The size field at 6 is what selects the camera model and need not agree with the 64 bytes really
// present. Without marked, the two bytes at 28 stay zero.
Bytes dc2(uint32_t size, bool marked = true) {
    Bytes b(64);
    b.u8(0, 0x01).u8(1, 0x20).u8(2, 0x01).le32(6, size);
    if (marked) b.u8(28, 0xFF).u8(29, 0xFF);
    return b;
}

// An empty type text means the element is absent. Rows of type ftUnknown need no texts, since the
// loop checks their width itself.
struct HandlerCase {
    std::string name;
    Bytes data;
    uint32_t type;
    std::vector<std::pair<FileInfoElement, std::string>> texts;
};

}  // namespace

TEST(OwnImageHandlers, HeadersFromTable) {
    // Values follow from the fields. Bitmap sizes are shown unsigned: -480 becomes 4294966816, and
    // the 16-bit 0xFFFE is sign-extended to 4294967294. PCX gives the number of colours, 2 to the
    // power of bits times planes: 8 x 3 gives 16777216, while 8 x 4 = 32 wraps to 1. Its width is
    // Xmax - Xmin + 1, so 9 - 10 + 1 gives 0. Photoshop multiplies channels by depth, 4 x 16 = 64.
    // Raw Photoshop data ends at 40 + 12582940 = 12582980, a CS1 size; one byte more makes it an
    // ordinary PSD.
    const HandlerCase cases[] = {
        {"bitmap, 40-byte header",
         bitmap("BM", 40).le32(18, 640).le32(22, uint32_t(-480)).le16(28, 24).le32(38, 2835).le32(42, 2836),
         ftBMP,
         {{fieWidth, "640"}, {fieHeight, "4294966816"}, {fieBitsPerPixel, "24"}, {fieByteOrder, "LSB"},
          {fieHorizontalPixelsPerMeter, "2835"}, {fieVerticalPixelsPerMeter, "2836"}}},
        {"bitmap, 12-byte header with signed 16-bit sizes", bitmap("BM", 12).le16(18, 0xFFFE).le16(20, 7).le16(24, 8),
         ftBMP, {{fieWidth, "4294967294"}, {fieHeight, "7"}, {fieBitsPerPixel, "8"}, {fieHorizontalPixelsPerMeter, ""}}},
        {"BR bitmap is raw data", bitmap("BR", 40).le32(18, 2).le32(22, 3), ftBMPRaw, {{fieResolution, "2x3"}}},
        {"bitmap with reserved word set", bitmap("BM", 40).le16(6, 1), ftUnknown, {}},
        {"bitmap with second reserved word set", bitmap("BM", 40).le16(8, 1), ftUnknown, {}},
        {"bitmap version 4 header", bitmap("BM", 108), ftUnknown, {}},
        {"bitmap version 5 header", bitmap("BM", 124), ftUnknown, {}},
        {"PCX 8 bits 3 planes", pcx(5, 8, 3, 0, 99), ftPCX,
         {{fieBitsPerPixel, "16777216"}, {fieWidth, "100"}, {fieHeight, "20"}, {fieByteOrder, "LSB"}}},
        {"PCX 1 bit 1 plane", pcx(0, 1, 1, 0, 0), ftPCX, {{fieBitsPerPixel, "2"}}},
        {"PCX 8 bits 4 planes wraps", pcx(2, 8, 4, 0, 0), ftPCX, {{fieBitsPerPixel, "1"}}},
        {"PCX window with Xmax below Xmin", pcx(3, 4, 1, 10, 9), ftPCX, {{fieWidth, "0"}}},
        {"PCX with 2 planes", pcx(5, 8, 2, 0, 0), ftUnknown, {}},
        {"PCX with 3 bits per plane", pcx(5, 3, 1, 0, 0), ftUnknown, {}},
        {"PCX version 1 has no record", pcx(1, 8, 1, 0, 0), ftUnknown, {}},
        {"PNG", Bytes(33).text(0, "\x89PNG\r\n\x1a\n").be32(8, 13).text(12, "IHDR").be32(16, 1920).be32(20, 1080).u8(24, 16),
         ftPNG, {{fieResolution, "1920x1080"}, {fieBitsPerPixel, "16"}, {fieByteOrder, "MSB"}}},
        {"PNG whose first chunk is not IHDR", Bytes(600).text(0, "\x89PNG\r\n\x1a\n").text(12, "IDAT"), ftUnknown, {}},
        {"GIF87a", Bytes(13).text(0, "GIF87a").le16(6, 320).le16(8, 200), ftGIF,
         {{fieResolution, "320x200"}, {fieBitsPerPixel, "24"}}},
        {"Photoshop raw data", photoshop(0, 8, 8, 3, 8), ftPSD,
         {{fieResolution, "8x8"}, {fieBitsPerPixel, "24"}, {fieByteOrder, "MSB"}, {fieDeviceBrand, ""}}},
        {"Photoshop image ending at a CS1 size", photoshop(0, 12582940, 1, 1, 8), ftCS1,
         {{fieDeviceBrand, "Sinar"}, {fieDeviceName, "Sinar"}}},
        {"Photoshop image one byte longer", photoshop(0, 12582941, 1, 1, 8), ftPSD, {{fieDeviceBrand, ""}}},
        // 40 + 2 x 200 + 199 x 62912 + 63052 = 12582980.
        {"Photoshop RLE ending at a CS1 size", photoshop(1, 1, 200, 1, 8, 200, 62912).be16(40, 63052), ftCS1,
         {{fieDeviceBrand, "Sinar"}, {fieBitsPerPixel, "8"}}},
        {"Photoshop RLE one byte past a CS1 size", photoshop(1, 1, 200, 1, 8, 200, 62912).be16(40, 63053), ftPSD,
         {{fieDeviceBrand, ""}}},
        // The stream pads to 512 bytes; a table of 3000 rows runs far past that.
        {"Photoshop RLE table cut short", photoshop(1, 100, 1000, 3, 8, 5, 100), ftUnknown, {}},
        {"Photoshop unknown compression", photoshop(7, 4, 4, 4, 16), ftPSD, {{fieBitsPerPixel, "64"}}},
        {"DC2 of a DC20", dc2(62464), ftDC2,
         {{fieDeviceName, "Kodak DC20"}, {fieResolution, "249x242"}, {fieBitsPerPixel, "4"},
          {fieEstimatedFileSize, "62464"}, {fieByteOrder, "LSB"}}},
        {"DC2 of a DCS200", dc2(1652736), ftDC2, {{fieDeviceModel, "DCS200"}, {fieResolution, "1536x1024"}}},
        {"DC2 of an unknown size", dc2(1000), ftDC2,
         {{fieEstimatedFileSize, "1000"}, {fieDeviceName, ""}, {fieWidth, ""}, {fieBitsPerPixel, ""}}},
        {"DC2 without its FF FF mark", dc2(62464, false), ftUnknown, {}},
    };
    for (const HandlerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FileInfo> info = identifyBytes(c.data);
        EXPECT_EQ(info->getFileType(), c.type) << getFileTypeName(info->getFileType());
        // The size must be that of the data handed in, although the stream view pads it to a full
        // block for reading.
        EXPECT_EQ(info->getElementText(fieFileSize), std::to_string(c.data.data.size()));
        for (const auto& [element, text] : c.texts) EXPECT_EQ(info->getElementText(element), text) << getFileInfoElementName(element);
        // A handler may have stored a width before refusing, and none of that may reach an unknown
        // result.
        if (c.type == ftUnknown) {
            EXPECT_FALSE(info->isPresent(fieWidth));
        }
    }
}

TEST(OwnImageHandlers, ShortDataFailsTheRequiredRead) {
    // Through a view of exactly the data (no stream padding) the handler's
    // own required read throws, which identification takes as a rejection.
    const struct {
        std::string name;
        FileTypeFactory create;
        Bytes data;
        // The read expected to fail, as the handler asked for it. It runs past the data in each
        // row: GIF needs 6 + 7 = 13 of 10 bytes, PNG 16 + 13 = 29 of 28, the bitmap 14 + 40 = 54
        // of 40 and Photoshop 26 + 4 = 30 of 28.
        uint64_t failedOffset;
        uint32_t failedLength;
    } cases[] = {
        {"GIF of 10 bytes", &FileTypeGIF::create, Bytes(10).text(0, "GIF89a"), 6, 7},
        {"PNG of 28 bytes", &FileTypePNG::create, Bytes(28).text(0, "\x89PNG\r\n\x1a\n").text(12, "IHDR"), 16, 13},
        {"PCX of 127 bytes", &FileTypePCX::create, Bytes(127).u8(0, 0x0A).u8(1, 5).u8(2, 1), 0, 128},
        {"bitmap with a cut info header", &FileTypeBitmap::create, Bytes(40).text(0, "BM").le32(14, 40), 14, 40},
        {"Photoshop with a cut section length", &FileTypePhotoshop::create, Bytes(28).text(0, "8BPS"), 26, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileInfTest::MemoryDataView view(c.data.data, 1, 1 << 20, false);
        FileInfo info;
        // The handler is given pointers to view and info, so both are declared before it and are
        // destroyed after it.
        std::unique_ptr<FileTypeHandler> handler = c.create(&view, c.data.data.size(), &info);
        // The exception is caught by hand because its offset and length are compared. Returning at
        // all is a failure, whether the handler says yes or no; an exception of another type
        // leaves the test and fails it too.
        try {
            handler->analyze();
            ADD_FAILURE() << "accepted";
        } catch (const Utils::DataAccessError& error) {
            EXPECT_EQ(error.offset, c.failedOffset);
            EXPECT_EQ(error.length, c.failedLength);
        }
    }
}

namespace {
// Gives an empty vector when the file cannot be opened; the caller has to check the size.
std::vector<uint8_t> readCorpusFile(const std::string& name) {
    std::ifstream in(std::string(KX_CORPUS_DIR) + "/format-samples/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

// The bits column follows each handler's own meaning, as in the table of headers: the PCX sample
// gives a number of colours, 16777216 for 24 bits, where the others give a bit count.
TEST(OwnImageHandlers, CorpusSamples) {
    KX_SKIP_WITHOUT_CORPUS();
    const struct {
        const char* file;
        uint32_t type;
        const char* resolution;
        const char* bitsPerPixel;
    } samples[] = {
        {"BMP.bmp", ftBMP, "8x8", "8"},
        {"PCX.pcx", ftPCX, "8x8", "16777216"},
        {"PNG.png", ftPNG, "16x16", "1"},
        {"GIF.gif", ftGIF, "8x8", "24"},
        {"Photoshop.psd", ftPSD, "8x8", "24"},
    };
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.file);
        const std::vector<uint8_t> bytes = readCorpusFile(sample.file);
        // Stops at a missing or truncated sample, which would otherwise show up as a misleading
        // wrong file type.
        ASSERT_GT(bytes.size(), 16u) << "missing corpus file";
        std::unique_ptr<FileInfo> info = identifyBuffer(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(info->getFileType(), sample.type);
        EXPECT_EQ(info->getElementText(fieResolution), sample.resolution);
        EXPECT_EQ(info->getElementText(fieBitsPerPixel), sample.bitsPerPixel);
        EXPECT_EQ(info->getFileSize(), bytes.size());
    }
}
