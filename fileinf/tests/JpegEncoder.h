/*
 * Compresses a computed gradient into memory and returns the finished stream as a vector. The
 * options choose the picture's shape and coding, and their defaults give a small baseline colour
 * image. The calls keep libjpeg's order: parameters are set between creating the compressor and
 * starting it, then rows are written until the image height is reached.
 */
#pragma once
// Encodes real JPEG streams with libjpeg for the tests.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace JpegTest {

struct EncodeOptions {
    int width = 64;
    int height = 48;
    int components = 3;
    bool progressive = false;
    int restartInterval = 0;  // in MCUs
    int quality = 85;
};

// A real JPEG stream encoded by libjpeg from a gradient picture.
inline std::vector<uint8_t> encode(const EncodeOptions& options) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(options.width);
    cinfo.image_height = JDIMENSION(options.height);
    cinfo.input_components = options.components;
    cinfo.in_color_space = options.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // jpeg_set_defaults() resets the scan script and the restart interval, so these two choices
    // have to come after it.
    if (options.progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_interval = unsigned(options.restartInterval);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(options.width) * options.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t((i * 7 + cinfo.next_scanline * 13) ^ (i * cinfo.next_scanline));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest() allocates this buffer with malloc and leaves it to the caller, so it is
    // freed once the copy is made.
    std::free(buffer);
    return out;
}

}  // namespace JpegTest
