#pragma once
// The JPEG codec (format 3) over libjpeg: decodes baseline and progressive
// streams (grey to 8 bits with a grey palette, colour and CMYK to 24-bit
// blue-green-red), optionally scaled by 1/2, 1/4 or 1/8 (jpegScale), and
// encodes grey or 24-bit images. Every decode runs the EXIF reader first;
// its resolution sets the image's dots per inch. An encode on the object
// that decoded an EXIF stream carries that EXIF block and comment over.
//
// libjpeg errors leave its formatted message in GetLastError() and a false
// result; libjpeg's objects are destroyed on every path.
#include <memory>

#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicImage.h"

namespace PicImage {

class PicImageJPG : public PicImage {
public:
    // Codec option bits (the option word of format 3).
    enum Option : uint32_t {
        EncBaseline = 0x1,
        EncArithmetic = 0x2,
        EncGrey = 0x4,
        EncOptimize = 0x8,
        EncProgressive = 0x10,
        EncSmoothing = 0x40,
        DecGrey = 0x80,
        DecQuantize = 0x100,
        DecDither = 0x200,
        DecOnePass = 0x400,
        DecNoFancyUpsampling = 0x800,
        EncSubsample2x1 = 0x1000,
        EncSubsample1x1 = 0x2000,
    };

    PicImageJPG();
    ~PicImageJPG() override;

    using PicImage::Decode;
    using PicImage::Encode;
    // Decodes from the file's current position.
    bool Decode(PicFile* file) override;
    // Writes at the file's current position (which must also be readable and
    // seekable when an EXIF block is carried over).
    bool Encode(PicFile* file) override;

    // The EXIF reader of the last decode, or null.
    const PicExif* GetExif() const { return exif.get(); }
    const ExifSummary& GetExifSummary() const { return summary; }
    void SetSmoothing(int32_t value) { smoothing = value; }
    void SetDitherMode(int32_t value) { ditherMode = value; }

private:
    bool decodeImage(PicFile* file, bool isExif);
    bool encodeImage(PicFile* file);

    std::unique_ptr<PicExif> exif;
    ExifSummary summary;
    int32_t smoothing = 0;
    int32_t ditherMode = 0;
};

}  // namespace PicImage
