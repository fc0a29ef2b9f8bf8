#pragma once
// Test media for end-to-end recovery: real files placed at known offsets in a
// filler that no signature matches (every 512-byte block of filler starts with
// "KXF!" and goes on with pseudo-random bytes), and a hash to match recovered
// files against the planted ones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace RecoveryTest {

inline uint64_t fnv1a(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}
inline uint64_t fnv1a(const std::vector<uint8_t>& bytes) { return fnv1a(bytes.data(), bytes.size()); }

inline std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline const char* forensicsDir() { return "/usr/share/forensics-samples/original-files"; }

// `size` bytes of filler for the medium range starting at `offset` (blocks of 512
// counted from the medium's start, so the tag lands on block starts).
inline void fillFiller(std::vector<uint8_t>& medium, uint64_t seed) {
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i < medium.size(); i += 8) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        for (size_t j = 0; j < 8 && i + j < medium.size(); ++j) medium[i + j] = uint8_t(state >> (8 * j));
    }
    for (size_t block = 0; block + 4 <= medium.size(); block += 512) {
        medium[block] = 'K', medium[block + 1] = 'X', medium[block + 2] = 'F', medium[block + 3] = '!';
    }
}

// A JPEG grown to at least `size` bytes by APP15 segments of bytes without 0xFF
// after its first segment: still one valid JPEG file, as large as the test needs.
inline std::vector<uint8_t> growJpeg(const std::vector<uint8_t>& jpeg, size_t size, uint32_t seed) {
    if (jpeg.size() < 6 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
    const size_t firstEnd = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + firstEnd);
    uint32_t state = seed | 1;
    while (out.size() + (jpeg.size() - firstEnd) < size) {
        const uint16_t length = 0xFFF0;
        out.push_back(0xFF), out.push_back(0xEF), out.push_back(length >> 8), out.push_back(length & 0xFF);
        for (uint32_t i = 0; i < length - 2u; ++i) {
            state = state * 1664525u + 1013904223u;
            const uint8_t b = uint8_t(state >> 24);
            out.push_back(b == 0xFF ? 0x7F : b);
        }
    }
    out.insert(out.end(), jpeg.begin() + firstEnd, jpeg.end());
    return out;
}

// A JPEG as libjpeg writes it: a noisy colour gradient (so the scan data is not
// trivially short), baseline or progressive.
inline std::vector<uint8_t> makeJpeg(uint32_t width, uint32_t height, uint32_t seed, bool progressive) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    uint32_t state = seed | 1;
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint32_t y = cinfo.next_scanline;
        for (uint32_t x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t noise = state >> 26;
            row[3 * x] = uint8_t(x * 255 / width + noise);
            row[3 * x + 1] = uint8_t(y * 255 / height + noise);
            row[3 * x + 2] = uint8_t((x ^ y) + noise);
        }
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

struct Planted {
    std::string name;
    uint64_t offset;
    std::vector<uint8_t> bytes;  // what the medium holds (cut when the medium ends first)
    bool whole;                  // the medium holds the whole file
};

class ImageBuilder {
public:
    explicit ImageBuilder(uint64_t size, uint64_t seed = 1) : m_medium(size) { fillFiller(m_medium, seed); }

    // Places the file (offsets on block starts); the part past the medium's end
    // is cut off.
    void place(const std::string& name, uint64_t offset, const std::vector<uint8_t>& file) {
        const size_t room = offset < m_medium.size() ? size_t(m_medium.size() - offset) : 0;
        const size_t n = std::min(room, file.size());
        std::copy(file.begin(), file.begin() + n, m_medium.begin() + offset);
        m_planted.push_back({name, offset, {file.begin(), file.begin() + n}, n == file.size()});
    }

    std::vector<uint8_t>& medium() { return m_medium; }
    const std::vector<Planted>& planted() const { return m_planted; }
    std::shared_ptr<const std::vector<uint8_t>> share() const {
        return std::make_shared<const std::vector<uint8_t>>(m_medium);
    }

private:
    std::vector<uint8_t> m_medium;
    std::vector<Planted> m_planted;
};

}  // namespace RecoveryTest
