/*
 * Accepts a file by two marker bytes, takes its size from the header, and looks that size up in a
 * table to name the camera and the picture format. A file whose size is not in the table is still
 * accepted, just without those details.
 */
#include "FileTypeDC2.h"

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

namespace {
struct KnownDC2 {
    uint32_t size;
    const char* brand;
    const char* model;
    uint32_t width, height, bitsPerPixel;
};
constexpr KnownDC2 knownSizes[] = {
    {62464, "Kodak", "DC20", 249, 242, 4},
    {124928, "Kodak", "DC20", 501, 242, 8},
    {1652736, "Kodak", "DCS200", 1536, 1024, 8},
};
}  // namespace

std::unique_ptr<FileTypeHandler> FileTypeDC2::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeDC2>(view, size, info);
}

bool FileTypeDC2::analyze() {
    const uint8_t* mark = DataView::fetchExact(*this, 2, 28);
    if (mark[0] != 0xFF || mark[1] != 0xFF) return false;
    const uint32_t size = Bytes::le32(DataView::fetchExact(*this, 4, 6));
    m_info->setByteOrder(boLSB);
    m_info->setEstimatedFileSize(size);
    for (const KnownDC2& known : knownSizes) {
        // The match must be exact and compares the size recorded in the header, not the actual
        // length. The table sizes differ, so at most one row applies.
        if (known.size != size) continue;
        m_info->setDeviceBrand(known.brand);
        m_info->setDeviceModel(known.model);
        m_info->setWidth(known.width);
        m_info->setHeight(known.height);
        m_info->setBitsPerPixel(known.bitsPerPixel);
    }
    m_info->setFileType(ftDC2);
    return true;
}

}  // namespace FileInf
