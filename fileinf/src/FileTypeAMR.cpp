/*
 * Runs AMRParser over the handler's data and, unless it reports another format, records bit rate,
 * duration, type and end.
 */
#include "FileTypeAMR.h"

#include "fileinf/AMRParser.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeAMR::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeAMR>(view, size, info);
}

bool FileTypeAMR::analyze() {
    AMRParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    if (parser.getBitRate()) m_info->setAudioBitRate(parser.getBitRate());
    // A duration up to 0.1 is taken as not known, so the element stays absent.
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    m_info->setFileType(ftAMR);
    m_info->setEstimatedFileSize(parser.getEndOffset());
    return true;
}

}  // namespace FileInf
