// The GIF decoder: buffered reader, LZW decoder, block walk and frame
// composition.
#include "imaging/codecs/PicImageGIF.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/codecs/PicFile.h"
#include "imaging/codecs/PicRowCursor.h"

namespace PicImage {

namespace {

// Reads a GIF and leaves the wanted frame, composed onto the full screen, in this image. Decode
// reads the screen header and global colours, lets countFrames walk the stream once without
// drawing, then walks it again and draws frames over a background chosen by the disposal of the
// frame before. Both walks use readExtension, decodeLzw and skipAfterImage, which share the
// buffered reader and badCodes. Moves in the file must go through seekTo, or the buffer would
// still serve bytes from the old position.
constexpr int32_t kChunk = 16383;
// Codes are at most 12 bits and expand to at most 4096 pixels each.
constexpr int64_t kPixelsPerDataByte = 4096 * 8 / 12 + 1;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Image descriptor: left, top, width, height, flags.
struct Descriptor {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    uint8_t flags = 0;
    bool hasTable() const { return flags & 0x80; }
    bool interlaced() const { return flags & 0x40; }
    // Runs from 2 to 256 colours: flags 0x81 give 2 << 1 = 4.
    uint32_t tableSize() const { return 2u << (flags & 7); }
    // An empty frame, or one reaching past the screen, is skipped.
    bool fits(uint32_t screenWidth, uint32_t screenHeight) const {
        return width > 0 && height > 0 && left + width <= screenWidth && top + height <= screenHeight;
    }
};

// There is no 2-bit depth here, so 4 entries already take 4 bits, and 17 or more take 8.
uint32_t bitsFor(uint32_t entries) { return entries <= 2 ? 1 : entries <= 16 ? 4 : 8; }

// The first row pixel by pixel (packed depths), the others copied from it.
void fillIndex(PicImage& image, uint8_t index) {
    const int32_t height = int32_t(image.GetHeight());
    if (height == 0) return;
    for (int32_t x = 0; x < int32_t(image.GetWidth()); ++x) image.SetPixelIndexUnchecked(x, 0, index);
    const uint8_t* first = image.GetRow(0);
    for (int32_t y = 1; y < height; ++y) std::memcpy(image.GetRow(y), first, image.GetEffectiveWidth());
}

}  // namespace

PicImageGIF::PicImageGIF() : PicImage(FormatGIF) { info.disposalMethod = 0; }

void PicImageGIF::SetCommentText(const char* text) {
    if (!text) return;
    std::strncpy(comment, text, 255);
    comment[255] = 0;
}

// The target must have room for 256 bytes, even for a short text: strncpy pads with zeros up to
// 255.
void PicImageGIF::CommentText(char* target) const {
    if (!target) return;
    std::strncpy(target, comment, 255);
    target[255] = 0;
}

void PicImageGIF::resetReader() {
    readIndex = 16384;
    fillCount = 0;
    bufferStart = input ? input->Tell() : 0;
}

// Returns -1 at the end of the data and goes on doing so: after a short read readIndex stops at
// fillCount, below kChunk, so no refill happens until the reader is reset.
int32_t PicImageGIF::getByte() {
    if (readIndex >= kChunk) {
        bufferStart = input->Tell();
        fillCount = int32_t(input->Read(buffer, 1, kChunk));
        if (fillCount < kChunk) buffer[fillCount] = 255;
        readIndex = 0;
    }
    if (readIndex >= fillCount) return -1;
    return buffer[readIndex++];
}

bool PicImageGIF::readBytes(uint8_t* target, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const int32_t b = getByte();
        if (b < 0) return false;
        target[i] = uint8_t(b);
    }
    return true;
}

// The file offset of the next byte getByte would return.
int32_t PicImageGIF::filePosition() const {
    // A used-up or reset buffer ends where the file stands, so the file's own position is the
    // answer.
    if (readIndex >= kChunk) return input->Tell();
    return bufferStart + readIndex;
}

void PicImageGIF::seekTo(int32_t position) {
    input->Seek(position, 0);
    resetReader();
}

// Next byte of the current data sub-block, reading the next sub-block when
// this one is used up; -1 at the end of the file, -2 after a zero-length block.
int32_t PicImageGIF::nextCodeByte() {
    if (subBlockLeft <= 0) {
        const int32_t length = getByte();
        if (length < 0) return -1;
        subBlockLeft = length;
        subBlockPointer = 0;
        for (int32_t i = 0; i < length; ++i) {
            const int32_t b = getByte();
            if (b < 0) return -1;
            subBlock[i] = uint8_t(b);
        }
    }
    currentByte = subBlock[subBlockPointer++];
    // An empty block takes the counter below zero. The byte fetched above is then stale, and
    // getCode drops it.
    if (--subBlockLeft < 0) return -2;
    return currentByte;
}

// Codes are packed from the low bits up and may span bytes. With codeSize 9 and 3 bits left, those
// 3 are the low bits of the code, the next byte is added shifted by 3, and 2 of its bits remain
// for the next call. A zero-length block counts as the end code, the end of the file as -1.
int32_t PicImageGIF::getCode() {
    if (bitsLeft == 0) {
        const int32_t b = nextCodeByte();
        if (b == -1) return -1;
        if (b == -2) return endCode;
        bitsLeft = 8;
    }
    uint32_t code = uint32_t(currentByte) >> (8 - bitsLeft);
    while (codeSize > bitsLeft) {
        const int32_t b = nextCodeByte();
        if (b == -1) return -1;
        if (b == -2) return endCode;
        code |= uint32_t(currentByte) << bitsLeft;
        bitsLeft += 8;
    }
    bitsLeft -= codeSize;
    return int32_t(code & ((1u << codeSize) - 1));
}

// Takes one pixel per byte and stores the line in the target, packing it first for 1 and 4 bits. A
// null target lets countFrames run the decoder without a picture. A false result stops decodeLzw.
bool PicImageGIF::writeLine(PicImage* target, uint8_t* line, uint32_t count) {
    if (!target) return true;
    const uint32_t bpp = target->GetBpp();
    if (bpp == 1 || bpp == 4) {
        const uint32_t bytes = bpp == 1 ? (count + 7) / 8 : (count + 1) / 2;
        uint8_t packed[2048] = {};
        std::vector<uint8_t> large;
        uint8_t* p = packed;
        if (bytes > sizeof packed) {
            large.assign(bytes, 0);
            p = large.data();
        }
        for (uint32_t x = 0; x < count; ++x) {
            // The leftmost pixel goes to the highest bits: pixels 1, 0, 1 at 1 bit start the byte
            // as 0xA0.
            if (bpp == 1) p[x / 8] = uint8_t(p[x / 8] | (line[x] & 1) << (7 - x % 8));
            else p[x / 2] = uint8_t(p[x / 2] | (line[x] & 15) << ((x & 1) ? 0 : 4));
        }
        std::memcpy(line, p, bytes);
    }
    const int32_t n = int32_t(std::min<uint64_t>(uint64_t(count) * bpp / 8 + (bpp < 8 ? 1 : 0), 0x7FFFFFFF));
    PicRowCursor cursor(target);
    if (interlaced) {
        // Rows 0, 8, 16 ...; 4, 12 ...; 2, 6 ...; 1, 3 ... counted from the top.
        cursor.RowAt(frameHeight - 1 - currentRow);
        if (currentRow < frameHeight) cursor.WriteRow(line, n);
        currentRow += rowStep;
        // At the end of a pass the next one starts: the step stays 8 after the first pass and then
        // halves, and the start row is half the step. Five rows come in the order 0, 4, 2, 1, 3.
        if (currentRow >= frameHeight) {
            do {
                if (pass++ > 0) rowStep /= 2;
                currentRow = rowStep / 2;
            } while (currentRow > frameHeight);
        }
        return true;
    }
    // Rows from the top; a stream with more lines than the frame fails here.
    if (rowsWritten >= int32_t(target->GetHeight())) return false;
    cursor.RowAt(int32_t(target->GetHeight()) - 1 - rowsWritten);
    cursor.WriteRow(line, n);
    ++rowsWritten;
    return true;
}

// Rebuilds pixels from the code stream; the reader must stand on the byte with the minimum code
// size. A code below clearCode is one pixel, and a table entry is a prefix code plus one suffix
// pixel. badCodes starts at 0 here and tells skipAfterImage afterwards how to go on.
void PicImageGIF::decodeLzw(PicImage* target, uint32_t width, uint32_t height, bool isInterlaced) {
    badCodes = 0;
    const int32_t minimum = getByte();
    if (minimum < 2 || minimum > 9) return;
    interlaced = isInterlaced;
    frameHeight = int32_t(height);
    currentRow = 0, rowStep = 8, pass = 0, rowsWritten = 0;
    bitsLeft = 0, subBlockLeft = 0;
    // With minimum 2 the codes start 3 bits wide: 0 to 3 are pixels, 4 clears, 5 ends and 6 is the
    // first free entry. The width grows when slot 8 is reached.
    codeSize = minimum + 1;
    topSlot = 1 << codeSize;
    clearCode = 1 << minimum;
    endCode = clearCode + 1;
    firstFree = nextSlot = clearCode + 2;
    std::memset(stack, 0, sizeof stack);
    std::memset(suffix, 0, sizeof suffix);
    std::memset(prefix, 0, sizeof prefix);
    // Room for the packing of 1- and 4-bit lines, which never grows the line.
    std::vector<uint8_t> line(size_t(width) + 8, 0);
    uint32_t filled = 0;
    int32_t previous = 0, first = 0;
    bool stopped = false;
    // The line is cleared after a write because writeLine packs in place, and a short last line
    // has to end in zeros.
    auto emit = [&](uint8_t pixel) {
        line[filled++] = pixel;
        if (filled >= width) {
            if (!writeLine(target, line.data(), filled)) stopped = true;
            std::fill(line.begin(), line.end(), 0);
            filled = 0;
        }
    };
    int32_t code;
    while (!stopped && (code = getCode()) != endCode) {
        if (code < 0) break;
        if (code == clearCode) {
            codeSize = minimum + 1;
            nextSlot = firstFree;
            topSlot = 1 << codeSize;
            while ((code = getCode()) == clearCode) {
            }
            if (code == endCode || code < 0) break;
            // After a clear the table holds no strings, so a code without an entry has no meaning
            // and becomes pixel 0.
            if (code >= nextSlot) code = 0;
            previous = first = code;
            emit(uint8_t(code));
            continue;
        }
        int32_t depth = 0;
        const int32_t read = code;
        // A code equal to nextSlot stands for the entry about to be made: the previous string plus
        // its own first pixel. With minimum 2, codes 1 and 6 after a clear give pixel 1, then 1,
        // 1. A code above nextSlot can't come from a sound stream; it is decoded the same way but
        // counted as bad.
        if (code >= nextSlot && depth < 4094) {
            if (code > nextSlot) ++badCodes;
            code = previous;
            stack[depth++] = uint8_t(first);
        }
        // The chain yields the last pixel first, so the pixels pile up on the stack and are
        // emitted from its top. The depth limit bounds the walk.
        while (code >= firstFree && depth < 4094) {
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        stack[depth++] = uint8_t(code);
        // With 12 bits and 4096 entries nothing more is added until a clear code restarts the
        // table.
        if (nextSlot < topSlot) {
            first = code;
            suffix[nextSlot] = uint8_t(code);
            prefix[nextSlot++] = uint16_t(previous);
            previous = read;
        }
        if (nextSlot >= topSlot && codeSize < 12) {
            topSlot <<= 1;
            ++codeSize;
        }
        while (depth > 0 && !stopped) emit(stack[--depth]);
    }
    // The data ended inside a line; the part not reached stays zero.
    if (filled > 0 && !stopped) writeLine(target, line.data(), filled);
}

// Stores what the extension says, then skips its remaining sub-blocks. Values of a control
// extension stay in force until another one replaces them. False means the end of the file or a
// malformed block, and makes Decode leave its loop.
bool PicImageGIF::readExtension() {
    const int32_t label = getByte();
    if (label < 0) return false;
    bool ok = true;
    if (label == 0xF9) {
        const int32_t size = getByte();
        int32_t got = 0;
        for (; got < 4; ++got) {
            const int32_t b = getByte();
            if (b < 0) break;
            controlBlock[got] = uint8_t(b);
        }
        ok = size == got;
        if (ok) {
            info.transparentIndex = (controlBlock[0] & 1) ? controlBlock[3] : -1;
            info.frameDelay = le16(controlBlock + 1);
            // Bits 2 to 4 of the flags: 0x09 gives disposal 2 with transparency on.
            info.disposalMethod = uint8_t((controlBlock[0] >> 2) & 7);
        }
    } else if (label == 0xFE) {
        const int32_t length = getByte();
        int32_t i = 0;
        for (; i < length; ++i) {
            const int32_t b = getByte();
            if (b < 0) break;
            comment[i] = char(b);
        }
        comment[std::max(i, 0)] = 0;
    } else if (label == 0xFF) {
        ok = getByte() == 11;
        for (int i = 0; ok && i < 11; ++i) ok = getByte() >= 0;
        if (ok) {
            const int32_t length = getByte();
            uint8_t data[256] = {};
            for (int32_t i = 0; i < length; ++i) {
                const int32_t b = getByte();
                if (b < 0) break;
                data[i] = uint8_t(b);
            }
            // A little-endian number after one leading byte: 1, 5, 0 gives 5.
            if (length > 2) loopCount = data[1] + 256 * data[2];
        }
    }
    while (ok) {
        const int32_t length = getByte();
        if (length <= 0) break;
        for (int32_t i = 0; i < length; ++i) getByte();
    }
    return ok;
}

// After damaged data the next image descriptor is searched for from where
// the data began; otherwise the walk goes on right after the bytes the code
// reader consumed.
void PicImageGIF::skipAfterImage(int32_t dataStart) {
    if (badCodes == 0) {
        seekTo(filePosition());
        return;
    }
    seekTo(dataStart);
    int32_t last = 0;
    bool firstByte = true;
    for (;;) {
        const int32_t position = filePosition();
        const int32_t b = getByte();
        if (b < 0) return;
        // 0x2C can also occur inside data, so it counts as a descriptor just at the very start or
        // after a zero byte, such as the one that ends a chain of sub-blocks. The position goes
        // back onto it, so that the caller's walk reads it again.
        if (b == 0x2C && (firstByte || last == 0)) {
            seekTo(position);
            return;
        }
        firstByte = false;
        last = b;
    }
}

// Finds the number of drawable frames by decoding them without a target, which also shows through
// badCodes where to look for the next one. A screen of 0 x 0 takes the size of the first frame,
// and Decode sees this through the references. The reader is put back where it was.
int32_t PicImageGIF::countFrames(uint32_t& screenWidth, uint32_t& screenHeight) {
    const int32_t start = filePosition();
    int32_t count = 0;
    bool introducerMayFollow = true;
    for (;;) {
        const int32_t b = getByte();
        if (b < 0) break;
        // After an unknown byte, block introducers are ignored until a zero byte comes.
        if (!introducerMayFollow && b != 0) continue;
        if (b == 0x21) {
            readExtension();
        } else if (b == 0x2C) {
            uint8_t d[9];
            if (!readBytes(d, 9)) break;
            Descriptor descriptor{le16(d), le16(d + 2), le16(d + 4), le16(d + 6), d[8]};
            if (screenWidth == 0 && screenHeight == 0) {
                screenWidth = descriptor.width;
                screenHeight = descriptor.height;
            }
            if (!descriptor.fits(screenWidth, screenHeight)) continue;
            ++count;
            if (descriptor.hasTable())
                for (uint32_t i = 0; i < 3 * descriptor.tableSize(); ++i) getByte();
            const int32_t dataStart = filePosition();
            decodeLzw(nullptr, descriptor.width, descriptor.height, descriptor.interlaced());
            skipAfterImage(dataStart);
        } else if (b == 0x3B) {
            break;
        } else {
            introducerMayFollow = b == 0;
        }
    }
    seekTo(start);
    return count;
}

bool PicImageGIF::Decode(PicFile* file) {
    if (!file) {
        SetLastError("null file handler");
        return false;
    }
    input = file;
    resetReader();
    uint8_t screen[13];
    if (!readBytes(screen, 13)) return false;
    if (std::memcmp(screen, "GIF8", 4) != 0) return false;
    uint32_t screenWidth = le16(screen + 6), screenHeight = le16(screen + 8);
    const uint8_t screenFlags = screen[10];
    // Set by CheckFormat, for which size and type are enough.
    if (info.escape == -1) {
        SetHeaderSize(int32_t(screenWidth), int32_t(screenHeight));
        info.type = FormatGIF;
        return true;
    }
    const uint32_t globalSize = 2u << (screenFlags & 7);
    uint8_t globalTable[768] = {};
    const bool hasGlobal = screenFlags & 0x80;
    // Reaching 2 switches to a 24-bit result. One point is for a missing global table, the other
    // for a first frame smaller than the screen in both directions. A file with one frame is put
    // back to 0 below and so stays indexed.
    int32_t trueColourScore = hasGlobal ? 0 : 1;
    if (hasGlobal)
        for (uint32_t i = 0; i < 3 * globalSize; ++i) {
            const int32_t b = getByte();
            globalTable[i] = uint8_t(b < 0 ? 0 : b);
        }

    info.frameCount = countFrames(screenWidth, screenHeight);
    // frameCount is already set, so DecodeWith can report it even when this fails.
    if (info.frame < 0 || info.frame >= info.frameCount) return false;
    // Screen-sized working pictures: the background, the previous frame, the
    // frame and a 24-bit screen for true colour, about twice one 24-bit picture.
    if (!withinPixelLimit(screenWidth, screenHeight, 2)) return false;
    if (info.frameCount == 1) trueColourScore = 0;

    std::unique_ptr<PicImage> previousFrame;
    std::unique_ptr<PicImage> trueColour;
    int32_t firstTransparent = -1;
    uint8_t disposal = 0;
    int32_t imageNumber = 0;
    bool introducerMayFollow = true;
    uint8_t localTable[768];
    for (;;) {
        const int32_t b = getByte();
        if (info.escape > 0) return false;
        if (b < 0) break;
        if (!introducerMayFollow && b != 0) continue;
        if (b == 0x21) {
            if (!readExtension()) break;
            continue;
        }
        if (b == 0x3B) break;
        if (b != 0x2C) {
            introducerMayFollow = b == 0;
            continue;
        }
        uint8_t d[9];
        if (!readBytes(d, 9)) break;
        const Descriptor descriptor{le16(d), le16(d + 2), le16(d + 4), le16(d + 6), d[8]};
        // Must match the test in countFrames, or imageNumber and frameCount would disagree.
        if (!descriptor.fits(screenWidth, screenHeight)) continue;
        // One byte of LZW data yields at most a few thousand pixels: a frame
        // its file cannot fill is refused before anything is drawn.
        const int64_t remaining = int64_t(input->Size()) - filePosition();
        // The factor is 4096 * 8 / 12 + 1 = 2731 pixels a byte, so 1000 remaining bytes allow 1004
        // * 2731 = 2741924 pixels.
        if (uint64_t(descriptor.width) * descriptor.height > uint64_t(kPixelsPerDataByte) * uint64_t(remaining + 4)) {
            SetLastError("GIF data too short for its picture");
            return false;
        }
        if (imageNumber == 0 && descriptor.width != screenWidth && descriptor.height != screenHeight)
            ++trueColourScore;
        const uint8_t* table = hasGlobal ? globalTable : nullptr;
        uint32_t tableSize = hasGlobal ? globalSize : 0;
        if (descriptor.hasTable()) {
            tableSize = descriptor.tableSize();
            for (uint32_t i = 0; i < 3 * tableSize; ++i) {
                const int32_t v = getByte();
                localTable[i] = uint8_t(v < 0 ? 0 : v);
            }
            table = localTable;
        }
        const uint32_t bpp = bitsFor(tableSize);

        // The picture the frame is drawn over.
        PicImage background;
        background.CopySettingsFrom(*this);
        // disposal belongs to the frame drawn before: 2 clears the screen, 3 goes back to the last
        // picture that was to stay, and other values draw over the current one. The background
        // must be complete before Create below, which gives this image the size of the new frame.
        if (imageNumber == 0) {
            if (!background.Create(bpp, screenWidth, screenHeight, FormatGIF)) return false;
            firstTransparent = info.transparentIndex;
            fillIndex(background, controlBlock[3]);
            previousFrame = std::make_unique<PicImage>(background);
        } else if (disposal == 2) {
            if (!background.Create(GetBpp(), GetWidth(), GetHeight(), FormatGIF)) return false;
            background.SetPalette(GetPalette(), GetNumColors());
            fillIndex(background, uint8_t(std::max(firstTransparent, 0)));
        } else if (disposal == 3 && previousFrame) {
            background.CopyFrom(*previousFrame, true, false, true);
        } else {
            background.CopyFrom(*this, true, false, true);
        }
        if (!background.IsValid()) return false;

        if (!Create(bpp, descriptor.width, descriptor.height, FormatGIF)) return false;
        if (table) {
            const uint32_t n = std::min(tableSize, GetNumColors());
            SetPaletteRGB(n, table);
            if (info.transparentIndex >= 0)
                for (uint32_t i = n; i < GetNumColors(); ++i) SetPaletteColor(i, uint8_t(255), uint8_t(255), uint8_t(255));
        }
        const int32_t dataStart = filePosition();
        decodeLzw(this, descriptor.width, descriptor.height, descriptor.interlaced());
        if (info.escape) return false;

        if (trueColourScore < 2) {
            for (uint32_t y = 0; y < descriptor.height; ++y)
                for (uint32_t x = 0; x < descriptor.width; ++x) {
                    const uint8_t index = GetPixelIndexUnchecked(int32_t(x), int32_t(descriptor.height - 1 - y));
                    if (int32_t(index) == info.transparentIndex) continue;
                    background.SetPixelIndex(int32_t(descriptor.left + x),
                                             int32_t(screenHeight - 1 - (descriptor.top + y)), index);
                }
            background.SetTransparentIndex(
                firstTransparent < int32_t(background.GetNumColors()) ? firstTransparent : 0);
            background.SetPalette(GetPalette(), GetNumColors());
            // The frame list is set aside so that TakeOver finds none to replace, then put back.
            PicImage** heldFrames_ = frames;
            const int32_t held = heldFrames;
            frames = nullptr, heldFrames = 0;
            const PicSettings kept = info;
            TakeOver(background, false);
            // The frame's own values (delay, disposal, count) stay with the composed picture.
            info.frameCount = kept.frameCount;
            info.frameDelay = kept.frameDelay;
            info.disposalMethod = kept.disposalMethod;
            info.frame = kept.frame;
            frames = heldFrames_, heldFrames = held;
        } else {
            // The true-colour picture collects the frames one after another, so the wanted number
            // is moved to the last one to keep the loop going.
            info.frame = info.frameCount - 1;
            if (!trueColour) {
                trueColour = std::make_unique<PicImage>();
                trueColour->CopySettingsFrom(*this);
                if (!trueColour->Create(24, screenWidth, screenHeight, FormatGIF)) return false;
            }
            for (uint32_t y = 0; y < descriptor.height; ++y)
                for (uint32_t x = 0; x < descriptor.width; ++x)
                    trueColour->SetPixelColor(int32_t(descriptor.left + x),
                                              int32_t(screenHeight - 1 - (descriptor.top + y)),
                                              GetPixelColorUnchecked(int32_t(x), int32_t(descriptor.height - 1 - y)));
        }
        disposal = uint8_t((controlBlock[0] >> 2) & 7);
        skipAfterImage(dataStart);
        introducerMayFollow = true;

        if (info.retrieveAllFrames && !trueColour) {
            if (imageNumber == 0) {
                const int32_t count = info.frameCount;
                ReleaseFrames();
                info.frameCount = count;
                frames = new PicImage*[size_t(count)]();
                heldFrames = count;
            }
            if (imageNumber < heldFrames) {
                frames[imageNumber] = new PicImage(*this);
                frames[imageNumber]->SetRetrieveAllFrames(false);
            }
        }
        // A frame with disposal 2 or 3 is not remembered, so a later 3 returns to the picture
        // before it.
        if (disposal == 0 || disposal == 1) previousFrame = std::make_unique<PicImage>(*this);
        if (imageNumber == info.frame) break;
        ++imageNumber;
    }
    if (trueColourScore >= 2 && trueColour) {
        // A 24-bit picture has no palette to hold the transparent entry, so its colour is looked
        // up in the palette of the frame decoded last.
        if (controlBlock[0] & 1) {
            RGBQuad colour = GetPaletteColor(uint32_t(std::max(info.transparentIndex, 0)));
            colour.reserved = 0;
            trueColour->SetTransparentColor(colour);
            trueColour->SetTransparentIndex(0);
        }
        const int32_t count = info.frameCount;
        trueColour->SetFrameCount(count);
        TakeOver(*trueColour, true);
        info.frameCount = count;
    }
    info.type = FormatGIF;
    // A stream that breaks off after some frames still counts as decoded.
    return IsValid();
}

}  // namespace PicImage
