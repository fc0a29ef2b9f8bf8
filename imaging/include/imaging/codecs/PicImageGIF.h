#pragma once
// The GIF codec (format 2). The decoder reads GIF87a and GIF89a with its own
// LZW decoder, counts the frames, and composes the requested frame over the
// logical screen with the previous frames' disposal; a true-colour GIF
// (many frames with palettes of their own, no global table) becomes one
// 24-bit image. Damaged image data: the decoder keeps what it decoded and
// resynchronises on the next image descriptor. The encoder writes GIF89a
// with LZW, run-length or uncompressed codes (codec option 0, 2, 1).
#include <cstdint>
#include <vector>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageGIF : public PicImage {
public:
    PicImageGIF();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;
    // An animated file of the images (each with a palette).
    bool Encode(PicFile* file, PicImage** images, int32_t count, bool localPalettes = false,
                bool localDisposal = false);

    void SetLoopCount(int32_t count) { loopCount = count; }
    int32_t LoopCount() const { return loopCount; }
    void SetCommentText(const char* text);
    void CommentText(char* out) const;

protected:
    bool EncodeMulti(PicFile* file, PicImage** images, int32_t count) override;

private:
    // Decoder
    int32_t getByte();
    // Reads count bytes; false at the end of the data.
    bool readBytes(uint8_t* target, int32_t count);
    int32_t filePosition() const;
    void seekTo(int32_t position);
    void resetReader();
    int32_t nextCodeByte();
    int32_t getCode();
    bool readExtension();
    // Runs the LZW decoder over one image's data into `target` (null: no output).
    void decodeLzw(PicImage* target, uint32_t width, uint32_t height, bool interlaced);
    bool writeLine(PicImage* target, uint8_t* line, uint32_t count);
    void skipAfterImage(int32_t dataStart);
    int32_t countFrames(uint32_t& screenWidth, uint32_t& screenHeight);

    // Encoder
    void writeHeader(PicFile* file, const PicImage& image);
    void writeControl(PicFile* file, const PicImage& image, uint8_t disposal);
    void writeLoop(PicFile* file, int32_t count);
    void writeComment(PicFile* file);
    void writeBody(PicFile* file, const PicImage& image, bool localPalette);
    void encodeTrueColour(PicFile* file);
    int32_t nextPixel();
    void output(int32_t code);
    void compressLzw(int32_t initialBits);
    void compressNone(int32_t initialBits);
    void compressRle(int32_t initialBits);
    // Code widths, clear and end codes of a generator starting at initialBits.
    void startCodes(int32_t initialBits);
    void flushBlock();

    uint8_t controlBlock[4] = {};

    // LZW decoder
    int32_t codeSize = 0, clearCode = 0, endCode = 0, firstFree = 0, topSlot = 0, nextSlot = 0;
    int32_t subBlockLeft = 0, bitsLeft = 0;
    uint8_t currentByte = 0;
    uint8_t subBlock[256] = {};
    int32_t subBlockPointer = 0;
    uint8_t stack[4096] = {};
    uint8_t suffix[4096] = {};
    uint16_t prefix[4096] = {};
    int32_t badCodes = 0;
    // Interlace and row output
    bool interlaced = false;
    int32_t frameHeight = 0, currentRow = 0, rowStep = 8, pass = 0, rowsWritten = 0;
    // Input buffer: 16383 bytes of the file plus the end marker.
    uint8_t buffer[16384] = {};
    int32_t readIndex = 16384, fillCount = 0, bufferStart = 0;
    PicFile* input = nullptr;

    // Encoder state
    PicFile* out = nullptr;
    const PicImage* source = nullptr;
    int32_t walkX = 0, walkY = 0, pixelsLeft = 0;
    int32_t bits = 0, maxCode = 0, freeCode = 0, initBits = 0, encClear = 0, encEnd = 0;
    bool clearFlag = false;
    std::vector<int32_t> hashTable;
    std::vector<uint16_t> codeTable;
    uint32_t accumulator = 0;
    int32_t accumulatorBits = 0;
    uint8_t block[256] = {};
    int32_t blockCount = 0;

    char comment[256] = {};
    int32_t loopCount = 0;
};

}  // namespace PicImage
