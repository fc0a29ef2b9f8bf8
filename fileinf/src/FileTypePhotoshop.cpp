#include "FileTypePhotoshop.h"

#include "Bytes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

using Utils::DataView;

namespace {
// Image data ends of the Sinar CS1 backs, which write Photoshop files.
constexpr uint64_t cs1ImageEnds[] = {12582980, 33292868, 44390468};
}  // namespace

std::unique_ptr<FileTypeHandler> FileTypePhotoshop::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypePhotoshop>(view, size, info);
}

bool FileTypePhotoshop::analyze() {
    const uint8_t* header = DataView::fetchExact(*this, 26, 0);
    const uint32_t channels = Bytes::be16(header + 12);
    const uint32_t height = Bytes::be32(header + 14);
    const uint32_t width = Bytes::be32(header + 18);
    const uint32_t depth = Bytes::be16(header + 22);

    // Colour-mode data, image resources, layer and mask information.
    uint64_t p = 26;
    for (int section = 0; section < 3; ++section) p += 4 + Bytes::be32(DataView::fetchExact(*this, 4, p));
    const uint32_t compression = Bytes::be16(DataView::fetchExact(*this, 2, p));
    p += 2;
    if (compression == 0) {
        p += uint64_t(depth / 8) * width * height * channels;
    } else if (compression == 1) {
        // One row byte count per row and channel; a table cut short by the
        // data's end fails its read and rejects the file.
        const uint32_t rows = channels * height;
        uint64_t sum = 0;
        for (uint32_t row = 0; row < rows; ++row)
            sum += Bytes::be16(DataView::fetchExact(*this, 2, p + 2 * uint64_t(row)));
        p += 2 * uint64_t(rows) + sum;
    }

    bool cs1 = false;
    for (uint64_t end : cs1ImageEnds) cs1 = cs1 || p == end;
    if (cs1) {
        m_info->setFileType(ftCS1);
        m_info->setDeviceBrand("Sinar");
    } else {
        m_info->setFileType(ftPSD);
    }
    m_info->setByteOrder(boMSB);
    m_info->setWidth(width);
    m_info->setHeight(height);
    m_info->setBitsPerPixel(channels * depth);
    return true;
}

}  // namespace FileInf
