/*
 * Lets OLEStreamParser work through the compound file and passes on its end offset, as the
 * estimated size, and the file type it decided on; only prNotThisFormat refuses the file.
 */
#include "FileTypeOLEStream.h"

#include "fileinf/FileInfo.h"
#include "fileinf/OLEStreamParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeOLEStream::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeOLEStream>(view, size, info);
}

bool FileTypeOLEStream::analyze() {
    OLEStreamParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setEstimatedFileSize(parser.getEndOffset());
    m_info->setFileType(parser.getFileType());
    return true;
}

}  // namespace FileInf
