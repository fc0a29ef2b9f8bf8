/*
 * Runs QTParser over the whole data and copies type, creation time, duration, picture size and
 * sound figures into the FileInfo record. Fields the parser has no value for are left alone.
 */
#include "FileTypeQuickTime.h"

#include "fileinf/FileInfo.h"
#include "fileinf/QTParser.h"
#include "framework/TimeUtils.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeQuickTime::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeQuickTime>(view, size, info);
}

bool FileTypeQuickTime::analyze() {
    QTParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;

    m_info->setFileType(parser.getFileType());
    // The whole-number division gives 0 for times below 1000000, so 999999 still counts as no
    // date.
    if (parser.getCreationTime() / 1000000)
        m_info->setTimeStamp(Utils::formatLocalTime(parser.getCreationTime(), true, false));
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    // One missing side drops both, so no half size is reported.
    if (parser.getWidth() && parser.getHeight()) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    if (parser.getAudioChannels()) m_info->setAudioChannels(parser.getAudioChannels());
    if (parser.getAudioSampleRate()) m_info->setAudioFrequency(parser.getAudioSampleRate());
    return true;
}

}  // namespace FileInf
