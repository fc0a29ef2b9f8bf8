/*
 * Reads one page of a TIFF into a bottom-up picture and writes pictures as single-page or
 * multi-page TIFF, using libtiff on top of PicFile. Decoding opens a handle for one call; libtiff
 * converts the colour photometrics to RGBA, while grey, palette and other multi-sample data is
 * read by strips or tiles and unpacked here. Failures while decoding a page are thrown as
 * TifFailure and become the lastError text in the outer call. Writing keeps the libtiff handle and
 * page count in the object, so appended pages reach the same open file until a non-appending call,
 * a failure or the destructor closes it. A list of pictures is written by lending one handle to a
 * temporary object per page.
 */
#include "imaging/codecs/PicImageTIF.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ClampedWhole.h"
#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

// A thrown failure: the message for lastError.
struct TifFailure {
    // Only the pointer is kept, so it must refer to text that outlives the throw; the throws here
    // use string literals.
    const char* message;
};

// The item size is 1, so the count that comes back is in bytes, as libtiff expects.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    return tmsize_t(static_cast<PicFile*>(handle)->Read(buffer, 1, size_t(size)));
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    return tmsize_t(static_cast<PicFile*>(handle)->Write(buffer, 1, size_t(size)));
}

// PicFile seeks with a signed 32-bit offset, so offsets above 0x7FFFFFFF are refused instead of
// wrapping to negative ones. Failure is reported as 0xFFFFFFFF. After SEEK_SET the new position is
// the offset itself; for the other origins it has to be asked for.
toff_t seekProc(thandle_t handle, toff_t offset, int origin) {
    PicFile* file = static_cast<PicFile*>(handle);
    if (offset == toff_t(0xFFFFFFFF) || offset > 0x7FFFFFFF) return toff_t(0xFFFFFFFF);
    if (!file->Seek(int32_t(offset), origin)) return toff_t(0xFFFFFFFF);
    return origin == SEEK_SET ? offset : toff_t(file->Tell());
}

// Leaves the PicFile open: TIFFClose ends only the libtiff handle, and the file stays with the
// caller.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<PicFile*>(handle)->Size()); }
// Returning 0 tells libtiff that the file can't be memory-mapped, so it goes through readProc and
// seekProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are not this codec's: handled by doing nothing.
int silentHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Single allocations beyond this fail inside libtiff instead of exhausting memory.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t(PICIMAGE_MAX_MEMORY);

// Both handlers are set on this one handle, so libtiff's global handlers stay as they are. The
// options are needed only during the open and are freed whether it succeeds or not. Returns null
// on failure, which callers must test.
TIFF* openTiff(PicFile* file, const char* mode) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, silentHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, silentHandler, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAllocation);
    TIFF* tif = TIFFClientOpenExt("TIFF IMAGE", mode, file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Bit-stream sample of the given width at sample number i, most significant bit first.
uint32_t sampleAt(const uint8_t* line, size_t lineBytes, uint64_t i, uint32_t bits) {
    // The product is 64 bits wide, so a long row of wide samples doesn't overflow the bit
    // position.
    const uint64_t bit = i * bits;
    uint32_t value = 0;
    for (uint32_t k = 0; k < bits && k < 32; ++k) {
        const uint64_t b = bit + k;
        // A sample running past the line yields the bits gathered so far, without padding; one
        // that starts past the end is 0.
        if (b / 8 >= lineBytes) return value;
        // With 4-bit samples and a first byte of 0xAB, sample 1 covers bits 4 to 7 and gives 0xB.
        value = value << 1 | ((line[b / 8] >> (7 - b % 8)) & 1);
    }
    return value;
}

// One byte of a sample: small samples are their value, wider ones their top 8 bits,
// 32 bits and more the most significant byte of the little-endian word.
uint8_t sampleByte(const uint8_t* line, size_t lineBytes, uint64_t i, uint32_t bits) {
    if (bits <= 8) return uint8_t(sampleAt(line, lineBytes, i, bits));
    if (bits >= 32) {
        // For 32-bit samples, sample 2 takes byte 2 * 4 + 3 = 11, the top byte of its word.
        const uint64_t at = i * (bits / 8) + 3;
        return at < lineBytes ? line[at] : 0;
    }
    // A 12-bit sample 0xABC is shifted right by 4 and gives 0xAB.
    return uint8_t(sampleAt(line, lineBytes, i, bits) >> (bits - 8));
}

// Puts the samples of one plane (separate planar configuration) into their
// places among the interleaved samples of a line.
void interleavePlane(const uint8_t* plane, size_t planeBytes, uint8_t* line, size_t lineBytes, uint32_t width,
                     uint32_t bits, uint32_t samples, uint32_t sample) {
    // Whole-byte samples are copied as they are. With three 8-bit samples, pixel 2 of plane 1 goes
    // from byte 2 to byte (2 * 3 + 1) = 7.
    if (bits % 8 == 0) {
        const size_t size = bits / 8;
        for (size_t x = 0; x < width; ++x) {
            const size_t from = x * size, to = (x * samples + sample) * size;
            if (from + size > planeBytes || to + size > lineBytes) return;
            std::memcpy(line + to, plane + from, size);
        }
        return;
    }
    for (uint64_t x = 0; x < width; ++x)
        for (uint32_t k = 0; k < bits; ++k) {
            const uint64_t from = x * bits + k, to = (x * samples + sample) * bits + k;
            if (from / 8 >= planeBytes || to / 8 >= lineBytes) return;
            // Target bits are cleared as well as set, because the caller reuses the line buffer
            // and it still holds the previous strip's samples.
            const uint8_t mask = uint8_t(0x80 >> (to % 8));
            if ((plane[from / 8] >> (7 - from % 8)) & 1) line[to / 8] |= mask;
            else line[to / 8] &= uint8_t(~mask);
        }
}

// Applies the sRGB transfer curve to a linear value and scales it to a byte, cutting the fraction:
// 0.5 becomes about 0.735 and then 187. Negative values take the linear branch, so pow never gets
// a negative base, and the clamp brings out-of-gamut results into 0 to 255.
uint8_t labChannel(double c) {
    c = c > 0.00304 ? 1.055 * std::pow(c, 0.41667) - 0.055 : 12.92 * c;
    return uint8_t(std::clamp(int(c * 255), 0, 255));
}

// Converts L, a, b to XYZ and then to linear RGB. L covers 0 to 100 over the whole byte range,
// while a and b are signed bytes, so 200 means -56. For L = 255 and a = b = 0, p is (100 + 16) /
// 116 = 1 and XYZ is the white point 0.95047, 1, 1.0883.
RGBQuad labToColour(uint8_t lByte, uint8_t aByte, uint8_t bByte) {
    const double L = lByte, a = aByte > 127 ? aByte - 256 : aByte, b = bByte > 127 ? bByte - 256 : bByte;
    const double p = (L / 2.55 + 16) / 116;
    const double X = std::pow(p + a * 0.002, 3) * 0.95047, Y = p * p * p, Z = std::pow(p - b * 0.005, 3) * 1.0883;
    const double R = 3.240479 * X - 1.53715 * Y - 0.498535 * Z;
    const double G = -0.969256 * X + 1.875992 * Y + 0.041556 * Z;
    const double B = 0.055648 * X - 0.204043 * Y + 1.057311 * Z;
    return RGBQuad{labChannel(B), labChannel(G), labChannel(R), 0};
}

}  // namespace

PicImageTIF::PicImageTIF() : PicImage(FormatTIF) {}

// Closing can still write through the PicFile given to Encode, so that file must outlive this
// object while a writer is open.
PicImageTIF::~PicImageTIF() { closeWriter(); }

// Also resets the page state, so the next Encode opens a new handle and counts from page 1.
// Calling it with no open writer only repeats the reset.
void PicImageTIF::closeWriter() {
    if (writeHandle) TIFFClose(writeHandle);
    writeHandle = nullptr;
    multiPage = false;
    pagesWritten = 0;
}

bool PicImageTIF::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    // The handle is local and separate from writeHandle; it is closed on each way out, including
    // the throws from decodePage.
    TiffHandle tif(openTiff(file, "r"));
    if (!tif) {
        SetLastError("Error encountered while opening TIFF file");
        return false;
    }
    try {
        return decodePage(tif.get());
    } catch (const TifFailure& failure) {
        SetLastError(failure.message);
        return false;
    } catch (const std::bad_alloc&) {
        SetLastError("PicImageTIF can't allocate memory");
        return false;
    }
}

// Looks at the first page only and leaves the picture's info and lastError alone. 0 means that the
// file couldn't be opened or has no orientation tag; valid TIFF orientations start at 1.
uint32_t PicImageTIF::ReadOrientation(PicFile* file) {
    TiffHandle tif(openTiff(file, "r"));
    uint16_t orientation = 0;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_ORIENTATION, &orientation)) return 0;
    return orientation;
}

bool PicImageTIF::decodePage(TIFF* tif) {
    // Set before the page check, so the count is known even if the requested frame doesn't exist.
    info.frameCount = int32_t(TIFFNumberOfDirectories(tif));
    // The range check comes before the cast: frame 65536 would otherwise wrap to 0 and decode the
    // first page.
    if (info.frame < 0 || info.frame > 0xFFFF || !TIFFSetDirectory(tif, uint16_t(info.frame)))
        throw TifFailure{"Error: page not present in TIFF file"};
    // TIFFGetField leaves its argument alone when a tag is absent, so these values serve as
    // defaults. A rowsPerStrip of 0xFFFFFFFF stands for one strip holding the whole picture.
    uint32_t width = 0, height = 0, rowsPerStrip = 0xFFFFFFFF;
    uint16_t samples = 1, bits = 1, photometric = 0, orientation = 1, compression = 1, planar = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
    // An escape of -1 asks for the header only: the size and type are set and no pixels are read.
    // This succeeds, although it leaves a text in lastError.
    if (info.escape == -1) {
        SetHeaderSize(int32_t(width), int32_t(height));
        info.type = FormatTIF;
        SetLastError("output dimensions returned");
        return true;
    }

    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    float resolution = 0, position = 0;
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &resolution)) {
        // Converts dots per centimetre to dots per inch: 118 gives 299.72, and 0.5 is added before
        // it becomes a whole number.
        SetXDpi(clampedWhole(unit == RESUNIT_CENTIMETER ? resolution * 2.54 + 0.5 : resolution));
    }
    if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &resolution)) {
        SetYDpi(clampedWhole(unit == RESUNIT_CENTIMETER ? resolution * 2.54 + 0.5 : resolution));
    }
    if (TIFFGetField(tif, TIFFTAG_XPOSITION, &position)) info.xOffset = clampedWhole(position);
    if (TIFFGetField(tif, TIFFTAG_YPOSITION, &position)) info.yOffset = clampedWhole(position);
    info.transparentIndex = -1;
    // The row buffers below are sized by this value, so the 0xFFFFFFFF default must be cut to the
    // picture height first.
    if (rowsPerStrip > height) rowsPerStrip = height;

    const bool colour = photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_YCBCR ||
                        photometric == PHOTOMETRIC_SEPARATED || photometric == PHOTOMETRIC_LOGL ||
                        photometric == PHOTOMETRIC_LOGLUV;
    // This range also includes RGB, but colour is tested first below, so here it means the two
    // grey kinds and palette.
    const bool indexed = photometric <= PHOTOMETRIC_PALETTE;
    // More than 256 palette entries don't fit an 8-bit index, so such pictures are resolved to
    // 24-bit colour while reading.
    const bool deepPalette = photometric == PHOTOMETRIC_PALETTE && bits > 8;
    // Depths without a case below, such as 2 or 16 bits, are stored with 8 bits a pixel. Lab data
    // starts this way too and is switched to 24 bits at its first row.
    uint32_t bpp = 8;
    if (colour) bpp = 24;
    else if (indexed && bits == 1) bpp = 1;
    else if (indexed && bits == 4) bpp = 4;
    if (deepPalette) bpp = 24;
    // The header-only value -1 has already returned, so a non-zero escape here means cancel. It is
    // tested again for each row or strip.
    if (info.escape) throw TifFailure{"Cancelled"};
    // Colour is read through a 32-bit raster beside the picture.
    if (colour && !withinPixelLimit(width, height, 2)) throw TifFailure{"picture larger than the pixel limit"};
    if (width == 0 || height == 0 || !Create(bpp, width, height, FormatTIF))
        throw TifFailure{"PicImageTIF can't create image"};
    if (samples == 4 || (samples == 2 && bits == 8)) AlphaCreate();
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    SetCodecOption(compression);

    if (colour) {
        std::vector<uint32_t> raster;
        try {
            raster.resize(size_t(width) * height);
        } catch (const std::bad_alloc&) {
            throw TifFailure{"No space for raster buffer"};
        }
        // The last argument makes libtiff stop at the first error instead of returning a partly
        // filled raster.
        if (!TIFFReadRGBAImage(tif, width, height, raster.data(), 1)) throw TifFailure{"Corrupted TIFF file!"};
        for (uint32_t y = 0; y < height; ++y) {
            if (info.escape) throw TifFailure{"Cancelled"};
            // The raster starts with the bottom line, as the picture's rows do, so y needs no
            // reversal.
            uint8_t* row = GetRow(int32_t(y));
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t v = raster[size_t(y) * width + x];
                row[3 * x] = uint8_t(TIFFGetB(v));
                row[3 * x + 1] = uint8_t(TIFFGetG(v));
                row[3 * x + 2] = uint8_t(TIFFGetR(v));
                if (samples == 4) AlphaSet(int32_t(x), int32_t(y), uint8_t(TIFFGetA(v)));
            }
        }
        // The RGBA reader turns orientations 1 to 4 upright; it reads 5 to 8
        // as 1 to 4 (flipped, never turned). Undo its flip, then turn.
        switch (orientation) {
            // Orientation 5 was read as 1, which involves no flip, so there is nothing to undo.
            case ORIENTATION_LEFTTOP: break;
            case ORIENTATION_RIGHTTOP: FlipHorizontal(); break;
            case ORIENTATION_RIGHTBOT: FlipVertical(), FlipHorizontal(); break;
            case ORIENTATION_LEFTBOT: FlipVertical(); break;
            // Orientations 1 to 4 are already upright; going on to ApplyOrientation would flip
            // them a second time.
            default: return true;
        }
        ApplyOrientation(orientation);
        return true;
    }

    // Palette of the indexed data.
    if (deepPalette && bits > 24) throw TifFailure{"Too big palette to handle"};
    // Wider samples are reduced to one byte before they become indices, so ordinary palettes never
    // need more than 256 entries.
    const uint32_t depth = std::min<uint32_t>(bits, 8);
    std::vector<RGBQuad> palette(deepPalette ? (size_t(1) << bits) : 256);
    if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
        const uint32_t n = 1u << depth;
        for (uint32_t i = 0; i < n; ++i) {
            // Spreads the grey levels evenly: 4 bits give steps of 255 / 15 = 17, so level 15 is
            // 255, and 2 bits give steps of 85. For white-is-zero data the palette is reversed and
            // the pixel values stay as stored.
            uint8_t v = uint8_t(i * (255 / (n - 1)));
            if (photometric == PHOTOMETRIC_MINISWHITE) v = uint8_t(255 - v);
            palette[i] = RGBQuad{v, v, v, 0};
        }
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue) {
            const size_t n = size_t(1) << std::min<uint32_t>(bits, 24);
            // Colour map entries are 16 bits wide, but some files hold 8-bit values in them. If no
            // entry in use exceeds 255 they are taken unchanged; otherwise 65535 is scaled to 255.
            // The whole map must be scanned before the first entry is converted. Deep palettes are
            // assumed to be 16-bit.
            bool wide = deepPalette;
            for (size_t i = 0; i < (size_t(1) << depth) && !wide; ++i) wide = red[i] > 255 || green[i] > 255 || blue[i] > 255;
            // Bounded by both the map, which has 1 << bits entries, and the local palette: a 4-bit
            // file converts just 16.
            for (size_t i = std::min(n, palette.size()); i-- > 0;) {
                auto scale = [&](uint16_t v) { return wide ? uint8_t(uint32_t(v) * 255 / 65535) : uint8_t(v); };
                palette[i] = RGBQuad{scale(blue[i]), scale(green[i]), scale(red[i]), 0};
            }
        }
    }
    if (!deepPalette && GetNumColors()) SetPalette(palette.data(), std::min<uint32_t>(1u << depth, GetNumColors()));

    // Separate planes: each plane is read on its own and its samples are put
    // among the others, so that the conversions below see interleaved lines.
    const bool separate = planar == PLANARCONFIG_SEPARATE && samples > 1;
    const uint32_t planeSamples = samples;
    // Bytes of one packed line, rounded up: 10 one-bit pixels need (10 + 7) / 8 = 2.
    const size_t lineBytes = (size_t(planeSamples) * bits * width + 7) / 8;
    const bool tiled = TIFFIsTiled(tif);
    uint32_t tileWidth = 0, tileLength = 0;
    if (tiled) {
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        if (tileWidth == 0 || tileLength == 0) throw TifFailure{"Corrupted tiled TIFF file!"};
        // From here on a "strip" is one row of tiles, so the same loop serves both layouts.
        rowsPerStrip = tileLength;
    }
    // A zero here would keep the strip loop from ever advancing.
    if (rowsPerStrip == 0) rowsPerStrip = height;
    // With separate planes libtiff's line and tile sizes are those of one plane.
    const size_t scanline = size_t(std::max<tmsize_t>(TIFFScanlineSize(tif), 0));
    // libtiff writes whole scanlines by its own reckoning, so each row must hold the larger of the
    // two sizes.
    const size_t rowBytes = std::max(lineBytes, scanline);
    const size_t planeRowBytes = separate ? std::max((size_t(bits) * width + 7) / 8, scanline) : 0;
    std::vector<uint8_t> band(rowBytes * rowsPerStrip);
    std::vector<uint8_t> planeBand(planeRowBytes * rowsPerStrip);
    std::vector<uint8_t> tile(tiled ? size_t(std::max<tmsize_t>(TIFFTileSize(tif), 0)) : 0);
    std::vector<uint8_t> line8(size_t(planeSamples) * width);
    // One entry per picture row, used only for 16-bit samples that are reduced to bytes. The
    // initial 8 means not scaled up, and it stays for tiled files.
    std::vector<uint8_t> shifts(bits == 16 && !deepPalette ? height : 0, 8);

    // Rows start .. start + n - 1 of one plane from the tiles, `stride` bytes a row.
    auto readTiles = [&](uint8_t* target, size_t stride, uint32_t start, uint32_t n, uint16_t plane) {
        // R is the bytes in a picture row, T those in a tile row, and c the byte column of the
        // current tile. With R = 100 and T = 64 the second tile starts at 64 and only 36 bytes of
        // each row are copied.
        const size_t R = scanline, T = size_t(std::max<tmsize_t>(TIFFTileRowSize(tif), 0));
        size_t c = 0;
        for (uint32_t column = 0; column < width; column += tileWidth, c += T) {
            // Tiles come back whole even at the picture's edge, so they are read into their own
            // buffer first. A bad tile fails the decode, unlike a bad scanline.
            if (TIFFReadTile(tif, tile.data(), column, start, 0, plane) < 0) throw TifFailure{"Corrupted tiled TIFF file!"};
            // The last tile column holds more than the picture: only what fits the row.
            const size_t copy = c + T > R ? R - std::min(c, R) : T;
            for (uint32_t r = 0; r < n && copy; ++r) std::memcpy(target + r * stride + c, tile.data() + r * T, copy);
        }
    };

    for (uint32_t start = 0; start < height; start += rowsPerStrip) {
        if (info.escape) throw TifFailure{"Cancelled"};
        // The last strip may be shorter: 100 rows in strips of 32 leave 4.
        const uint32_t n = std::min(rowsPerStrip, height - start);
        if (separate) {
            for (uint16_t plane = 0; plane < samples; ++plane) {
                if (tiled) {
                    readTiles(planeBand.data(), planeRowBytes, start, n, plane);
                } else {
                    // An unreadable scanline ends the reading without an error. Strips already
                    // converted are kept, the current one is dropped because conversion starts
                    // only after all its rows are read, and the decode still returns true.
                    for (uint32_t r = 0; r < n; ++r)
                        if (TIFFReadScanline(tif, planeBand.data() + r * planeRowBytes, start + r, plane) < 0)
                            goto endOfStrips;
                }
                for (uint32_t r = 0; r < n; ++r)
                    interleavePlane(planeBand.data() + r * planeRowBytes, planeRowBytes, band.data() + r * rowBytes,
                                    rowBytes, width, bits, samples, plane);
            }
        } else if (tiled) {
            readTiles(band.data(), rowBytes, start, n, 0);
        } else {
            uint8_t* target = band.data();
            for (uint32_t r = 0; r < n; ++r)
                if (TIFFReadScanline(tif, target + r * rowBytes, start + r, 0) < 0) goto endOfStrips;
        }
        for (uint32_t r = 0; r < n; ++r) {
            // File rows run from the top and picture rows from the bottom: in a picture of 10
            // rows, file row 0 goes to row 9.
            const uint32_t imageRow = height - 1 - (start + r);
            const uint8_t* source = band.data() + r * rowBytes;
            size_t sourceBytes = lineBytes;
            uint32_t sourceBits = bits;
            if (bits == 16 && !deepPalette) {
                // Little-endian samples as libtiff delivers them.
                const size_t count = size_t(planeSamples) * width;
                // The largest high byte in the row shows how many leading bits are unused, so that
                // dim data, such as 12-bit values in 16-bit samples, keeps its detail.
                uint8_t highest = 0;
                for (size_t i = 0; i < count; ++i) highest = std::max(highest, source[2 * i + 1]);
                uint8_t shift = 8;
                // For a highest byte of 0x0F the shift is 4. If all high bytes are 0 it stays 8
                // and the low bytes are used.
                if (!tiled && highest) {
                    shift = 0;
                    while (!(highest & (0x80 >> shift))) ++shift;
                }
                for (size_t i = 0; i < count; ++i) {
                    const uint32_t v = uint32_t(source[2 * i + 1]) << 8 | source[2 * i];
                    // With shift 4, 0x0ABC >> 4 gives 0xAB. Tiled data just takes the high byte.
                    line8[i] = tiled ? source[2 * i + 1] : uint8_t(v >> (8 - std::min<uint8_t>(shift, 8)));
                }
                // Rows are scaled separately here, so the shift is recorded for the pass at the
                // end that brings grey rows to one scale.
                if (!tiled) shifts[imageRow] = shift;
                source = line8.data();
                sourceBytes = count;
                sourceBits = 8;
            }
            uint8_t* row = GetRow(int32_t(imageRow));
            if (planeSamples == 1) {
                if (deepPalette) {
                    for (uint32_t x = 0; x < width; ++x) {
                        uint32_t index = sampleAt(source, sourceBytes, x, sourceBits);
                        // 16-bit indices are little-endian words, which the
                        // most-significant-bit-first reading of sampleAt would give with their
                        // bytes swapped.
                        if (sourceBits == 16) index = uint32_t(source[2 * x]) | uint32_t(source[2 * x + 1]) << 8;
                        // An index outside the palette becomes black instead of reading past its
                        // end.
                        const RGBQuad c = index < palette.size() ? palette[index] : RGBQuad{};
                        row[3 * x] = c.blue, row[3 * x + 1] = c.green, row[3 * x + 2] = c.red;
                    }
                } else if (sourceBits == GetBpp()) {
                    // File and picture have the same packing, so the row is copied whole, limited
                    // to the smaller of the two sizes.
                    std::memcpy(row, source, std::min<size_t>(sourceBytes, GetEffectiveWidth()));
                } else {
                    // Depths that differ from the picture's are unpacked pixel by pixel: a 2-bit
                    // sample 3 becomes index 3, matching the four palette entries set above.
                    for (uint32_t x = 0; x < width; ++x)
                        SetPixelIndexUnchecked(int32_t(x), int32_t(imageRow), sampleByte(source, sourceBytes, x, sourceBits));
                }
            } else if (planeSamples == 2) {
                // Two-sample data of depths other than 8 bits had no alpha channel requested when
                // the picture was created.
                AlphaCreate();
                for (uint32_t x = 0; x < width; ++x) {
                    SetPixelIndexUnchecked(int32_t(x), int32_t(imageRow), sampleByte(source, sourceBytes, 2 * x, sourceBits));
                    AlphaSet(int32_t(x), int32_t(imageRow), sampleByte(source, sourceBytes, 2 * x + 1, sourceBits));
                }
            } else {
                // Only the first row gets in here; later rows find a 24-bit picture. Create
                // replaces the pixels, so alpha has to be requested again and the row pointer
                // fetched anew.
                if (GetBpp() != 24) {
                    // CIE L*a*b* and other multi-sample data: colour rows from here on.
                    if (!Create(24, width, height, FormatTIF)) throw TifFailure{"PicImageTIF can't create image"};
                    if (planeSamples == 4) AlphaCreate();
                    row = GetRow(int32_t(imageRow));
                }
                for (uint32_t x = 0; x < width; ++x) {
                    // The first three samples are taken as L, a and b; a fourth is alpha only when
                    // there are exactly four.
                    const uint64_t s = uint64_t(x) * planeSamples;
                    const RGBQuad c = labToColour(sampleByte(source, sourceBytes, s, sourceBits),
                                                  sampleByte(source, sourceBytes, s + 1, sourceBits),
                                                  sampleByte(source, sourceBytes, s + 2, sourceBits));
                    row[3 * x] = c.blue, row[3 * x + 1] = c.green, row[3 * x + 2] = c.red;
                    if (planeSamples == 4) AlphaSet(int32_t(x), int32_t(imageRow), sampleByte(source, sourceBytes, s + 3, sourceBits));
                }
            }
        }
    }
endOfStrips:
    if (!shifts.empty() && planeSamples == 1) {
        // One scale for the whole picture: the brightest row decides.
        const uint8_t least = *std::min_element(shifts.begin(), shifts.end());
        for (uint32_t y = 0; y < height; ++y) {
            // A row read with shift 4 in a picture whose least shift is 2 was made 4 times too
            // bright. Its value 0xFF, from 0x0FFF, becomes 0xFF >> 2 = 0x3F, which equals 0x0FFF
            // >> 6.
            if (shifts[y] <= least) continue;
            uint8_t* row = GetRow(int32_t(y));
            for (uint32_t x = 0; x < width; ++x) row[x] = uint8_t(row[x] >> (shifts[y] - least));
        }
    }
    // Scanlines and tiles arrive in stored order, so, unlike in the colour branch, all
    // orientations still have to be applied here.
    ApplyOrientation(orientation);
    return true;
}

// Sets the tags of the current directory and then writes the rows from the top down. The tags must
// be complete before the first scanline, which fixes the layout. Finishing the directory is left
// to Encode, as is closing the handle on failure.
bool PicImageTIF::encodePage(TIFF* tif, int32_t page, int32_t pageCount) {
    const uint32_t width = GetWidth(), height = GetHeight();
    uint16_t samples = GetBpp() >= 24 ? 3 : 1;
    uint32_t depth = GetBpp();
    // From here on depth 32 means 24-bit colour plus alpha, written as four 8-bit samples. An
    // 8-bit picture with alpha gets two samples, while at 1 or 4 bits alpha isn't written.
    if (depth == 24 && alpha) depth = 32, samples = 4;
    if (depth == 8 && alpha) samples = 2;
    const uint16_t bits = uint16_t(depth == 32 ? 8 : depth == 24 ? 8 : depth);
    uint16_t photometric = PHOTOMETRIC_RGB;
    bool inverted = false;
    if (depth == 1) {
        // The two palette colours are only compared, not stored, so a 1-bit picture is written as
        // plain black and white.
        photometric = PHOTOMETRIC_MINISWHITE;
        // White is zero: entry 0 must be the brighter one.
        if (CompareLuminance(GetPaletteColor(0), GetPaletteColor(1)) > 0) inverted = true;
    } else if (depth == 4 || depth == 8) {
        // A full palette that is an exact grey ramp needs no colour map. For 4 bits the ramp is i
        // * 17, so entry 15 is 255, the same ramp that decodePage builds.
        bool ramp = GetNumColors() == (1u << depth);
        for (uint32_t i = 0; ramp && i < GetNumColors(); ++i) {
            const RGBQuad c = GetPaletteColor(i);
            const uint32_t v = depth == 8 ? i : i * 17;
            ramp = c.red == v && c.green == v && c.blue == v;
        }
        photometric = ramp ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
    }
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (samples == 4 || samples == 2) {
        // Marks the extra sample as plain alpha: the colour values are written without being
        // multiplied by it.
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // Asked for after size, samples and bits are set, because the default depends on the bytes in
    // a line.
    uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(info.xDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(info.yDpi));
    if (multiPage) {
        char name[32];
        std::snprintf(name, sizeof name, "Page %d", page);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pageCount));
        TIFFSetField(tif, TIFFTAG_PAGENAME, name);
    } else {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    }
    std::vector<uint16_t> map(3 * 256, 0);
    if (photometric == PHOTOMETRIC_PALETTE) {
        for (uint32_t i = 0; i < 256; ++i) {
            const RGBQuad c = GetPaletteColor(i);
            // Multiplying by 257 spreads a byte over 16 bits: 255 becomes 65535 and 128 becomes
            // 32896. Decoding gives back the same byte, as 32896 * 255 / 65535 = 128.
            map[i] = uint16_t(c.red * 257), map[256 + i] = uint16_t(c.green * 257), map[512 + i] = uint16_t(c.blue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    // 0 leaves the choice to the depth. Colour then goes to JPEG, which is lossy; a caller who
    // needs exact pixels has to set another option.
    uint32_t compression = GetCodecOption(FormatTIF);
    if (compression == 0)
        compression = depth == 1 ? COMPRESSION_CCITTFAX4 : depth == 4 || depth == 8 ? COMPRESSION_LZW
                                                       : depth >= 24 ? COMPRESSION_JPEG : COMPRESSION_NONE;
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(compression));
    // The predictor and JPEG quality tags belong to their codecs, so they can be set only after
    // the compression tag.
    if (compression == COMPRESSION_LZW && depth >= 8) TIFFSetField(tif, TIFFTAG_PREDICTOR, 2);
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, int((uint32_t(info.jpegQuality) & 0xFF) + 0.5f));
        // JPEG codes blocks of 8 rows, so strips are rounded up to a multiple of 8: 13 rows become
        // 16.
        rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    // Room for four samples a pixel plus a full padded picture row, so each branch below fits.
    // Working on a copy leaves the picture itself unchanged by the inversion.
    std::vector<uint8_t> line(size_t(width) * 4 + GetEffectiveWidth());
    for (uint32_t i = 0; i < height; ++i) {
        const int32_t y = int32_t(height - 1 - i);
        const uint8_t* row = GetRow(y);
        if (depth <= 8 && samples == 1) {
            std::memcpy(line.data(), row, GetEffectiveWidth());
            if (inverted)
                for (uint32_t k = 0; k < GetEffectiveWidth(); ++k) line[k] = uint8_t(~line[k]);
        } else if (samples == 2) {
            for (uint32_t x = 0; x < width; ++x) line[2 * x] = row[x], line[2 * x + 1] = AlphaGet(int32_t(x), y);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = line.data() + size_t(x) * samples;
                // The picture stores blue, green, red; TIFF wants red, green, blue.
                p[0] = row[3 * x + 2], p[1] = row[3 * x + 1], p[2] = row[3 * x];
                if (samples == 4) p[3] = AlphaGet(int32_t(x), y);
            }
        }
        if (TIFFWriteScanline(tif, line.data(), i, 0) < 0) return false;
    }
    return true;
}

// With append the handle stays open for further pages; without it this is the last page and the
// file is closed. Two appending calls and a plain one therefore give three pages in one file.
// While a handle is open, the file argument is only tested for null and output still goes to the
// file it was opened on.
bool PicImageTIF::Encode(PicFile* file, bool append) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    // A new file is written from scratch; appending adds pages to this codec's open file.
    if (!writeHandle) writeHandle = openTiff(file, append ? "a" : "w");
    if (!writeHandle) {
        SetLastError("initialization fail");
        return false;
    }
    multiPage = append || pagesWritten > 0;
    // Counted before writing, so the first page is number 1; closeWriter resets the count if the
    // page fails.
    ++pagesWritten;
    if (!encodePage(writeHandle, pagesWritten, pagesWritten)) {
        closeWriter();
        SetLastError("Error saving TIFF file");
        return false;
    }
    // Ends this page's directory, so that the tags of the next call start a new page instead of
    // changing this one.
    if (append && !TIFFWriteDirectory(writeHandle)) {
        closeWriter();
        SetLastError("Error saving TIFF directory");
        return false;
    }
    if (!append) {
        // TIFFClose returns nothing, so the flush comes first to learn whether the last data and
        // the directory were written.
        const bool flushed = TIFFFlush(writeHandle) == 1;
        closeWriter();
        if (!flushed) {
            SetLastError("Error saving TIFF file");
            return false;
        }
    }
    return true;
}

bool PicImageTIF::EncodeMulti(PicFile* file, PicImage** images, int32_t count) {
    if (!checkImageList(file, images, count, "multipage TIFF, no images!")) return false;
    // Holds the handle and page state between pages, and its destructor closes the file on every
    // way out.
    PicImageTIF writer;
    for (int32_t i = 0; i < count; ++i) {
        PicImageTIF page;
        page.ShareFrom(*images[i]);
        page.writeHandle = writer.writeHandle;
        page.pagesWritten = writer.pagesWritten;
        page.multiPage = writer.multiPage;
        const bool written = page.Encode(file, true);
        // Taken back even after a failure: Encode has then closed the handle and set it to null,
        // so writer won't close it again.
        writer.writeHandle = page.writeHandle;
        writer.pagesWritten = page.pagesWritten;
        writer.multiPage = page.multiPage;
        // Without this the destructor of page would close the handle that writer still uses for
        // the next picture.
        page.writeHandle = nullptr;
        if (!written) {
            SetLastError("Error saving TIFF file");
            return false;
        }
    }
    return true;
}

}  // namespace PicImage
