/*
 * Reads the orientation of JPEG and TIFF files, and for JPEG also whether Exif data holds a JPEG
 * thumbnail. A file that cannot be opened yields default facts or 0.
 */
#include "imaging/PictureOrientation.h"

#include "imaging/codecs/PicExif.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImageTIF.h"

namespace Image {

namespace {

// Exif and TIFF define orientations 1 to 8; another value, such as 9, becomes 0.
uint32_t valid(uint32_t orientation) { return orientation >= 1 && orientation <= 8 ? orientation : 0; }

}  // namespace

JpegFacts jpegFacts(const std::string& path) {
    JpegFacts facts;
    PicImage::PicIOFile file;
    if (!file.Open(path.c_str(), "rb")) return facts;
    uint8_t start[2] = {};
    if (file.Read(start, 1, 2) != 2 || start[0] != 0xFF || start[1] != 0xD8) return facts;
    facts.jpeg = true;
    // The signature check consumed two bytes, so the file is put back to its start.
    file.Seek(0, 0);
    PicImage::ExifSummary summary{};
    PicImage::PicExif exif(&summary);
    exif.readSegments(&file, PicImage::PicExif::ReadExif);
    if (!summary.isExif) return facts;
    if (summary.orientation > 0) facts.orientation = valid(uint32_t(summary.orientation));
    // The size is tested before the two bytes are read; only a JPEG start marker counts.
    facts.exifThumbnail = summary.thumbnail && summary.thumbnailSize >= 2 && summary.thumbnail[0] == 0xFF &&
                          summary.thumbnail[1] == 0xD8;
    return facts;
}

uint32_t jpegOrientation(const std::string& path) { return jpegFacts(path).orientation; }

uint32_t tiffOrientation(const std::string& path) {
    PicImage::PicIOFile file;
    if (!file.Open(path.c_str(), "rb")) return 0;
    return valid(PicImage::PicImageTIF::ReadOrientation(&file));
}

}  // namespace Image
