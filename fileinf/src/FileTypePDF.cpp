/*
 * Lets PDFParser walk the data and copies the type, the end offset as estimated size, and the
 * author and title if they are not empty. Only prNotThisFormat makes analyze() return false.
 */
#include "FileTypePDF.h"

#include "fileinf/FileInfo.h"
#include "fileinf/PDFParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypePDF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypePDF>(view, size, info);
}

bool FileTypePDF::analyze() {
    PDFParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(parser.getFileType());
    m_info->setEstimatedFileSize(parser.getEndOffset());
    if (!parser.getAuthor().empty()) m_info->setAuthor(parser.getAuthor());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    return true;
}

}  // namespace FileInf
