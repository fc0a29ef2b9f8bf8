#pragma once
// The Truevision TGA (format 7): raw and run-length, 8, 15, 16, 24 and 32 bits.
#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageTGA : public PicImage {
public:
    PicImageTGA();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;
};

}  // namespace PicImage
