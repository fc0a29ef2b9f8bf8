/*
 * Takes width and height from the seven-byte logical screen descriptor after the six-byte
 * signature. Colour depth is reported as a fixed 24, whatever the descriptor says, and only a
 * failed read stops it.
 */
#include "FileTypeGIF.h"

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypeGIF::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeGIF>(view, size, info);
}

bool FileTypeGIF::analyze() {
    const uint8_t* screen = DataView::fetchExact(*this, 7, 6);
    m_info->setWidth(Bytes::le16(screen));
    m_info->setHeight(Bytes::le16(screen + 2));
    m_info->setBitsPerPixel(24);
    m_info->setByteOrder(boLSB);
    m_info->setFileType(ftGIF);
    return true;
}

}  // namespace FileInf
