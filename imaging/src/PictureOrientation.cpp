#include "imaging/PictureOrientation.h"

#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImageTIF.h"

namespace Image {

namespace {

uint32_t valid(uint32_t orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 0; }

}  // namespace

uint32_t jpegOrientation(const std::string& path) {
    PicImage::PicIOFile file;
    if (!file.Open(path.c_str(), "rb")) return 0;
    uint8_t start[2] = {};
    if (file.Read(start, 1, 2) != 2 || start[0] != 0xFF || start[1] != 0xD8) return 0;
    file.Seek(0, 0);
    PicImage::ExifSummary summary{};
    PicImage::PicExif exif(&summary);
    exif.readSegments(&file, PicImage::PicExif::ReadExif);
    return summary.isExif && summary.orientation > 0 ? valid(uint32_t(summary.orientation)) : 0;
}

uint32_t tiffOrientation(const std::string& path) {
    PicImage::PicIOFile file;
    if (!file.Open(path.c_str(), "rb")) return 0;
    return valid(PicImage::PicImageTIF::ReadOrientation(&file));
}

}  // namespace Image
