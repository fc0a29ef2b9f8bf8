// Writes the seeds of imaging_fuzz_decode into a folder: one small picture
// in each format the library reads (written by its own encoders, the
// metafiles built here), each behind the fuzz target's shape byte.
//
//   imaging_fuzz_seeds FOLDER
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The chain, the loader's thumbnail path and the encoders.
constexpr uint8_t kShape = 0x60;

void put16(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { put16(b, v), put16(b, v >> 16); }

// A placeable WMF of 40 x 20 units with one red rectangle.
Bytes wmf() {
    Bytes records;
    auto record = [&](uint16_t function, std::initializer_list<uint32_t> words) {
        put32(records, uint32_t(3 + words.size()));
        put16(records, function);
        for (uint32_t w : words) put16(records, w);
    };
    record(0x020B, {0, 0});                 // window origin
    record(0x020C, {20, 40});               // window extent
    record(0x02FC, {0, 0x00FF, 0x0000, 0});  // solid red brush
    record(0x012D, {0});
    record(0x041B, {15, 30, 5, 10});        // rectangle
    record(0x0000, {});
    Bytes b;
    const uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 40, 20, 96, 0, 0};
    uint16_t checksum = 0;
    for (uint16_t w : words) put16(b, w), checksum ^= w;
    put16(b, checksum);
    put16(b, 1), put16(b, 9), put16(b, 0x0300);
    put32(b, uint32_t(9 + records.size() / 2));
    put16(b, 1), put32(b, 8), put16(b, 0);
    b.insert(b.end(), records.begin(), records.end());
    return b;
}

// An EMF of 40 x 20 pixels with one blue rectangle.
Bytes emf() {
    Bytes records;
    uint32_t count = 1;
    auto record = [&](uint32_t type, std::initializer_list<uint32_t> values) {
        put32(records, type);
        put32(records, uint32_t(8 + 4 * values.size()));
        for (uint32_t v : values) put32(records, v);
        ++count;
    };
    record(39, {1, 0, 0xFF0000, 0});  // solid brush
    record(37, {1});
    record(43, {10, 5, 30, 15});
    record(14, {0, 16, 20});
    Bytes h;
    put32(h, 1), put32(h, 108);
    for (uint32_t v : {0, 0, 40, 20}) put32(h, v);
    for (uint32_t v : {0, 0, 40, 20}) put32(h, v * 2540 / 96);
    put32(h, 0x464D4520), put32(h, 0x10000);
    put32(h, uint32_t(108 + records.size()));
    put32(h, count);
    put16(h, 2), put16(h, 0);
    put32(h, 0), put32(h, 0), put32(h, 0);
    put32(h, 1920), put32(h, 1080), put32(h, 508), put32(h, 286);
    put32(h, 0), put32(h, 0), put32(h, 0);
    put32(h, 508000), put32(h, 285750);
    h.insert(h.end(), records.begin(), records.end());
    return h;
}

bool write(const std::string& path, const Bytes& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fputc(kShape, file) != EOF && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// A 12 x 9 picture at the depth the format writes: a colour ramp, or its
// palette version for the indexed formats.
bool encode(uint32_t format, uint32_t bpp, Bytes& out) {
    PicImage::PicImage image(12, 9, 24);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 12; ++x)
            image.SetPixelColor(x, y, PicImage::RGBQuad{uint8_t(20 * x), uint8_t(28 * y), uint8_t(200 - 10 * x), 0});
    if (bpp < 24 && !image.DecreaseBpp(bpp, false)) return false;
    PicImage::PicMemFile file;
    file.OpenBuffer();
    if (!image.Encode(&file, format)) return false;
    const uint8_t* data = file.Buffer(false);
    out.assign(data, data + file.Size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: imaging_fuzz_seeds FOLDER\n");
        return 1;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        uint32_t format, bpp;
    } rows[] = {
        {"bmp", PicImage::FormatBMP, 24},  {"bmp8", PicImage::FormatBMP, 8}, {"jpg", PicImage::FormatJPG, 24},
        {"gif", PicImage::FormatGIF, 8},   {"png", PicImage::FormatPNG, 24}, {"ico", PicImage::FormatICO, 8},
        {"tif", PicImage::FormatTIF, 24},  {"tga", PicImage::FormatTGA, 24}, {"pcx", PicImage::FormatPCX, 8},
        {"wbmp", PicImage::FormatWBMP, 1},
    };
    int failures = 0;
    for (const auto& row : rows) {
        Bytes bytes;
        if (!encode(row.format, row.bpp, bytes) || !write(folder + "/seed-" + row.name, bytes)) {
            std::fprintf(stderr, "imaging_fuzz_seeds: no %s seed\n", row.name);
            ++failures;
        }
    }
    if (!write(folder + "/seed-wmf", wmf()) || !write(folder + "/seed-emf", emf())) ++failures;
    return failures ? 1 : 0;
}
