#pragma once
// The WMF and EMF codec (format 10): placeable Windows metafiles and enhanced
// metafiles rendered at 96 dpi over a white background into a 24-bit image,
// at most 4000 pixels on either side. Metafiles cannot be written.
#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageWMF : public PicImage {
public:
    PicImageWMF();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;
};

}  // namespace PicImage
