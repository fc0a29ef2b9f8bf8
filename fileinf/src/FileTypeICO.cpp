/*
 * Hands the data to ICOParser, with no upper limit on the range, and stores the type and end
 * offset it reports. Dimensions are stored only when both are nonzero, so a partial result leaves
 * them unset.
 */
#include "FileTypeICO.h"

#include "fileinf/FileInfo.h"
#include "fileinf/ICOParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeICO::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeICO>(view, size, info);
}

bool FileTypeICO::analyze() {
    ICOParser parser(this, 0, ~uint64_t(0));
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    if (parser.getWidth() != 0 && parser.getHeight() != 0) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    m_info->setFileType(parser.getFileType());
    m_info->setEstimatedFileSize(parser.getEndOffset());
    return true;
}

}  // namespace FileInf
