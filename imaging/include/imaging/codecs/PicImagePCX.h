#pragma once
// The ZSoft PCX (format 8): run-length, 1 to 8 bits in up to 4 planes.
#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImagePCX : public PicImage {
public:
    PicImagePCX();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;
};

}  // namespace PicImage
