/*
 * Lets MXFParser walk the data and passes on the file type it settled on, plus the end offset as
 * the estimated size when that is not zero; only prNotThisFormat refuses the file.
 */
#include "FileTypeMXF.h"

#include "fileinf/FileInfo.h"
#include "fileinf/MXFParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeMXF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeMXF>(view, size, info);
}

bool FileTypeMXF::analyze() {
    MXFParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(parser.getFileType());
    if (parser.getEndOffset()) m_info->setEstimatedFileSize(parser.getEndOffset());
    return true;
}

}  // namespace FileInf
