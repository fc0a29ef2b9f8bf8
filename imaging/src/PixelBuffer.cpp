/*
 * Holds one picture of 24 or 32 bits per pixel in a single block and reshapes it in memory. Rows
 * follow each other without padding, which lets several methods walk the pixels as one run. A null
 * m_pixels marks an empty buffer, so methods test it before touching pixels. scaleToFit() takes
 * the new size from fitSize() and leaves the work to resample(), which asks averageArea() for the
 * color of each new pixel.
 */
#include "imaging/PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace Image {

namespace {

std::unique_ptr<uint8_t[]> allocateBlock(uint64_t size) {
    // new[] throws std::bad_alloc; sizes past size_t are refused the same way.
    if (size > SIZE_MAX) throw std::bad_alloc();
    return std::unique_ptr<uint8_t[]>(new uint8_t[size_t(size)]);
}

}  // namespace

uint8_t* PixelBuffer::getRow(uint32_t y) {
    if (y >= m_height || !m_pixels) return nullptr;
    return m_pixels.get() + uint64_t(getRowSize()) * y;
}

const uint8_t* PixelBuffer::getRow(uint32_t y) const {
    return const_cast<PixelBuffer*>(this)->getRow(y);
}

void PixelBuffer::clear() {
    m_width = 0;
    m_height = 0;
    m_bpp = 24;
    m_pixels.reset();
}

// An unsupported size or depth yields an empty 0 by 0 buffer instead of an error. The caller must
// fill the pixels afterwards: a new block is uninitialized, and a kept one still has its old
// bytes.
void PixelBuffer::resize(uint32_t width, uint32_t bitsPerPixel, uint32_t height) {
    if (width > kMaxSide || height > kMaxSide || (bitsPerPixel != 24 && bitsPerPixel != 32)) {
        width = 0;
        height = 0;
        bitsPerPixel = 32;
    }
    const uint64_t oldSize = m_pixels ? getByteSize() : 0;
    m_width = width;
    m_height = height;
    m_bpp = bitsPerPixel;
    const uint64_t newSize = getByteSize();
    // 40 by 30 and 30 by 40 at the same depth need equally many bytes, so the block is reused.
    if (newSize == oldSize && m_pixels) return;
    // Freeing first keeps the two blocks from existing at once. If the allocation then throws,
    // m_pixels is null and the buffer counts as empty, although the new sides are already set.
    m_pixels.reset();
    if (newSize != 0) m_pixels = allocateBlock(newSize);
}

void PixelBuffer::convertTo32() {
    if (m_bpp != 24 || !m_pixels || getByteSize() == 0) return;
    auto block = allocateBlock(uint64_t(m_width) * 4 * m_height);
    const uint8_t* from = m_pixels.get();
    uint8_t* to = block.get();
    for (uint64_t n = uint64_t(m_width) * m_height; n; --n, from += 3, to += 4) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 0;
    }
    m_pixels = std::move(block);
    m_bpp = 32;
}

void PixelBuffer::swapRedBlue() {
    if (!m_pixels) return;
    const uint32_t stride = m_bpp / 8;
    uint8_t* p = m_pixels.get();
    for (uint64_t n = uint64_t(m_width) * m_height; n; --n, p += stride) std::swap(p[0], p[2]);
}

void PixelBuffer::flipVertical() {
    // The height test also keeps m_height - 1 from wrapping at 0. With 5 rows, 0 and 4 trade
    // places, then 1 and 3, and row 2 stays.
    if (!m_pixels || m_height < 2) return;
    // In place: a second full block would double the peak for big previews.
    const uint32_t rowSize = getRowSize();
    auto scratch = allocateBlock(rowSize);
    for (uint32_t top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = getRow(top);
        uint8_t* b = getRow(bottom);
        std::memcpy(scratch.get(), a, rowSize);
        std::memcpy(a, b, rowSize);
        std::memcpy(b, scratch.get(), rowSize);
    }
}

// Expects 1 or 3 bytes per pixel, packed at the front of a block already sized for 4, and widens
// them in place. Three channels arrive red first and leave blue first; a single gray value fills
// all three.
void PixelBuffer::expandPacked(uint32_t channels) {
    if (m_bpp != 32 || !m_pixels || (channels != 1 && channels != 3)) return;
    uint8_t* p = m_pixels.get();
    // Backwards: pixel i moves from channels x i to 4 x i, never over a
    // source pixel not yet moved.
    for (uint64_t i = uint64_t(m_width) * m_height; i-- > 0;) {
        const uint8_t* from = p + i * channels;
        // The source bytes are read before the writes because the ranges can overlap: with 3
        // channels, pixel 1 moves from bytes 3-5 to bytes 4-7.
        const uint8_t r = from[0], g = from[channels == 3 ? 1 : 0], b = from[channels == 3 ? 2 : 0];
        uint8_t* to = p + i * 4;
        to[0] = b;
        to[1] = g;
        to[2] = r;
        to[3] = 0;
    }
}

PixelBuffer::Fit PixelBuffer::fitSize(uint32_t width, uint32_t height, int32_t boxWidth, int32_t boxHeight,
                                      uint32_t& newWidth, uint32_t& newHeight) {
    newWidth = width;
    newHeight = height;
    if (width == 0 || height == 0) return Fit::TooThin;
    const uint64_t bw = boxWidth > 0 ? uint64_t(boxWidth) : 0;
    const uint64_t bh = boxHeight > 0 ? uint64_t(boxHeight) : 0;
    // Compare bw / width with bh / height without rounding: the smaller
    // factor decides, and its side lands exactly on the box.
    uint64_t w, h;
    // A 4000 by 3000 picture in a 160 by 160 box compares 480000 with 640000, so the width decides
    // and the result is 160 by 120.
    if (bw * height > bh * width) {
        // If the tighter side needs no shrinking, the other does not either; a picture is not
        // enlarged to fill the box.
        if (bh >= height) return Fit::AlreadyFits;
        h = bh;
        w = uint64_t(width) * bh / height;
    } else {
        if (bw >= width) return Fit::AlreadyFits;
        w = bw;
        h = uint64_t(height) * bw / width;
    }
    // A thin picture keeps one pixel across rather than vanishing.
    newWidth = uint32_t(std::max<uint64_t>(w, 1));
    newHeight = uint32_t(std::max<uint64_t>(h, 1));
    return Fit::Shrink;
}

bool PixelBuffer::scaleToFit(int32_t boxWidth, int32_t boxHeight) {
    if (!m_pixels) return false;
    uint32_t w, h;
    switch (fitSize(m_width, m_height, boxWidth, boxHeight, w, h)) {
    case Fit::AlreadyFits: return true;
    case Fit::TooThin: return false;
    case Fit::Shrink: break;
    }
    return resample(w, h);
}

bool PixelBuffer::resample(uint32_t newWidth, uint32_t newHeight) {
    if (!m_pixels) return false;
    if (newWidth == m_width && newHeight == m_height) return true;
    if (newWidth == 0 || newHeight == 0) return false;
    const uint32_t newRowSize = (m_bpp * newWidth + 7) / 8;
    auto block = allocateBlock(uint64_t(newRowSize) * newHeight);
    const uint32_t stride = m_bpp / 8;
    const float fw = float(m_width), fh = float(m_height);
    for (uint32_t y = 0; y < newHeight; ++y) {
        const float top = float(y) / float(newHeight) * fh;
        const float bottom = float(y + 1) / float(newHeight) * fh;
        uint8_t* out = block.get() + uint64_t(newRowSize) * y;
        for (uint32_t x = 0; x < newWidth; ++x, out += stride) {
            // Each new pixel covers a rectangle of the old picture. Going from 10 columns to 4,
            // new column 1 covers 2.5 to 5.0.
            const float left = float(x) / float(newWidth) * fw;
            const float right = float(x + 1) / float(newWidth) * fw;
            const uint32_t c = averageArea(left, top, right, bottom);
            out[0] = uint8_t(c);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c >> 16);
            if (stride == 4) out[3] = 0;
        }
    }
    // averageArea() reads the old size and pixels, so they are replaced only after the loop.
    m_width = newWidth;
    m_height = newHeight;
    m_pixels = std::move(block);
    return true;
}

uint32_t PixelBuffer::averageArea(float left, float top, float right, float bottom) const {
    if (!m_pixels) return 0;
    int64_t xStart = int64_t(std::floor(left)), xEnd = int64_t(std::ceil(right));
    int64_t yStart = int64_t(std::floor(top)), yEnd = int64_t(std::ceil(bottom));
    const float spanX = right - left, spanY = bottom - top;
    // Edge pixels count by the part that is covered. For 2.5 to 5.0, xStart is 2 and xEnd is 5:
    // column 2 weighs 0.5, columns 3 and 4 weigh 1 each, together the span of 2.5.
    const float wLeft = 1.0f - (left - float(xStart)), wRight = 1.0f - (float(xEnd) - right);
    const float wTop = 1.0f - (top - float(yStart)), wBottom = 1.0f - (float(yEnd) - bottom);
    // Float rounding can put an edge a hair past the image; never read there.
    if (xStart < 0) xStart = 0;
    if (yStart < 0) yStart = 0;
    if (xEnd > int64_t(m_width)) xEnd = m_width;
    if (yEnd > int64_t(m_height)) yEnd = m_height;
    if (spanX <= 0 || spanY <= 0) return 0;
    const uint32_t stride = m_bpp / 8;
    // Bytes are summed as they are and scaled by 1/255 once at the end: the
    // same average as scaling each byte first, without a division per byte.
    float t0 = 0, t1 = 0, t2 = 0;
    for (int64_t r = yStart; r < yEnd; ++r) {
        const uint8_t* row = getRow(uint32_t(r));
        float s0 = 0, s1 = 0, s2 = 0;
        if (xStart < xEnd) {
            const uint8_t* p = row + xStart * stride;
            s0 = p[0] * wLeft;
            s1 = p[1] * wLeft;
            s2 = p[2] * wLeft;
        }
        // Interior columns weigh 1; integer sums are exact.
        uint32_t i0 = 0, i1 = 0, i2 = 0;
        for (int64_t c = xStart + 1; c < xEnd - 1; ++c) {
            const uint8_t* p = row + c * stride;
            i0 += p[0];
            i1 += p[1];
            i2 += p[2];
        }
        s0 += float(i0);
        s1 += float(i1);
        s2 += float(i2);
        // Skipped when the rectangle touches a single column, which the first step has already
        // counted.
        if (xEnd - 1 > xStart) {
            const uint8_t* p = row + (xEnd - 1) * stride;
            s0 += p[0] * wRight;
            s1 += p[1] * wRight;
            s2 += p[2] * wRight;
        }
        float w = 1.0f / (255.0f * spanX);
        if (r == yStart) w *= wTop;
        else if (r == yEnd - 1) w *= wBottom;
        t0 += s0 * w;
        t1 += s1 * w;
        t2 += s2 * w;
    }
    auto channel = [spanY](float t) {
        // Dividing by spanY completes the average as a fraction of 1. Adding 0.5 before floor
        // rounds to the nearest value, so 127.5 becomes 128.
        const int32_t v = int32_t(std::floor(255.0f * (t / spanY) + 0.5f));
        return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    return channel(t0) | channel(t1) << 8 | channel(t2) << 16;
}

}  // namespace Image
