/*
 * Runs ASFParser over the handler's data and copies stream, size and text properties into the
 * FileInfo. A value that is zero or empty is taken as not known and leaves its element absent.
 */
#include "FileTypeASF.h"

#include "fileinf/ASFParser.h"
#include "fileinf/FileInfo.h"
#include "framework/TimeUtils.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeASF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeASF>(view, size, info);
}

bool FileTypeASF::analyze() {
    ASFParser parser(this);
    // Rejection comes before the first setter, so m_info is unchanged when false is returned.
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;

    m_info->setFileType(parser.getFileType());
    if (parser.getEndOffset()) m_info->setEstimatedFileSize(parser.getEndOffset());
    // Stored as a pair or not at all, so a lone side never appears without a resolution.
    if (parser.getWidth() && parser.getHeight()) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    if (parser.getMaxBitRate()) m_info->setBitRate(parser.getMaxBitRate());
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    // Smaller time stamps are treated as missing.
    if (parser.getTimeStamp() >= 1000000)
        m_info->setTimeStamp(Utils::formatLocalTime(parser.getTimeStamp(), true, false));
    if (parser.getBitsPerPixel()) m_info->setBitsPerPixel(parser.getBitsPerPixel());
    if (!parser.getVideoStreams().empty()) m_info->setVideoChannels(uint32_t(parser.getVideoStreams().size()));
    if (parser.getAudioChannels()) m_info->setAudioChannels(parser.getAudioChannels());
    if (parser.getVideoBitRate()) m_info->setVideoBitRate(parser.getVideoBitRate());
    if (parser.getAudioBitRate()) m_info->setAudioBitRate(parser.getAudioBitRate());
    // This must stay after the maximum rate, which it replaces when both parts are known: with a
    // maximum of 300000, video 250000 and audio 64000 give 314000.
    if (parser.getVideoBitRate() && parser.getAudioBitRate())
        m_info->setBitRate(parser.getVideoBitRate() + parser.getAudioBitRate());
    if (parser.getHorizontalPixelsPerMeter()) m_info->setHorizontalPixelsPerMeter(parser.getHorizontalPixelsPerMeter());
    if (parser.getVerticalPixelsPerMeter()) m_info->setVerticalPixelsPerMeter(parser.getVerticalPixelsPerMeter());
    if (!parser.getAuthor().empty()) m_info->setAuthor(parser.getAuthor());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    if (!parser.getDescription().empty()) m_info->setDescription(parser.getDescription());
    if (!parser.getCopyright().empty()) m_info->setCopyright(parser.getCopyright());
    return true;
}

}  // namespace FileInf
