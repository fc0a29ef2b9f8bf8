#pragma once
// The BMP codec (format 1): Windows and OS/2 bitmaps of 1, 4, 8, 16, 24 and
// 32 bits, plain, RLE8, RLE4 and bit fields; top-down bitmaps decode
// upright. Encodes the image as held (32 bits with an alpha plane).
#include <cstdint>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageBMP : public PicImage {
public:
    PicImageBMP();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;

    // Reads the bitmap information record at the file's position (40, 64,
    // 12-byte core, or a longer record that passes the plausibility test).
    static bool ReadInfoHeader(PicFile* file, BitmapInfoHeader& header);

private:
    bool decodeRle8(PicFile* file);
    bool decodeRle4(PicFile* file);
};

}  // namespace PicImage
