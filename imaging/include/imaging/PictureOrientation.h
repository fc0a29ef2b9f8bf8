#pragma once
// The EXIF orientation a picture file is stored with: 1 to 8, where 5 to 8
// turn the picture a quarter (its shown width is its stored height); 0 when
// the file holds none or cannot be read. Any thread; only reads the file.
#include <cstdint>
#include <string>

namespace Image {

// What the first EXIF block of a JPEG file (before the image data) tells.
struct JpegFacts {
    bool jpeg = false;           // the file starts as a JPEG
    uint32_t orientation = 0;    // as jpegOrientation
    bool exifThumbnail = false;  // it holds a JPEG thumbnail
};
JpegFacts jpegFacts(const std::string& path);

// A JPEG file's, from the first EXIF block before the image data.
uint32_t jpegOrientation(const std::string& path);
// A TIFF file's, from the Orientation tag of its first page.
uint32_t tiffOrientation(const std::string& path);

}  // namespace Image
