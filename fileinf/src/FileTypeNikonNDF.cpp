/*
 * Reads the file in two passes: the Exif block through TiffParser, then the remaining JPEG
 * segments for depth and picture size. The JPEG figures are set last, so they replace the same
 * fields if the Exif transfer filled them.
 */
#include "FileTypeNikonNDF.h"

#include <cstring>

#include "Bytes.h"
#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/TiffParser.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypeNikonNDF::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeNikonNDF>(view, size, info);
}

bool FileTypeNikonNDF::analyze() {
    // Four marker bytes and the two-byte segment length come first, so "Exif" is at 6 and, after
    // its two padding bytes, the TIFF header at 12.
    const char* id = reinterpret_cast<const char*>(DataView::fetchExact(*this, 4, 6));
    if (std::strncmp(id, "Exif", 4) != 0) return false;

    TiffParser tiff(this, 12);
    if (tiff.parse() == 2) return false;
    m_info->setFileType(ftNDF);
    transferExif(*tiff.getRoot(), tiff, *m_info);

    // The walk starts at the marker after the APP1 segment.
    const uint16_t app1Length = Bytes::be16(DataView::fetchExact(*this, 2, 4));
    // The length counts its own two bytes but not the four before it: a length of 4096 puts the
    // next marker at 4100.
    JPEGParser jpeg(this, uint64_t(app1Length) + 4, ~uint64_t(0));
    // The walk starts behind the place of the SOI marker, so there is none to find.
    jpeg.disableSOICheck();
    if (jpeg.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    if (jpeg.getBitsPerPixel()) m_info->setBitsPerPixel(jpeg.getBitsPerPixel());
    if (jpeg.getWidth()) m_info->setWidth(jpeg.getWidth());
    if (jpeg.getHeight()) m_info->setHeight(jpeg.getHeight());
    return true;
}

}  // namespace FileInf
