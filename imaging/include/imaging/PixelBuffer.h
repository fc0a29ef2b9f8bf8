#pragma once
// The plain image handed from the decoders through the producer threads and
// the image caches to the scan-result model: width x height pixels of 24 or
// 32 bits, rows packed without padding ((bpp x width + 7) / 8 bytes each).
// The decoders store rows bottom-up in blue-green-red(-x) order; the
// operations here do not interpret the row order.
//
// One thread uses a buffer at a time (the producer that fills it, then the
// user-interface thread after the hand-over). Allocation failure throws
// std::bad_alloc; a failed operation leaves the buffer unchanged.
#include <cstdint>
#include <memory>

namespace Image {

class PixelBuffer {
public:
    // Sides above this are refused by resize.
    static constexpr uint32_t kMaxSide = 100000;

    PixelBuffer() = default;
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getBitsPerPixel() const { return m_bpp; }
    bool hasPixels() const { return m_pixels != nullptr; }
    uint32_t getRowSize() const { return (m_bpp * m_width + 7) / 8; }
    // In 64 bits: the cache counts its budget with it, and 100000 x 100000 x 4
    // does not fit 32 bits.
    uint64_t getByteSize() const { return uint64_t(getRowSize()) * m_height; }

    // Row y as stored; null when y >= height or there are no pixels.
    uint8_t* getRow(uint32_t y);
    const uint8_t* getRow(uint32_t y) const;

    // 0 x 0 at 24 bits, pixels freed.
    void clear();
    // Sides above kMaxSide or a depth other than 24 or 32 give 0 x 0 at 32
    // bits. The same byte size keeps the block and its bytes; otherwise a new
    // block, not cleared.
    void resize(uint32_t width, uint32_t bitsPerPixel, uint32_t height);
    // 24-bit rows become 32-bit rows (fourth byte 0); others are left alone.
    void convertTo32();
    // Exchanges bytes 0 and 2 of every pixel.
    void swapRedBlue();
    // Reverses the row order.
    void flipVertical();
    // For a 32-bit buffer whose first width x height x channels bytes hold
    // packed red-green-blue (3) or grey (1) pixels: expands them in place to
    // blue-green-red-0, so a decoder needs no second block.
    void expandPacked(uint32_t channels);

    // Shrinks to fit the box keeping the aspect ratio (exactly: 4000 x 3000
    // into 160 x 120 gives 160 x 120); never enlarges. False when there are no
    // pixels or a side would become 0.
    bool scaleToFit(int32_t boxWidth, int32_t boxHeight);
    // Area-average resampling to the new size. False without pixels or for a
    // side of 0.
    bool resample(uint32_t newWidth, uint32_t newHeight);
    // Average of bytes 0..2 over the rectangle (in source pixels, fractional
    // edges weighted); byte 3 of the result is 0.
    uint32_t averageArea(float left, float top, float right, float bottom) const;

    enum class Fit { Shrink, AlreadyFits, TooThin };
    // The size scaleToFit gives a width x height image in the box: the long
    // side (relative to the box) becomes the box side, the other one
    // width x box / height truncated, both in exact integer arithmetic, and
    // never below 1. TooThin: the picture has a side of 0.
    static Fit fitSize(uint32_t width, uint32_t height, int32_t boxWidth, int32_t boxHeight,
                       uint32_t& newWidth, uint32_t& newHeight);

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_bpp = 24;
    std::unique_ptr<uint8_t[]> m_pixels;
};

}  // namespace Image
