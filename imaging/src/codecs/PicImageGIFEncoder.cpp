// The GIF encoder: GIF89a headers and extensions, and the three code
// generators (LZW, uncompressed codes, run-length codes).
#include <algorithm>
#include <cstring>

#include "imaging/codecs/PicFile.h"
#include "imaging/codecs/PicImageGIF.h"
#include "PicGifRunCoder.h"

namespace PicImage {

namespace {

// Prime and larger than the 4096 possible codes, so the table in compressLzw cannot fill up and
// probing with a fixed step reaches a free slot.
constexpr int32_t kHashSize = 5003;
constexpr int32_t kMaxCodes = 4096;

void put16(PicFile* file, uint32_t value) {
    file->PutChar(uint8_t(value));
    file->PutChar(uint8_t(value >> 8));
}

void putPalette(PicFile* file, const PicImage& image) {
    for (uint32_t i = 0; i < image.GetNumColors(); ++i) {
        const RGBQuad c = image.GetPaletteColor(i);
        file->PutChar(c.red);
        file->PutChar(c.green);
        file->PutChar(c.blue);
    }
}

}  // namespace

void PicImageGIF::writeHeader(PicFile* file, const PicImage& image) {
    file->Write("GIF89a", 1, 6);
    put16(file, image.GetWidth());
    put16(file, image.GetHeight());
    const uint32_t bpp = image.GetBpp();
    // The low three bits hold bpp - 1 and announce 2^bpp palette entries: 7 stands for 256.
    // Without colours the table flag 0x80 stays clear and no palette follows.
    file->PutChar(image.GetNumColors() ? uint8_t(0x80 | (bpp - 1) << 5 | (bpp - 1)) : uint8_t(0x11));
    file->PutChar(0);
    file->PutChar(0);
    if (image.GetNumColors()) putPalette(file, image);
}

void PicImageGIF::writeControl(PicFile* file, const PicImage& image, uint8_t disposal) {
    const uint8_t header[3] = {0x21, 0xF9, 0x04};
    file->Write(header, 1, 3);
    // Bit 0 says whether the index below counts, bits 2 to 4 hold the disposal: disposal 2 with a
    // transparent index gives 1 | 8 = 9. Without one, -1 goes out as 255 and is ignored.
    file->PutChar(uint8_t((image.GetTransparentIndex() != -1 ? 1 : 0) | (disposal & 7) << 2));
    put16(file, image.GetFrameDelay());
    file->PutChar(uint8_t(image.GetTransparentIndex()));
    file->PutChar(0);
}

void PicImageGIF::writeLoop(PicFile* file, int32_t count) {
    const uint8_t header[3] = {0x21, 0xFF, 0x0B};
    file->Write(header, 1, 3);
    file->Write("NETSCAPE2.0", 1, 11);
    file->PutChar(3);
    file->PutChar(1);
    put16(file, uint32_t(count));
    file->PutChar(0);
}

void PicImageGIF::writeComment(PicFile* file) {
    const size_t length = std::min<size_t>(std::strlen(comment), 255);
    if (length == 0) return;
    file->PutChar(0x21);
    file->PutChar(0xFE);
    file->PutChar(uint8_t(length));
    file->Write(comment, 1, length);
    file->PutChar(0);
}

void PicImageGIF::writeBody(PicFile* file, const PicImage& image, bool localPalette) {
    file->PutChar(0x2C);
    put16(file, uint32_t(image.GetXOffset()));
    put16(file, uint32_t(image.GetYOffset()));
    put16(file, image.GetWidth());
    put16(file, image.GetHeight());
    const uint32_t bpp = image.GetBpp();
    if (localPalette) {
        file->PutChar(uint8_t(0x80 | (bpp - 1)));
        putPalette(file, image);
    } else {
        file->PutChar(0);
    }
    // The code size announced to the reader is at least 2, even for two colours. Codes then start
    // one bit wider to make room for the clear and end codes, so 8-bit pixels start with 9-bit
    // codes.
    const int32_t initial = bpp == 1 ? 2 : int32_t(bpp);
    file->PutChar(uint8_t(initial));
    // nextPixel, output and flushBlock work on these members, so they are reset for each frame
    // before a generator runs; leftover bits or a stale position would spoil the next frame.
    out = file;
    source = &image;
    walkX = walkY = 0;
    pixelsLeft = int32_t(image.GetWidth() * image.GetHeight());
    accumulator = 0, accumulatorBits = 0, blockCount = 0;
    switch (GetCodecOption(FormatGIF)) {
        case 1: compressNone(initial + 1); break;
        case 2: compressRle(initial + 1); break;
        default: compressLzw(initial + 1); break;
    }
    file->PutChar(0);
}

// Palette indices left to right, from the top row down; -1 after the last.
int32_t PicImageGIF::nextPixel() {
    if (pixelsLeft == 0) return -1;
    --pixelsLeft;
    const int32_t y = int32_t(source->GetHeight()) - 1 - walkY;
    const int32_t index = source->GetPixelIndex(walkX, y);
    if (++walkX == int32_t(source->GetWidth())) {
        walkX = 0;
        ++walkY;
    }
    return index;
}

// Writes the collected bytes as one sub-block, length first. An empty block must be skipped, since
// a length of 0 would end the pixel data early.
void PicImageGIF::flushBlock() {
    if (blockCount == 0) return;
    out->PutChar(uint8_t(blockCount));
    out->Write(block, 1, size_t(blockCount));
    blockCount = 0;
}

// Packs codes lowest bit first. At 9 bits, code 256 puts out 0x00 and leaves one bit; code 5 then
// makes 5 << 1 | 1 = 0x0B and leaves two. At most 7 bits wait between calls.
void PicImageGIF::output(int32_t code) {
    accumulator |= uint32_t(code) << accumulatorBits;
    accumulatorBits += bits;
    while (accumulatorBits >= 8) {
        block[blockCount++] = uint8_t(accumulator);
        if (blockCount >= 254) flushBlock();
        accumulator >>= 8;
        accumulatorBits -= 8;
    }
    // The width changes only after the current code has gone out, so a clear code still has the
    // old width. At 9 bits the next code gets 10 once freeCode reaches 512. At 12 bits maxCode is
    // 4096, which freeCode never exceeds, so the width stays at 12.
    if (freeCode > maxCode || clearFlag) {
        if (clearFlag) {
            bits = initBits;
            maxCode = (1 << bits) - 1;
            clearFlag = false;
        } else {
            ++bits;
            maxCode = bits == 12 ? kMaxCodes : (1 << bits) - 1;
        }
    }
    if (code == encEnd) {
        while (accumulatorBits > 0) {
            block[blockCount++] = uint8_t(accumulator);
            if (blockCount >= 254) flushBlock();
            accumulator >>= 8;
            accumulatorBits -= 8;
        }
        accumulatorBits = 0;
        flushBlock();
        out->Flush();
        if (out->ErrorState()) SetLastError("Write Error in GIF file");
    }
}

// For 9 bits, clear is 256, end is 257 and the first free code is 258. Must run before the first
// output, which relies on bits and maxCode.
void PicImageGIF::startCodes(int32_t initialBits) {
    initBits = bits = initialBits;
    maxCode = (1 << bits) - 1;
    clearFlag = false;
    encClear = 1 << (initialBits - 1);
    encEnd = encClear + 1;
    freeCode = encClear + 2;
}

// prefixCode stands for the longest string matched so far. If that string plus the next pixel is
// in the table, it grows; otherwise its code goes out, the longer string gets the next free code,
// and matching restarts from that pixel.
void PicImageGIF::compressLzw(int32_t initialBits) {
    startCodes(initialBits);
    hashTable.assign(kHashSize, -1);
    codeTable.assign(kHashSize, 0);
    constexpr int32_t shift = 4;
    output(encClear);
    int32_t prefixCode = nextPixel();
    if (prefixCode < 0) prefixCode = 0;
    int32_t c;
    while ((c = nextPixel()) >= 0) {
        // A prefix has at most 12 bits, so the key is unique to the pair. Pixel 3 after prefix 258
        // gives key 12546 and slot 48 ^ 258 = 306; with 8-bit pixels the first slot stays below
        // 4096.
        const int32_t key = (c << 12) + prefixCode;
        int32_t slot = (c << shift) ^ prefixCode;
        if (hashTable[size_t(slot)] == key) {
            prefixCode = codeTable[size_t(slot)];
            continue;
        }
        bool found = false;
        if (hashTable[size_t(slot)] >= 0) {
            const int32_t step = slot == 0 ? 1 : kHashSize - slot;
            for (;;) {
                slot -= step;
                if (slot < 0) slot += kHashSize;
                if (hashTable[size_t(slot)] == key) {
                    prefixCode = codeTable[size_t(slot)];
                    found = true;
                    break;
                }
                if (hashTable[size_t(slot)] <= 0) break;
            }
        }
        if (found) continue;
        output(prefixCode);
        prefixCode = c;
        if (freeCode < kMaxCodes) {
            codeTable[size_t(slot)] = uint16_t(freeCode++);
            hashTable[size_t(slot)] = key;
        } else {
            // All codes are in use, so the strings are forgotten and the reader is told to do the
            // same. clearFlag must be set before output so that the width falls back right after
            // the clear code.
            std::fill(hashTable.begin(), hashTable.end(), -1);
            freeCode = encClear + 2;
            clearFlag = true;
            output(encClear);
        }
    }
    output(prefixCode);
    output(encEnd);
}

// Each pixel goes out as its own code and no string is looked up. freeCode still counts, because a
// reader adds entries as codes arrive and widens its codes on that count; the clear code comes
// before 12 bits run out.
void PicImageGIF::compressNone(int32_t initialBits) {
    startCodes(initialBits);
    output(encClear);
    int32_t c;
    while ((c = nextPixel()) >= 0) {
        output(c);
        if (++freeCode >= kMaxCodes) {
            freeCode = encClear + 2;
            clearFlag = true;
            output(encClear);
        }
    }
    output(encEnd);
}

void PicImageGIF::compressRle(int32_t initialBits) {
    PicGifRunCoder coder(out, initialBits);
    coder.encode([this] { return nextPixel(); });
    out->Flush();
    if (out->ErrorState()) SetLastError("Write Error in GIF file");
}

bool PicImageGIF::Encode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    if (CheckNullImage()) return false;
    if (GetBpp() > 8) {
        encodeTrueColour(file);
        return true;
    }
    if (info.frameCount > 1 && frames) return Encode(file, frames, info.frameCount);
    writeHeader(file, *this);
    writeControl(file, *this, info.disposalMethod);
    writeComment(file);
    writeBody(file, *this, false);
    file->PutChar(0x3B);
    return true;
}

bool PicImageGIF::EncodeMulti(PicFile* file, PicImage** images, int32_t count) {
    return Encode(file, images, count, false, false);
}

bool PicImageGIF::Encode(PicFile* file, PicImage** images, int32_t count, bool localPalettes, bool localDisposal) {
    if (!checkImageList(file, images, count, "multipage GIF, no images!")) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (images[i]->GetNumColors() == 0) {
            SetLastError("PicImageGIF::Encode cannot create animated GIFs with a true color frame. Use DecreaseBpp before");
            return false;
        }
    }
    writeHeader(file, *images[0]);
    // loopCount counts plays, the extension counts repeats: 3 is stored as 2, and 1 needs no
    // extension at all. 0 stays 0, which readers take as endless.
    if (loopCount != 1) writeLoop(file, std::max(0, loopCount - 1));
    for (int32_t i = 0; i < count; ++i) {
        writeControl(file, *images[i], localDisposal ? images[i]->GetDisposalMethod() : info.disposalMethod);
        if (i == 0) writeComment(file);
        // The first frame uses the global palette, which is its own. With localPalettes off, later
        // frames are drawn with that palette too.
        writeBody(file, *images[i], i > 0 && localPalettes);
    }
    file->PutChar(0x3B);
    return true;
}

// Cells of 17 x 15 pixels, each a frame of its own with up to 255 colours.
void PicImageGIF::encodeTrueColour(PicFile* file) {
    PicImage noPalette;
    noPalette.Create(24, GetWidth(), GetHeight());
    writeHeader(file, noPalette);
    writeComment(file);
    const int32_t width = int32_t(GetWidth()), height = int32_t(GetHeight());
    PicImage cell;
    for (int32_t top = 0; top < height; top += 15) {
        for (int32_t left = 0; left < width; left += 17) {
            const int32_t w = std::min(17, width - left), h = std::min(15, height - top);
            if (int32_t(cell.GetWidth()) != w || int32_t(cell.GetHeight()) != h) cell.Create(8, uint32_t(w), uint32_t(h), FormatGIF);
            cell.SetTransparentIndex(-1);
            if (IsTransparent()) {
                // Index 0 is kept for the transparent colour; pixels take 1 to 255, as 1 + 16 + 17
                // * 14 = 255.
                cell.SetTransparentIndex(0);
                cell.SetPaletteColor(0, GetTransparentColor());
            }
            for (int32_t j = 0; j < h; ++j)
                for (int32_t k = 0; k < w; ++k) {
                    // (k, j) from the cell's bottom-left.
                    const RGBQuad c = GetPixelColor(left + k, height - top - h + j, false);
                    cell.SetPaletteColor(uint32_t(1 + k + 17 * j), RGBQuad{c.blue, c.green, c.red, 0});
                }
            for (int32_t j = 0; j < h; ++j)
                for (int32_t k = 0; k < w; ++k) {
                    const RGBQuad c = GetPixelColor(left + k, height - top - h + j, false);
                    cell.SetPixelIndex(k, j, cell.GetNearestIndex(RGBQuad{c.blue, c.green, c.red, 0}));
                }
            // The offset counts from the top, unlike the pixel rows: in an image 20 high, the cell
            // at top 15 reads rows 0 to 4.
            cell.SetOffset(left, top);
            writeControl(file, cell, 0);
            writeBody(file, cell, true);
        }
    }
    file->PutChar(0x3B);
}

}  // namespace PicImage
