/*
 * Looks for a big-endian TIFF header near the start of the data, parses the TIFF block found there
 * and transfers its Exif values to the FileInfo record.
 */
#include "FileTypeMinoltaMRW.h"

#include <cstring>

#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/TiffParser.h"

namespace FileInf {

using Utils::DataView;

std::unique_ptr<FileTypeHandler> FileTypeMinoltaMRW::create(DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeMinoltaMRW>(view, size, info);
}

bool FileTypeMinoltaMRW::analyze() {
    const uint8_t* header = DataView::fetchExact(*this, 512, 0);
    static const uint8_t tiffHeader[4] = {0x4D, 0x4D, 0x00, 0x2A};
    uint32_t at = 0;
    // The search starts at 32, so at == 0 can stand for "not found". The last position, 507,
    // compares bytes 507 to 510, still inside the 512 fetched.
    for (uint32_t p = 32; p <= 507 && at == 0; ++p)
        if (std::memcmp(header + p, tiffHeader, 4) == 0) at = p;
    if (at == 0) return false;

    TiffParser tiff(this, at);
    if (tiff.parse() == 2) return false;
    m_info->setFileType(ftMRW);
    m_info->setByteOrder(tiff.getByteOrder());
    transferExif(*tiff.getRoot(), tiff, *m_info);
    return true;
}

}  // namespace FileInf
