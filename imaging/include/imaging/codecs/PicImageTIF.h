#pragma once
// The TIFF codec (format 6) over libtiff. Decodes the page `frame` (and
// sets frameCount): colour photometrics through libtiff's RGBA reader,
// bilevel, grey and palette data of 1 to 16 bits and CIE L*a*b* strip by
// strip or tile by tile. Encodes single pages or multi-page files.
//
// libtiff runs with this codec's client I/O over a PicFile, its messages
// silenced per handle and single allocations bounded; only the codec's
// own texts reach GetLastError().
#include <cstdint>

#include "imaging/codecs/PicImage.h"

struct tiff;

namespace PicImage {

class PicImageTIF : public PicImage {
public:
    PicImageTIF();
    ~PicImageTIF() override;

    using PicImage::Decode;
    using PicImage::Encode;
    bool Decode(PicFile* file) override;
    bool Encode(PicFile* file) override { return Encode(file, false); }
    // With append the file stays open for further pages (closed by the destructor).
    bool Encode(PicFile* file, bool append);
    // The Orientation tag of the file's first page; 0 when absent or the
    // file is no TIFF.
    static uint32_t ReadOrientation(PicFile* file);

protected:
    bool EncodeMulti(PicFile* file, PicImage** images, int32_t count) override;

private:
    bool decodePage(tiff* tif);
    bool encodePage(tiff* tif, int32_t page, int32_t pageCount);
    void closeWriter();

    tiff* writeHandle = nullptr;
    bool multiPage = false;
    int32_t pagesWritten = 0;
};

}  // namespace PicImage
