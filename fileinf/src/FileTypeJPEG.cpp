/*
 * Parses the JPEG stream, stores its properties and then picks the most specific type from the
 * segments found. Exif data is read in a second pass by TiffParser.
 */
#include "FileTypeJPEG.h"

#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/TiffParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeJPEG::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeJPEG>(view, size, info);
}

bool FileTypeJPEG::analyze() {
    JPEGParser parser(this, 0, getSize());
    const int result = parser.parse(Parser::pfAll);
    if (result == Parser::prNotThisFormat) return false;

    // A stream cut short is still a JPEG; its size is then unknown (0).
    m_info->setEstimatedFileSize(result == Parser::prEndFound ? parser.getEndOffset() : 0);
    m_info->setByteOrder(boMSB);
    if (parser.getWidth()) m_info->setWidth(parser.getWidth());
    if (parser.getHeight()) m_info->setHeight(parser.getHeight());
    if (parser.getBitsPerPixel()) m_info->setBitsPerPixel(parser.getBitsPerPixel());

    // ftCount means that no type has been chosen yet.
    uint32_t type = ftCount;
    if (parser.getExifOffset() != 0) {
        // The TIFF header follows FF E1, the length and "Exif" 00 00.
        TiffParser tiff(this, uint64_t(parser.getExifOffset()) + 10);
        // An unusable Exif block does not reject the file; the type is then decided below as if
        // there were none.
        if (tiff.parse() != 2) {
            type = ftExifJPEG;
            transferExif(*tiff.getRoot(), tiff, *m_info);
        }
    }
    // Overrides ftExifJPEG, but the Exif values already transferred stay. The JFIF test comes last
    // and matters only when neither applied.
    if (parser.getMPFOffset() != 0) type = ftMPO;
    if (type == ftCount) type = parser.getJFIFOffset() != 0 ? ftJFIFJPEG : ftGenericJPEG;
    m_info->setFileType(type);
    return true;
}

}  // namespace FileInf
