#pragma once
// The PNG codec (format 4) over libpng: palette and grey streams of 1 to 8
// bits become 1-, 4- or 8-bit paletted images (2-bit streams 4 bits,
// 16-bit greys 8 bits), colour streams 24 bits (16-bit samples cut to
// their high byte), with an alpha plane for streams that carry alpha.
// Transparency chunks become the transparent index or colour, or palette
// alpha. The PNG codec option is 1 for interlaced streams.
//
// libpng errors leave libpng's message in GetLastError() and a false result;
// libpng's structures are destroyed on every path.
#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImagePNG : public PicImage {
public:
    PicImagePNG();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;
};

}  // namespace PicImage
