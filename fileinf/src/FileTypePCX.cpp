/*
 * Reads the fixed 128-byte PCX header and nothing else. The plane depth and plane count serve as
 * the real test of the format, since both must hold one of a few values before a field is set.
 */
#include "FileTypePCX.h"

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypePCX::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypePCX>(view, size, info);
}

bool FileTypePCX::analyze() {
    const uint8_t* header = DataView::fetchExact(*this, 128, 0);
    const uint32_t bitsPerPlane = header[3];
    if (bitsPerPlane != 1 && bitsPerPlane != 2 && bitsPerPlane != 4 && bitsPerPlane != 8) return false;
    const uint32_t planes = header[65];
    if (planes != 1 && planes != 3 && planes != 4) return false;
    m_info->setFileType(ftPCX);
    m_info->setByteOrder(boLSB);
    // The window's corners are inclusive, hence the + 1: a left edge of 0 and a right edge of 639
    // give a width of 640.
    m_info->setWidth(uint32_t(Bytes::le16(header + 8)) - Bytes::le16(header + 4) + 1);
    m_info->setHeight(uint32_t(Bytes::le16(header + 10)) - Bytes::le16(header + 6) + 1);
    // The number of colours; 8 bits x 4 planes wraps to 2^0.
    m_info->setBitsPerPixel(uint32_t(1) << ((bitsPerPlane * planes) % 32));
    return true;
}

}  // namespace FileInf
