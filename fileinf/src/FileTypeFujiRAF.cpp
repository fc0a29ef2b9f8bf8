/*
 * Reads two positions from the header, takes the picture size from the tag directory at one and
 * parses the JPEG at the other for its Exif data. The directory comes first, so m_info may already
 * hold dimensions when a later step returns false.
 */
#include "FileTypeFujiRAF.h"

#include "Bytes.h"
#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/JPEGParser.h"
#include "fileinf/TiffParser.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypeFujiRAF::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeFujiRAF>(view, size, info);
}

bool FileTypeFujiRAF::analyze() {
    // Header numbers are big-endian.
    const uint64_t jpegAt = Bytes::be32(DataView::fetchExact(*this, 4, 84));
    const uint64_t directory = Bytes::be32(DataView::fetchExact(*this, 4, 92));

    const uint32_t entries = Bytes::be32(DataView::fetchExact(*this, 4, directory));
    // Limits the walk before any entry is read.
    if (entries > 512) return false;
    uint64_t entry = directory + 4;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* head = DataView::fetchExact(*this, 4, entry);
        const uint16_t tag = Bytes::be16(head);
        const uint16_t size = Bytes::be16(head + 2);
        if (tag == 0x121) {
            const uint8_t* dimensions = DataView::fetchExact(*this, 4, entry + 4);
            // Height is stored before width in this entry.
            m_info->setHeight(Bytes::be16(dimensions));
            m_info->setWidth(Bytes::be16(dimensions + 2));
        }
        // Entries vary in length; the size excludes the four-byte head, so a size of 8 moves on by
        // 12.
        entry += uint64_t(size) + 4;
    }

    JPEGParser jpeg(this, jpegAt, ~uint64_t(0));
    if (jpeg.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(ftRAF);

    if (jpeg.getExifOffset() != 0) {
        // The Exif offset is relative to the JPEG, so jpegAt is added; 10 skips the marker, length
        // and Exif identifier.
        TiffParser tiff(this, jpegAt + jpeg.getExifOffset() + 10);
        if (tiff.parse() == 2) return false;
        m_info->setByteOrder(tiff.getByteOrder());
        transferExif(*tiff.getRoot(), tiff, *m_info);
    }
    return true;
}

}  // namespace FileInf
