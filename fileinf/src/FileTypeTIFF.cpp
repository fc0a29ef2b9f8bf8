#include "FileTypeTIFF.h"

#include "fileinf/ExifTransfer.h"
#include "fileinf/FileInfo.h"
#include "fileinf/TiffAnalyzer.h"
#include "fileinf/TiffParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeTIFF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeTIFF>(view, size, info);
}

bool FileTypeTIFF::analyze() {
    TiffParser parser(this, 0);
    if (parser.parse() == 2) return false;
    // A structure the analyzer cannot identify or size is left to the next
    // handler.
    TiffAnalyzer analyzer(parser);
    if (!analyzer.isValid()) return false;
    m_info->setFileType(analyzer.getFileType());
    m_info->setByteOrder(parser.getByteOrder());
    m_info->setEstimatedFileSize(analyzer.getSize());
    transferExif(*parser.getRoot(), parser, *m_info);
    return true;
}

}  // namespace FileInf
