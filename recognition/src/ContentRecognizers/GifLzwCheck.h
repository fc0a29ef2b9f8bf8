#pragma once
// Follows the LZW codes of one GIF image as its sub-blocks hand them over,
// without building the picture: each code must name a string the table holds
// (or the one being made), and the strings must not add up to more pixels
// than the image has. One image per object.
#include <array>
#include <cstdint>

namespace ContentRecognition {

class GifLzwCheck {
public:
    // `minimumCodeSize` is the byte before the first sub-block; `pixels` the
    // image's width times height.
    GifLzwCheck(uint8_t minimumCodeSize, uint64_t pixels);

    // The bytes of the next sub-block; false once the codes went wrong.
    bool take(const uint8_t* data, uint32_t length);
    // After the last sub-block: whether the codes held together and gave
    // all the image's pixels, no sub-block after the one that ends them.
    bool holds() const;

private:
    bool code(uint32_t value);

    bool m_broken = false;
    bool m_ended = false;  // end-of-information seen
    uint32_t m_minimum;
    uint32_t m_clear, m_next, m_size;
    int32_t m_previous = -1;
    uint64_t m_pixels = 0, m_limit;
    uint32_t m_bits = 0, m_bitCount = 0;
    std::array<uint32_t, 4096> m_lengths{};  // of each table entry's string
};

}  // namespace ContentRecognition
