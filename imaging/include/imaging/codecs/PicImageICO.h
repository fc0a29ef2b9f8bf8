#pragma once
// The ICO codec (format 5): icon and cursor files. Decodes the image
// `frame` of the directory (and sets frameCount): bitmaps with their AND
// mask, which becomes a transparent index, colour or alpha plane, and
// large icons stored as PNG streams. The encoder writes bitmaps with an AND
// mask (32 bits with an alpha plane) and images wider or taller than 255
// pixels as PNG streams.
#include <cstdint>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageICO : public PicImage {
public:
    PicImageICO();

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override;
    // One step of a multi-image icon (see EncodeMulti): without append the
    // directory header (and, with pageCount 0, the one entry and its data);
    // with append and pageCount equal to frameCount this image's entry; with
    // append and a smaller pageCount this image's data.
    bool Encode(PicFile* file, bool append, int32_t pageCount);
    bool Encode(PicFile* file, PicImage** images, int32_t count);

protected:
    bool EncodeMulti(PicFile* file, PicImage** images, int32_t count) override;

private:
    // File offset of the next image's data while a directory is written.
    uint32_t nextImageOffset = 0;
};

}  // namespace PicImage
