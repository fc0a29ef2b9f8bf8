/*
 * Recognises bitmaps from the 14-byte file header and the information header behind it, whose size
 * field selects one of two layouts. Only the header fields are read, and nothing is stored until a
 * layout has been accepted.
 */
#include "FileTypeBitmap.h"

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypeBitmap::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeBitmap>(view, size, info);
}

bool FileTypeBitmap::analyze() {
    // Only the second byte is looked at, and only to choose between the two types.
    const FileType type = DataView::fetchExact(*this, 1, 1)[0] == 'R' ? ftBMPRaw : ftBMP;
    const uint8_t* header = DataView::fetchExact(*this, 14, 0);
    // Both reserved words must be zero, which weeds out data that merely starts like a bitmap.
    if (Bytes::le16(header + 6) != 0 || Bytes::le16(header + 8) != 0) return false;
    const uint32_t headerSize = Bytes::le32(DataView::fetchExact(*this, 4, 14));
    // The older core header, with 16-bit dimensions and no resolution fields.
    if (headerSize == 12) {
        const uint8_t* core = DataView::fetchExact(*this, 12, 14);  // byte 0 is file offset 14
        m_info->setFileType(type);
        m_info->setByteOrder(boLSB);
        // Signed 16-bit dimensions, widened with their sign and stored as read.
        m_info->setWidth(uint32_t(int32_t(int16_t(Bytes::le16(core + 4)))));
        m_info->setHeight(uint32_t(int32_t(int16_t(Bytes::le16(core + 6)))));
        m_info->setBitsPerPixel(Bytes::le16(core + 10));
        return true;
    }
    if (headerSize == 40) {
        const uint8_t* info = DataView::fetchExact(*this, 40, 14);
        m_info->setFileType(type);
        m_info->setByteOrder(boLSB);
        // A top-down bitmap's negative height is kept as its two's complement.
        m_info->setWidth(Bytes::le32(info + 4));
        m_info->setHeight(Bytes::le32(info + 8));
        m_info->setBitsPerPixel(Bytes::le16(info + 14));
        m_info->setHorizontalPixelsPerMeter(Bytes::le32(info + 24));
        m_info->setVerticalPixelsPerMeter(Bytes::le32(info + 28));
        return true;
    }
    // Other header sizes are refused with m_info unchanged.
    return false;
}

}  // namespace FileInf
