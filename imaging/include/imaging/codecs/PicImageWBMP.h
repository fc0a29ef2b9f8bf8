#pragma once
// The Wireless bitmap type 0 (format 9): 1 bit, white is 1.
#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageWBMP : public PicImage {
public:
    PicImageWBMP();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;
};

}  // namespace PicImage
