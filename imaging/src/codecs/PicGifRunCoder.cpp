#include "PicGifRunCoder.h"

#include "imaging/codecs/PicFile.h"

namespace PicImage {

namespace {

constexpr int32_t kTableSize = 4096;

int32_t integerSquareRoot(int32_t value) {
    if (value < 2) return value;
    int32_t root = value / 2;
    for (int32_t next = (root + value / root) / 2; next < root; next = (root + value / root) / 2) root = next;
    return root;
}

}  // namespace

// A clear leaves the decoder's free code at clear + 2; each code after the
// first adds one entry, so the decoder widens its codes after clear - 1 codes
// (the first bump). Small code sizes clear after 9 codes, larger ones before
// the first widening.
PicGifRunCoder::PicGifRunCoder(PicFile* file, int32_t initial)
    : out(file),
      initialBits(initial),
      clearCode(1 << (initial - 1)),
      endCode(clearCode + 1),
      baseCode(clearCode + 2),
      firstBump(clearCode - 1),
      firstClearLimit(initial <= 3 ? 9 : clearCode - 2),
      maxCount(kTableSize - (clearCode + 3)),
      bits(initial),
      bump(firstBump),
      clearLimit(firstClearLimit) {}

int32_t PicGifRunCoder::triangleCost(int32_t count, int32_t limit) {
    const int32_t perTriangle = limit * (limit + 1) / 2;
    int32_t cost = 0;
    while (count >= perTriangle) {
        cost += limit;
        count -= perTriangle;
    }
    if (count > 0) {
        int32_t n = integerSquareRoot(count);
        while (n * (n + 1) >= 2 * count) --n;
        while (n * (n + 1) < 2 * count) ++n;
        cost += n;
    }
    return cost;
}

void PicGifRunCoder::encode(const std::function<int32_t()>& next) {
    writeClear();
    for (int32_t pixel = next(); pixel >= 0; pixel = next()) {
        if (runLength > 0 && pixel != runPixel) flushRun();
        if (pixel == runPixel) {
            ++runLength;
        } else {
            runPixel = pixel;
            runLength = 1;
        }
    }
    if (runLength > 0) flushRun();
    writeCode(endCode);
    if (accumulatorBits > 0) writeByte(uint8_t(accumulator));
    accumulator = 0, accumulatorBits = 0;
    flushBlock();
}

void PicGifRunCoder::writeByte(uint8_t byte) {
    block[blockCount++] = byte;
    if (blockCount == int32_t(sizeof block)) flushBlock();
}

void PicGifRunCoder::flushBlock() {
    if (blockCount == 0) return;
    out->PutChar(uint8_t(blockCount));
    out->Write(block, 1, size_t(blockCount));
    blockCount = 0;
}

void PicGifRunCoder::writeCode(int32_t code) {
    accumulator |= uint32_t(code) << accumulatorBits;
    accumulatorBits += bits;
    while (accumulatorBits >= 8) {
        writeByte(uint8_t(accumulator));
        accumulator >>= 8;
        accumulatorBits -= 8;
    }
}

void PicGifRunCoder::writeClear() {
    writeCode(clearCode);
    bits = initialBits;
    bump = firstBump;
    clearLimit = firstClearLimit;
    count = 0;
    tableLength = 0;
    justCleared = true;
}

// One code the decoder adds a table entry for; keeps the width in step.
void PicGifRunCoder::writePlain(int32_t code) {
    justCleared = false;
    writeCode(code);
    ++count;
    if (count >= bump) {
        ++bits;
        bump += 1 << (bits - 1);
    }
    if (count >= clearLimit) writeClear();
}

void PicGifRunCoder::restoreClearLimit() {
    clearLimit = firstClearLimit;
    if (count > clearLimit) writeClear();
}

void PicGifRunCoder::flushRun() {
    const int32_t n = runLength;
    runLength = 0;
    if (n == 1) writePlain(runPixel);
    else if (justCleared) buildFromClear(n);
    else if (tableLength < 2 || tablePixel != runPixel) buildWithClearOrRepetition(n);
    else buildWithTable(n);
}

// After a clear: the pixel, then codes of 2, 3, 4 ... pixels, each the
// decoder's next free code, so that entry base + k - 2 holds k pixels.
void PicGifRunCoder::buildFromClear(int32_t remaining) {
    clearLimit = maxCount;
    tablePixel = runPixel;
    int32_t k = 1;
    while (remaining > 0) {
        if (k == 1) {
            tableLength = 1;
            writePlain(runPixel);
            --remaining;
        } else if (remaining >= k) {
            tableLength = k;
            writePlain(baseCode + k - 2);
            remaining -= k;
        } else {
            // The decoder adds the entry one longer than the previous code.
            ++tableLength;
            writePlain(remaining == 1 ? runPixel : baseCode + remaining - 2);
            remaining = 0;
        }
        k = count == 0 ? 1 : k + 1;
    }
    restoreClearLimit();
}

void PicGifRunCoder::buildWithClearOrRepetition(int32_t n) {
    if (1 + triangleCost(n, maxCount) < n) {
        writeClear();
        buildFromClear(n);
        return;
    }
    for (; n > 0; --n) writePlain(runPixel);
}

void PicGifRunCoder::buildWithTable(int32_t n) {
    int32_t repetitions = n / tableLength;
    int32_t leftover = n % tableLength;
    int32_t leftoverCost = leftover ? 1 : 0;
    if (count + repetitions + leftoverCost > maxCount) {
        repetitions = maxCount - count;
        leftover = n - repetitions * tableLength;
        leftoverCost = 1 + triangleCost(leftover, maxCount);
    }
    if (1 + triangleCost(n, maxCount) < repetitions + leftoverCost) {
        writeClear();
        buildFromClear(n);
        return;
    }
    // No clear between the repetitions: they rely on the table as it stands.
    clearLimit = maxCount;
    for (; repetitions > 0; --repetitions) writePlain(baseCode + tableLength - 2);
    if (leftover) {
        if (justCleared) buildFromClear(leftover);
        else if (leftover == 1) writePlain(runPixel);
        else writePlain(baseCode + leftover - 2);
    }
    restoreClearLimit();
}

}  // namespace PicImage
