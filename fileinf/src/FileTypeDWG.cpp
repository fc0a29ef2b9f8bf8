/*
 * Runs DWGParser over the handler's data and stores the end offset, type and version. The file is
 * refused only when the parser answers prNotThisFormat, before anything is stored.
 */
#include "FileTypeDWG.h"

#include "fileinf/DWGParser.h"
#include "fileinf/FileInfo.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeDWG::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeDWG>(view, size, info);
}

bool FileTypeDWG::analyze() {
    DWGParser parser(this, getSize());
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setEstimatedFileSize(parser.getEndOffset());
    m_info->setFileType(ftDWG);
    m_info->setMisc1(parser.getVersion());
    return true;
}

}  // namespace FileInf
