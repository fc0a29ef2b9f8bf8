#include "FileTypeSinarIA.h"

#include <cstring>
#include <string>

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

namespace {

// Layout, all little-endian: a 12-byte header with the entry count at 4, then
// 16-byte entries (block offset at 0, name at 8). The 96-byte META block holds
// the camera text at 20..83 and the picture size at 84 and 86.
constexpr uint32_t maxEntries = 64;
constexpr uint32_t entrySize = 16;

}  // namespace

std::unique_ptr<FileTypeHandler> FileTypeSinarIA::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeSinarIA>(view, size, info);
}

bool FileTypeSinarIA::analyze() {
    const uint32_t entries = Bytes::le32(DataView::fetchExact(*this, 12, 0) + 4);
    if (entries > maxEntries) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = DataView::fetchExact(*this, entrySize, 12 + uint64_t(entrySize) * i);
        if (std::memcmp(entry + 8, "META", 4) != 0) continue;
        const uint8_t* block = DataView::fetchExact(*this, 96, Bytes::le32(entry));
        m_info->setWidth(Bytes::le16(block + 84));
        m_info->setHeight(Bytes::le16(block + 86));
        m_info->setBitsPerPixel(24);
        const char* text = reinterpret_cast<const char*>(block + 20);
        const std::string camera(text, strnlen(text, 64));
        const size_t space = camera.find(' ');
        if (space != std::string::npos) {
            m_info->setDeviceBrand(camera.substr(0, space));
            m_info->setDeviceModel(camera.substr(space + 1));
        } else {
            m_info->setDeviceModel(camera);
        }
    }
    m_info->setFileType(ftIA);
    m_info->setByteOrder(boLSB);
    return true;
}

}  // namespace FileInf
