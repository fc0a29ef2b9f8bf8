/*
 * Takes the picture's size and depth from the IHDR chunk, which has to be the first one after the
 * eight-byte signature.
 */
#include "FileTypePNG.h"

#include <cstring>

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypePNG::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypePNG>(view, size, info);
}

bool FileTypePNG::analyze() {
    // A chunk opens with a four-byte length and its type, so the type is at offset 12 and the
    // chunk's data at 16.
    const uint8_t* chunk = DataView::fetchExact(*this, 8, 8);
    const bool isHeader = std::memcmp(chunk + 4, "IHDR", 4) == 0;
    const uint8_t* data = DataView::fetchExact(*this, 13, 16);
    if (!isHeader) return false;
    m_info->setFileType(ftPNG);
    m_info->setByteOrder(boMSB);
    m_info->setWidth(Bytes::be32(data));
    m_info->setHeight(Bytes::be32(data + 4));
    m_info->setBitsPerPixel(data[8]);
    return true;
}

}  // namespace FileInf
