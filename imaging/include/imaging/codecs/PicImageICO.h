#pragma once
// The ICO codec (format 5): icon and cursor files. Decodes the image
// `frame` of the directory (and sets frameCount): bitmaps with their AND
// mask, which becomes a transparent index, colour or alpha plane, and
// large icons stored as PNG streams.
#include <cstdint>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageICO : public PicImage {
public:
    PicImageICO();

    using PicImage::Decode;
    bool Decode(PicFile* file) override;
};

}  // namespace PicImage
