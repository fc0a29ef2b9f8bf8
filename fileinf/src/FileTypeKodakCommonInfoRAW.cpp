/*
 * Reads the picture size from four bytes at offset 88 and fills in the rest with constants: 24
 * bits per pixel, little-endian order and the brand. Apart from a failed read, which throws,
 * analyze accepts the file.
 */
#include "FileTypeKodakCommonInfoRAW.h"

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypeKodakCommonInfoRAW::create(DataView* view, uint64_t size,
                                                                    FileInfo* info) {
    return std::make_unique<FileTypeKodakCommonInfoRAW>(view, size, info);
}

bool FileTypeKodakCommonInfoRAW::analyze() {
    const uint8_t* dimensions = DataView::fetchExact(*this, 4, 88);
    m_info->setWidth(Bytes::le16(dimensions));
    m_info->setHeight(Bytes::le16(dimensions + 2));
    m_info->setBitsPerPixel(24);
    m_info->setByteOrder(boLSB);
    m_info->setDeviceBrand("Kodak");
    m_info->setFileType(ftKodakCommonInfoRAW);
    return true;
}

}  // namespace FileInf
