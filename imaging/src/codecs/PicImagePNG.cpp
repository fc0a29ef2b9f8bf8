/*
 * Decodes PNG data into a bottom-up bitmap and encodes such a bitmap again, with libpng handling
 * the format itself. Decode reads the header, creates a bitmap of matching depth, fills in
 * resolution, palette and transparency, and then reads the rows pass by pass, keeping alpha in a
 * plane of its own. Encode goes the other way and picks the PNG colour type from the palette and
 * the alpha plane. File access runs through callbacks on a PicFile. Once the setjmp point is set,
 * failures leave through png_error, which stores the message and jumps back into the running
 * method.
 */
#include "imaging/codecs/PicImagePNG.h"

#include <png.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ClampedWhole.h"
#include "imaging/codecs/PicFile.h"
#include "imaging/codecs/PicRowCursor.h"

namespace PicImage {

namespace {

// libpng asks for exact byte counts, so a short read, as at the end of a truncated file, counts as
// an error. png_error does not return, which means libpng never goes on with a partly filled
// buffer.
void readData(png_structp png, png_bytep data, png_size_t length) {
    PicFile* file = static_cast<PicFile*>(png_get_io_ptr(png));
    if (!file || file->Read(data, 1, length) != length) png_error(png, "Read Error");
}

void writeData(png_structp png, png_bytep data, png_size_t length) {
    PicFile* file = static_cast<PicFile*>(png_get_io_ptr(png));
    if (!file || file->Write(data, 1, length) != length) png_error(png, "Write Error");
}

void flushData(png_structp png) {
    PicFile* file = static_cast<PicFile*>(png_get_io_ptr(png));
    if (!file || !file->Flush()) png_error(png, "Flush Error");
}

// Copies libpng's message into the image's error text and jumps back to
// the running decode or encode.
[[noreturn]] void errorExit(png_structp png, png_const_charp message) {
    // The error pointer is the info.lastError buffer handed over when the struct was created. The
    // buffer must hold at least 256 bytes: strncpy fills up to 255, and the last byte is set to
    // zero because strncpy adds no terminator to a message that long.
    char* target = static_cast<char*>(png_get_error_ptr(png));
    if (target) {
        std::strncpy(target, message ? message : "", 255);
        target[255] = 0;
    }
    png_longjmp(png, 1);
}

// libpng's warnings (bad ancillary chunks) are not errors of the decode.
void silentWarning(png_structp, png_const_charp) {}

}  // namespace

PicImagePNG::PicImagePNG() : PicImage(FormatPNG) {}

// Nothing with a destructor may be created after the setjmp below apart
// from the row buffer declared before it.
bool PicImagePNG::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, info.lastError, errorExit, silentWarning);
    if (!png) {
        SetLastError("Failed to create PNG structure");
        return false;
    }
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        SetLastError("Failed to initialize PNG info structure");
        return false;
    }
    std::vector<uint8_t> row;
    // png_error lands here, both after a real failure and after the header-only exit further down.
    // With escape at -1 the result is success if the type is FormatPNG; in other runs it is false,
    // and the message is already in info.lastError.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return info.escape == -1 && info.type == FormatPNG;
    }
    png_set_read_fn(png, file, readData);
    // Damaged finds: a bad CRC in an ancillary chunk is no reason to refuse the picture.
    png_set_crc_action(png, PNG_CRC_WARN_DISCARD, PNG_CRC_WARN_USE);
    // libpng's default limits on width and height are far lower, so they are raised to the largest
    // value a signed 32-bit size can hold. The next call caps the memory for a single chunk at 64
    // MiB, so that a small file cannot demand a huge allocation through one chunk.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, pngInfo);

    // These values describe the file as stored, before any transformation is requested. The 16-bit
    // and 2-bit handling below depends on bitDepth staying the file's own depth.
    const uint32_t width = png_get_image_width(png, pngInfo);
    const uint32_t height = png_get_image_height(png, pngInfo);
    const int colourType = png_get_color_type(png, pngInfo);
    const int bitDepth = png_get_bit_depth(png, pngInfo);
    // An escape value of -1 asks for the dimensions alone. They are recorded, and png_error then
    // serves as the way out, since it reaches the cleanup at the setjmp point; no bitmap is
    // created and no pixel is read.
    if (info.escape == -1) {
        SetHeaderSize(int32_t(width), int32_t(height));
        info.type = FormatPNG;
        png_error(png, "output dimensions returned");
    }
    int channels;
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE: channels = 1; break;
        case PNG_COLOR_TYPE_GRAY_ALPHA: channels = 2; break;
        case PNG_COLOR_TYPE_RGB: channels = 3; break;
        case PNG_COLOR_TYPE_RGB_ALPHA: channels = 4; break;
        default: png_error(png, "unknown PNG color type");
    }
    // The bitmap keeps one byte per sample at most, and alpha does not count towards its depth. A
    // 16-bit grey picture gives 8, grey with alpha gives 8, and 16-bit RGBA (64 bits per pixel)
    // gives 24. A 2-bit picture passes 2 on, and its pixels are widened to 4 bits each after the
    // last pass.
    uint32_t pixelDepth = uint32_t(bitDepth * channels);
    if (channels == 1 && pixelDepth > 8) pixelDepth = 8;
    if (channels == 2) pixelDepth = 8;
    if (channels >= 3) pixelDepth = 24;
    if (!Create(pixelDepth, width, height, FormatPNG)) png_error(png, GetLastError());

    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    if (png_get_pHYs(png, pngInfo, &resX, &resY, &unit)) {
        if (unit == PNG_RESOLUTION_UNKNOWN) {
            SetXDpi(clampedWhole(resX));
            SetYDpi(clampedWhole(resY));
        } else if (unit == PNG_RESOLUTION_METER) {
            // Pixels per metre become dots per inch, with 0.0254 metres to the inch and rounding
            // to nearest: 2835 gives 72.009, which is stored as 72.
            SetXDpi(int32_t(std::floor(resX * 254.0 / 10000.0 + 0.5)));
            SetYDpi(int32_t(std::floor(resY * 254.0 / 10000.0 + 0.5)));
        }
    }

    png_colorp palette = nullptr;
    int paletteCount = 0;
    // The palette has to be filled before the tRNS chunk is applied, because SetPaletteColor sets
    // the reserved byte to 0 and would wipe out the alpha values stored there.
    if (png_get_PLTE(png, pngInfo, &palette, &paletteCount) && paletteCount > 0) {
        const uint32_t n = std::min<uint32_t>(uint32_t(paletteCount), GetNumColors());
        for (uint32_t i = 0; i < n; ++i) SetPaletteColor(i, palette[i].red, palette[i].green, palette[i].blue);
        SetImportantColors(n);
    } else if (bitDepth == 2) {
        // The four grey levels of a 2-bit picture are spread over the full range as 0, 85, 170 and
        // 255. They take the first four entries, which are the ones the widened pixels refer to.
        for (uint8_t i = 0; i < 4; ++i) SetPaletteColor(i, uint8_t(85 * i), uint8_t(85 * i), uint8_t(85 * i));
    } else {
        SetGreyPalette();
    }

    const int shift = bitDepth == 16 ? 8 : 0;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p transparent = nullptr;
    // A count of one selects a single transparent index; for grey pictures that is the grey value,
    // cut to its high byte at 16 bits, so 0x1234 becomes 0x12. A longer list holds one alpha per
    // palette entry. These go into the reserved bytes, and entries beyond the list become 255,
    // since PNG treats them as opaque.
    if (png_get_tRNS(png, pngInfo, &alphas, &alphaCount, &transparent)) {
        if (alphaCount == 1) {
            if (colourType == PNG_COLOR_TYPE_PALETTE) info.transparentIndex = transparent ? transparent->index : 0;
            else if (transparent) info.transparentIndex = transparent->gray >> shift;
        } else if (alphaCount > 1 && GetPalette()) {
            RGBQuad* entries = GetPalette();
            const uint32_t n = std::min<uint32_t>(GetNumColors(), uint32_t(alphaCount));
            for (uint32_t i = 0; i < GetNumColors(); ++i) entries[i].reserved = i < n && alphas ? alphas[i] : 255;
            info.alphaPaletteEnabled = true;
        }
        // A colour picture marks transparency by a colour, not an index. The key goes into
        // transparentColor, and transparentIndex is set to 0 purely because a value of zero or
        // more is the sign that transparency is in use.
        if (channels == 3 && transparent) {
            info.transparentColor = RGBQuad{uint8_t(transparent->blue >> shift), uint8_t(transparent->green >> shift),
                                            uint8_t(transparent->red >> shift), 0};
            info.transparentIndex = 0;
        }
    }

    if (channels == 2 || channels == 4) AlphaCreate();
    // The bitmap stores blue first, so libpng is told to deliver its colour samples in that order.
    if (colourType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    if (info.escape) png_error(png, GetLastError());

    const size_t rowBytes = png_get_rowbytes(png, pngInfo);
    row.assign(rowBytes + 8, 0);
    // The interlace request must come before png_read_update_info, which settles the
    // transformations. The result is 7 passes for an interlaced file and 1 otherwise. The codec
    // option remembers which it was, and Encode reads that option to decide whether to interlace.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, pngInfo);
    SetCodecOption(passes > 1 ? 1 : 0);
    // Byte distances inside a row as libpng delivers it. For 16-bit RGBA the samples lie 2 bytes
    // apart and the pixels 8, and taking the first byte of each sample keeps the high half,
    // because PNG stores 16-bit values high byte first.
    const int sampleOffset = bitDepth / 8;
    const int pixelOffset = int(png_get_bit_depth(png, pngInfo)) * channels / 8;
    const int32_t stride = int32_t(GetEffectiveWidth());
    const int32_t copyBytes = int32_t(std::min<size_t>(rowBytes, size_t(stride)));
    PicRowCursor cursor(this);
    for (int pass = 0; pass < passes; ++pass) {
        cursor.ToTop();
        for (uint32_t y = 0; y < height; ++y) {
            if (info.escape) png_error(png, GetLastError());
            uint8_t* buffer = row.data();
            if (alpha) {
                // Row 0 of the bitmap is the bottom one while PNG starts at the top, so line y
                // goes to height - 1 - y. The alpha plane uses the same row order but has exactly
                // width bytes per row, without padding.
                const int32_t target = int32_t(height - 1 - y);
                uint8_t* pixelsRow = cursor.RowAt(target);
                uint8_t* alphaRow = alpha + size_t(target) * width;
                // On an interlaced file libpng changes only the pixels that belong to the current
                // pass. The buffer is shared by all rows, so what earlier passes stored for this
                // row has to be put back first, or the pixels of another row would be saved in its
                // place.
                if (pass > 0) {
                    for (uint32_t x = 0; x < width; ++x) {
                        uint8_t* p = buffer + size_t(x) * pixelOffset;
                        if (channels == 2) {
                            p[0] = pixelsRow[x];
                            p[sampleOffset] = alphaRow[x];
                        } else {
                            p[0] = pixelsRow[3 * x];
                            p[sampleOffset] = pixelsRow[3 * x + 1];
                            p[2 * sampleOffset] = pixelsRow[3 * x + 2];
                            p[3 * sampleOffset] = alphaRow[x];
                        }
                    }
                }
                png_read_row(png, buffer, nullptr);
                for (uint32_t x = 0; x < width; ++x) {
                    const uint8_t* p = buffer + size_t(x) * pixelOffset;
                    if (channels == 2) {
                        pixelsRow[x] = p[0];
                        alphaRow[x] = p[sampleOffset];
                    } else {
                        pixelsRow[3 * x] = p[0];
                        pixelsRow[3 * x + 1] = p[sampleOffset];
                        pixelsRow[3 * x + 2] = p[2 * sampleOffset];
                        alphaRow[x] = p[3 * sampleOffset];
                    }
                }
            } else {
                const size_t samples = size_t(width) * channels;
                if (pass > 0) {
                    cursor.ReadRow(buffer, copyBytes);
                    // Stored samples are one byte each but libpng works on two, so they are spread
                    // out before the read. Going from the last sample down keeps a sample from
                    // being overwritten before it has moved.
                    if (bitDepth > 8)
                        for (size_t i = samples; i-- > 0;) buffer[2 * i] = buffer[i];
                }
                png_read_row(png, buffer, nullptr);
                // Keeps the high byte of each 16-bit sample, so 0xABCD becomes 0xAB. Going upwards
                // is right here, because the write position never passes the read position.
                if (bitDepth > 8)
                    for (size_t i = 0; i < samples; ++i) buffer[i] = buffer[2 * i];
                cursor.WriteRow(buffer, copyBytes);
                // Widening waits for the last pass, since until then the rows are read back from
                // the bitmap in their packed 2-bit form.
                if (bitDepth == 2 && pass == passes - 1) {
                    // Two bits to four, from the last pixel down so nothing is overwritten early.
                    uint8_t* out = cursor.CurrentRow();
                    for (int64_t x = int64_t(width) - 1; x >= 0; --x) {
                        // The leftmost pixel sits in the top two bits. The byte 0x1B holds the
                        // pixels 0, 1, 2 and 3, which come out as the two bytes 0x01 and 0x23.
                        const uint8_t value = uint8_t((buffer[x / 4] >> (6 - 2 * (x % 4))) & 3);
                        if (size_t(x / 2) < size_t(stride))
                            out[x / 2] = (x & 1) ? uint8_t((out[x / 2] & 0xF0) | value)
                                                 : uint8_t((out[x / 2] & 0x0F) | value << 4);
                    }
                }
                cursor.RowDown();
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    return true;
}

// Writes the image with the settings it carries: palette, resolution, transparency and
// interlacing. A palette image with one transparent colour has its indices rearranged while the
// rows are written, so the image is modified during the call and must not be read elsewhere
// meanwhile.
bool PicImagePNG::Encode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, info.lastError, errorExit, silentWarning);
    if (!png) {
        SetLastError("Failed to create PNG structure");
        return false;
    }
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo) {
        png_destroy_write_struct(&png, nullptr);
        SetLastError("Failed to initialize PNG info structure");
        return false;
    }
    // These buffers are declared ahead of the setjmp so that a jump back does not skip their
    // destructors.
    std::vector<png_color> colours;
    std::vector<uint8_t> alphas;
    std::vector<uint8_t> row;
    bool swapped = false;
    if (setjmp(png_jmpbuf(png))) {
        if (swapped) SwapIndex(0, uint8_t(info.transparentIndex));
        png_destroy_write_struct(&png, &pngInfo);
        // Replaces the text that errorExit copied, so callers see this general message instead of
        // libpng's own.
        SetLastError("Error saving PNG file");
        return false;
    }
    png_set_write_fn(png, file, writeData, flushData);

    const uint32_t width = GetWidth(), height = GetHeight();
    int channels = header.bitCount > 8 ? 3 : 1;
    int bitDepth = header.bitCount / channels;
    const bool grey = IsGreyScale();
    int colourType = GetPalette() ? (grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE) : PNG_COLOR_TYPE_RGB;
    // An alpha plane forces 8 bits per sample and one more channel. Grey becomes grey with alpha
    // in 2 channels and true colour becomes RGBA in 4. PNG has no palette type with an alpha
    // channel, so that case is written as RGBA too.
    if (alpha) {
        colourType |= PNG_COLOR_MASK_ALPHA;
        channels += 1;
        bitDepth = 8;
        // A paletted image with alpha is written as grey or colour with alpha.
        if (colourType == (PNG_COLOR_TYPE_PALETTE | PNG_COLOR_MASK_ALPHA)) colourType = PNG_COLOR_TYPE_RGB_ALPHA, channels = 4;
    }
    const int interlace = GetCodecOption(FormatPNG) == 1 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
    png_set_IHDR(png, pngInfo, width, height, bitDepth, colourType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    png_color_16 background{};
    background.red = background.green = background.blue = 255;
    if (info.transparentIndex >= 0) {
        background.red = info.transparentColor.red;
        background.green = info.transparentColor.green;
        background.blue = info.transparentColor.blue;
    }
    png_set_bKGD(png, pngInfo, &background);
    png_set_pHYs(png, pngInfo, uint32_t(header.xPelsPerMeter), uint32_t(header.yPelsPerMeter), PNG_RESOLUTION_METER);

    png_color_16 transparent{};
    // PNG forbids a tRNS chunk next to an alpha channel, so this applies to images without one.
    // 24-bit images that do have alpha express the transparent colour through colourAlpha further
    // down.
    if (info.transparentIndex >= 0 && !(colourType & PNG_COLOR_MASK_ALPHA)) {
        transparent.index = uint8_t(info.transparentIndex);
        transparent.red = info.transparentColor.red;
        transparent.green = info.transparentColor.green;
        transparent.blue = info.transparentColor.blue;
        transparent.gray = uint16_t(info.transparentIndex);
        // A tRNS list starts at palette entry 0, so moving the transparent entry there lets a
        // single zero byte describe it. With transparentIndex 5, entries 0 and 5 change places and
        // so do the pixels that use them, which leaves the picture looking the same.
        if (colourType == PNG_COLOR_TYPE_PALETTE && GetNumColors() && info.transparentIndex != 0) {
            SwapIndex(0, uint8_t(info.transparentIndex));
            swapped = true;
        }
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            static const png_byte zero = 0;
            png_set_tRNS(png, pngInfo, &zero, 1, nullptr);
        } else {
            png_set_tRNS(png, pngInfo, nullptr, 1, &transparent);
        }
    }
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        // When clrImportant is set, only that many entries are written, which keeps the palette in
        // the file short.
        const uint32_t n = header.clrImportant ? std::min(header.clrImportant, GetNumColors()) : GetNumColors();
        colours.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const RGBQuad c = GetPaletteColor(i);
            colours[i] = png_color{c.red, c.green, c.blue};
        }
        // A palette with its own alpha values needs the whole list, which replaces the single
        // entry set above.
        if (info.alphaPaletteEnabled) {
            alphas.resize(n);
            for (uint32_t i = 0; i < n; ++i) alphas[i] = GetPaletteColor(i).reserved;
            png_set_tRNS(png, pngInfo, alphas.data(), int(n), nullptr);
        }
        png_set_PLTE(png, pngInfo, colours.data(), int(n));
    }
    const bool colourAlpha = alpha && header.bitCount == 24 && info.transparentIndex >= 0;

    // The buffer must hold a whole bitmap row including its padding, because the copy below takes
    // the full stride, and also a row with alpha, which can be longer. Depths below 8 bits are
    // counted as one byte per sample.
    const size_t rowSize = std::max<size_t>(GetEffectiveWidth(), size_t(width) * channels * (bitDepth / 8 ? bitDepth / 8 : 1));
    row.assign(rowSize + 8, 0);
    png_write_info(png, pngInfo);
    const int passes = png_set_interlace_handling(png);
    // For an interlaced file libpng expects the complete set of rows in each pass and picks out
    // the pixels it needs.
    for (int pass = 0; pass < passes; ++pass) {
        for (int32_t y = int32_t(height) - 1; y >= 0; --y) {
            uint8_t* out = row.data();
            if (alpha) {
                for (uint32_t x = 0; x < width; ++x) {
                    const RGBQuad c = GetPixelColorUnchecked(int32_t(x), y);
                    uint8_t a = AlphaGet(int32_t(x), y);
                    if (colourAlpha && c.red == info.transparentColor.red && c.green == info.transparentColor.green &&
                        c.blue == info.transparentColor.blue)
                        a = 0;
                    if (channels == 2) {
                        *out++ = c.blue;
                    } else {
                        *out++ = c.red, *out++ = c.green, *out++ = c.blue;
                    }
                    *out++ = a;
                }
            } else {
                std::memcpy(out, GetRow(y), GetEffectiveWidth());
                // PNG wants red first and the bitmap has blue first. The swap is made in the copy,
                // so the image itself stays as it is.
                if (colourType == PNG_COLOR_TYPE_RGB)
                    for (uint32_t x = 0; x < width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
            }
            png_write_row(png, row.data());
        }
    }
    // Swapping the same two indices again restores the palette and the pixels. It has to wait
    // until the last row has been written.
    if (swapped) SwapIndex(0, uint8_t(info.transparentIndex));
    swapped = false;
    png_write_end(png, pngInfo);
    png_destroy_write_struct(&png, &pngInfo);
    return true;
}

}  // namespace PicImage
