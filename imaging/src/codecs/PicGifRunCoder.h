#pragma once
// GIF image data made of run-length codes: a clear code followed by pixel
// codes and codes that a standard LZW decoder expands into runs of one
// pixel, because the coder writes them in exactly the order in which the
// decoder's table fills with runs. Large runs restart the table to reach
// long entries quickly; the output is valid LZW for every decoder.
#include <cstdint>
#include <functional>

namespace PicImage {

class PicFile;

class PicGifRunCoder {
public:
    // initialBits: the code width after a clear (the code size byte + 1).
    PicGifRunCoder(PicFile* out, int32_t initialBits);
    PicGifRunCoder(const PicGifRunCoder&) = delete;
    PicGifRunCoder& operator=(const PicGifRunCoder&) = delete;

    // Codes for every pixel `next` yields until it returns -1, the end code,
    // and the data sub-blocks (up to 255 bytes each); the block terminator is
    // the caller's. The coder writes to the file while it runs.
    void encode(const std::function<int32_t()>& next);

    // Codes a run of `count` pixels costs when built up from a fresh table
    // whose runs may grow to `limit` pixels.
    static int32_t triangleCost(int32_t count, int32_t limit);

private:
    void writeCode(int32_t code);
    void writeByte(uint8_t byte);
    void flushBlock();
    void writePlain(int32_t code);
    void writeClear();
    void restoreClearLimit();
    void flushRun();
    void buildFromClear(int32_t count);
    void buildWithClearOrRepetition(int32_t count);
    void buildWithTable(int32_t count);

    PicFile* out;
    const int32_t initialBits;
    const int32_t clearCode;
    const int32_t endCode;
    const int32_t baseCode;
    const int32_t firstBump;
    const int32_t firstClearLimit;
    const int32_t maxCount;  // table codes a run may use before a clear

    int32_t bits;
    int32_t bump;
    int32_t clearLimit;
    int32_t count = 0;  // codes since the last clear
    bool justCleared = true;
    int32_t runPixel = -1;
    int32_t runLength = 0;
    int32_t tablePixel = -1;
    int32_t tableLength = 0;

    uint32_t accumulator = 0;
    int32_t accumulatorBits = 0;
    uint8_t block[255] = {};
    int32_t blockCount = 0;
};

}  // namespace PicImage
