// TIFF files written by libtiff in the test: the parser's strip and tile ends
// must equal libtiff's own offsets and byte counts, and the handler must size
// the file to its end.
#include <gtest/gtest.h>

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "FileTypeTIFF.h"
#include "TiffTestSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/TiffParser.h"

using namespace FileInf;
using namespace TiffTest;

namespace {

// Describes one file to write. Tiled layouts leave rowsPerStrip at 0, and all pages of a file
// share the same dimensions and compression.
struct Layout {
    const char* name;
    bool bigEndian;
    bool tiled;
    uint16_t compression;
    uint32_t width, height;
    uint32_t rowsPerStrip;  // strips only
    int pages;
};

// Picks a name without creating the file. The destructor deletes whatever was written there, also
// when a failed assertion leaves the test early.
class TempFile {
public:
    // The process id separates test processes running at the same time, and the counter separates
    // files within one process.
    TempFile() : m_path(std::filesystem::temp_directory_path() /
                        ("kx-tiffjpeg-" + std::to_string(getpid()) + "-" + std::to_string(counter()++) + ".tif")) {}
    ~TempFile() { std::filesystem::remove(m_path); }
    const std::filesystem::path& path() const { return m_path; }

private:
    static int& counter() {
        static int value = 0;
        return value;
    }
    std::filesystem::path m_path;
};

// Returns void because gtest's ASSERT macros leave the function with a plain return.
void writeTiff(const std::filesystem::path& path, const Layout& layout) {
    // "wb" and "wl" force big-endian and little-endian output whatever the host's own order is.
    TIFF* tiff = TIFFOpen(path.c_str(), layout.bigEndian ? "wb" : "wl");
    ASSERT_NE(tiff, nullptr);
    // All fields are set again for each page, since TIFFWriteDirectory starts the next one with an
    // empty directory.
    for (int page = 0; page < layout.pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
        TIFFSetField(tiff, TIFFTAG_MAKE, "Oracle Camera Works");
        TIFFSetField(tiff, TIFFTAG_SOFTWARE, "libtiff in a test");
        if (layout.pages > 1) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // Picture content that compresses differently per strip or tile.
        auto pixel = [&](uint32_t x, uint32_t y, int c) { return uint8_t((x * 3 + y * 7 + c * 50 + page * 11) ^ (x * y)); };
        if (layout.tiled) {
            // TIFF requires tile sides to be multiples of 16.
            const uint32_t tile = 16;
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
            std::vector<uint8_t> buffer(tile * tile * 3);
            // Tiles are written whole even at the edges. A width of 100 takes 7 tiles, and the
            // last one is filled up to x = 111 by computing pixels outside the picture.
            for (uint32_t y = 0; y < layout.height; y += tile)
                for (uint32_t x = 0; x < layout.width; x += tile) {
                    for (uint32_t j = 0; j < tile; ++j)
                        for (uint32_t i = 0; i < tile; ++i)
                            for (int c = 0; c < 3; ++c) buffer[(j * tile + i) * 3 + c] = pixel(x + i, y + j, c);
                    // TIFFWriteTile returns the number of bytes written, or -1 on failure.
                    ASSERT_GE(TIFFWriteTile(tiff, buffer.data(), x, y, 0, 0), 0);
                }
        } else {
            // With 60 rows and 7 per strip there are 9 strips, the last with 4 rows, so a short
            // final strip is covered too.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
            std::vector<uint8_t> row(layout.width * 3);
            for (uint32_t y = 0; y < layout.height; ++y) {
                for (uint32_t x = 0; x < layout.width; ++x)
                    for (int c = 0; c < 3; ++c) row[x * 3 + c] = pixel(x, y, c);
                // Rows go in ascending order, as compressed strips cannot be written at random.
                ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
            }
        }
        ASSERT_EQ(TIFFWriteDirectory(tiff), 1);
    }
    // Closing flushes the file, so it must come before the file is opened again for reading.
    TIFFClose(tiff);
}

// libtiff's view of the file: the largest offset + byte count of the strips
// or tiles over all directories.
uint64_t libtiffDataEnd(const std::filesystem::path& path, bool tiled, int& directories) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_NE(tiff, nullptr);
    uint64_t end = 0;
    directories = 0;
    // TIFFOpen has already loaded the first directory, so it is handled before TIFFReadDirectory
    // moves on.
    do {
        ++directories;
        const uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t offset = TIFFGetStrileOffset(tiff, i);
            const uint64_t length = TIFFGetStrileByteCount(tiff, i);
            // Takes the maximum and not the last strip, so the result does not depend on the order
            // in which the data was stored.
            end = std::max(end, offset + length);
        }
    } while (TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    return end;
}

TEST(TiffParserAgainstLibtiff, StripAndTileEnds) {
    // The 301 one-row strips need long offset arrays, while a single strip's offset and length fit
    // inside the directory entries themselves.
    const Layout layouts[] = {
        {"little-endian strips", false, false, COMPRESSION_NONE, 100, 60, 7, 1},
        {"big-endian strips", true, false, COMPRESSION_NONE, 100, 60, 7, 1},
        {"LZW strips of differing lengths", false, false, COMPRESSION_LZW, 120, 90, 4, 1},
        {"big-endian deflate strips", true, false, COMPRESSION_ADOBE_DEFLATE, 77, 301, 1, 1},
        {"one strip", false, false, COMPRESSION_NONE, 33, 33, 33, 1},
        {"little-endian tiles", false, true, COMPRESSION_NONE, 64, 48, 0, 1},
        {"big-endian tiles", true, true, COMPRESSION_NONE, 80, 32, 0, 1},
        {"LZW tiles", false, true, COMPRESSION_LZW, 100, 100, 0, 1},
        {"big-endian deflate tiles", true, true, COMPRESSION_ADOBE_DEFLATE, 48, 160, 0, 1},
        {"three pages of strips", false, false, COMPRESSION_LZW, 50, 40, 8, 3},
        {"three big-endian pages of tiles", true, true, COMPRESSION_NONE, 32, 32, 0, 3},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        TempFile file;
        writeTiff(file.path(), layout);
        int directories = 0;
        const uint64_t expectedEnd = libtiffDataEnd(file.path(), layout.tiled, directories);
        // Confirms that libtiff sees the intended pages before its data end is used as the
        // reference.
        ASSERT_EQ(directories, layout.pages);
        const std::vector<uint8_t> bytes = readFile(file.path());

        ParsedTiff tiff(bytes);
        ASSERT_EQ(tiff.result, 0);
        // The parser reports 2 for big-endian and 1 for little-endian.
        EXPECT_EQ(tiff.parser.getByteOrder(), layout.bigEndian ? 2u : 1u);
        EXPECT_EQ(tiff.parser.getRoot()->getIFDs().size(), size_t(layout.pages));
        EXPECT_EQ(layout.tiled ? tiff.parser.getTilesEnd() : tiff.parser.getStripsEnd(), expectedEnd);
        // The other kind of storage must report 0, so tile offsets are never counted as strips or
        // the reverse.
        EXPECT_EQ(layout.tiled ? tiff.parser.getStripsEnd() : tiff.parser.getTilesEnd(), 0u);
        // libtiff writes each directory after its data: the file ends with
        // the last directory's values or its zero link.
        EXPECT_EQ(tiff.parser.getEndOffset(), bytes.size());

        FileInfTest::MemoryDataView view(bytes, 512, 65536, false);
        FileInfo info;
        auto handler = FileTypeTIFF::create(&view, bytes.size(), &info);
        ASSERT_TRUE(handler->analyze());
        EXPECT_EQ(info.getFileType(), uint32_t(ftTIFF));
        // The estimate has to cover the directory behind the picture data; the end of the strips
        // or tiles alone would be too small.
        EXPECT_EQ(info.getEstimatedFileSize(), bytes.size());
        EXPECT_EQ(info.getElementText(fieResolution), std::to_string(layout.width) + "x" + std::to_string(layout.height));
        EXPECT_EQ(info.getDeviceBrand(), "Oracle Camera Works");
    }
}

}  // namespace
