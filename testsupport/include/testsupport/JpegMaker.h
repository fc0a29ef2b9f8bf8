#pragma once
// Real JPEG files made with libjpeg, for tests and benchmarks: a noisy
// gradient picture of a given size (colour or grey, baseline or progressive,
// with or without restart intervals), with a JFIF APP0 or an Exif APP1 (with a
// camera model) as the first segment.
#include <algorithm>
#include <cstdint>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace TestSupport {

struct JpegOptions {
    uint32_t width = 64;
    uint32_t height = 48;
    int components = 3;        // 3 colour, 1 grey
    bool progressive = false;
    bool arithmetic = false;   // arithmetic-coded (SOF9/SOF10) instead of Huffman
    int restartInterval = 0;   // in MCUs
    int quality = 85;
    uint32_t seed = 1;
    bool jfif = true;          // APP0 "JFIF" first
    std::string exifModel;     // non-empty: an Exif APP1 with this Model tag
    // Further segments (marker code, payload) written after those above.
    std::vector<std::pair<int, std::string>> markers;
    // Grey progressive only, >= 0: a scan per AC coefficient, its low
    // `refinements` bits sent in that many refinement scans of their own:
    // 1 + 63 * (1 + refinements) scans in all, more than any camera writes.
    int refinements = -1;
};

// The APP1 payload "Exif\0\0" + a little-endian TIFF with one IFD holding the
// Model tag (272), its text stored right after the IFD. Models of 4 or more
// characters only (shorter ones would have to be stored inline).
inline std::vector<uint8_t> makeExifPayload(const std::string& model) {
    if (model.size() < 4) std::abort();
    std::vector<uint8_t> p = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    auto u16 = [&](uint32_t v) { p.push_back(uint8_t(v)); p.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    u16(1);                                      // one entry
    u16(272), u16(2), u32(uint32_t(model.size() + 1)), u32(8 + 2 + 12 + 4);
    u32(0);                                      // no next IFD
    p.insert(p.end(), model.begin(), model.end());
    p.push_back(0);
    return p;
}

inline std::vector<uint8_t> makeJpeg(const JpegOptions& o) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = o.width;
    cinfo.image_height = o.height;
    cinfo.input_components = o.components;
    cinfo.in_color_space = o.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, o.quality, TRUE);
    if (o.progressive) jpeg_simple_progression(&cinfo);
    cinfo.arith_code = o.arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> scans;
    if (o.refinements >= 0) {
        if (o.components != 1 || o.refinements > 13) std::abort();
        scans.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k < 64; ++k) {
            scans.push_back({1, {0}, k, k, 0, o.refinements});
            for (int bit = o.refinements; bit > 0; --bit) scans.push_back({1, {0}, k, k, bit, bit - 1});
        }
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    cinfo.restart_interval = unsigned(o.restartInterval);
    cinfo.write_JFIF_header = o.jfif ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    if (!o.exifModel.empty()) {
        const std::vector<uint8_t> exif = makeExifPayload(o.exifModel);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), unsigned(exif.size()));
    }
    for (const auto& [code, payload] : o.markers)
        jpeg_write_marker(&cinfo, code, reinterpret_cast<const JOCTET*>(payload.data()), unsigned(payload.size()));
    const uint32_t channels = o.components == 1 ? 1 : 3;
    std::vector<uint8_t> row(size_t(o.width) * channels);
    uint32_t state = o.seed * 2654435761u + 1;
    while (cinfo.next_scanline < cinfo.image_height) {
        for (uint32_t x = 0; x < o.width; ++x) {
            state = state * 1664525u + 1013904223u;
            const uint32_t y = cinfo.next_scanline;
            const uint8_t colour[3] = {uint8_t(x * 255 / o.width + (state >> 28)),
                                       uint8_t(y * 255 / o.height + (state >> 24 & 15)),
                                       uint8_t((x + y) * 3 + o.seed)};
            for (uint32_t c = 0; c < channels; ++c) row[channels * x + c] = colour[c];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + outSize);
    std::free(out);
    return bytes;
}

// The frame header of a JPEG made above set to claim width x height (the
// data stays that of the picture it was).
inline void setFrameSize(std::vector<uint8_t>& jpeg, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 < jpeg.size();) {
        if (jpeg[at] != 0xFF) std::abort();
        const uint8_t code = jpeg[at + 1];
        if (code == 0xC0 || code == 0xC1 || code == 0xC2) {
            jpeg[at + 5] = uint8_t(height >> 8), jpeg[at + 6] = uint8_t(height);
            jpeg[at + 7] = uint8_t(width >> 8), jpeg[at + 8] = uint8_t(width);
            return;
        }
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    std::abort();
}

// The first Huffman table of a JPEG made above given code counts no table can
// have (more than 256 codes): a stream libjpeg refuses, though its segments
// hold together.
inline void spoilHuffmanTable(std::vector<uint8_t>& jpeg) {
    for (size_t at = 2; at + 21 < jpeg.size();) {
        if (jpeg[at] != 0xFF) std::abort();
        if (jpeg[at + 1] == 0xC4) {
            std::fill(jpeg.begin() + long(at) + 5, jpeg.begin() + long(at) + 21, 0x20);
            return;
        }
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    std::abort();
}

}  // namespace TestSupport
