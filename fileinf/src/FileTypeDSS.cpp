/*
 * Lets DSSParser read the data through this handler and copies its results into m_info. Only
 * prNotThisFormat rejects the file; any other parse result is kept.
 */
#include "FileTypeDSS.h"

#include "fileinf/DSSParser.h"
#include "fileinf/FileInfo.h"
#include "framework/TimeUtils.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeDSS::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeDSS>(view, size, info);
}

bool FileTypeDSS::analyze() {
    DSSParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    if (parser.getBitRate()) m_info->setAudioBitRate(parser.getBitRate());
    // Durations up to 0.1 and time stamps below 1000000 count as not known and stay unset.
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    if (parser.getTimeStamp() >= 1000000)
        m_info->setTimeStamp(Utils::formatLocalTime(parser.getTimeStamp(), true, false));
    m_info->setFileType(parser.getFileType());
    m_info->setEstimatedFileSize(parser.getEndOffset());
    return true;
}

}  // namespace FileInf
