/*
 * Runs FLVParser on the handler's data and passes on the values it found. Zero or empty results
 * are held back so that m_info shows them as absent rather than as real figures, while encryption,
 * type and end offset are stored whenever the file is accepted.
 */
#include "FileTypeFLV.h"

#include "fileinf/FLVParser.h"
#include "fileinf/FileInfo.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeFLV::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeFLV>(view, size, info);
}

bool FileTypeFLV::analyze() {
    FLVParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    // The dimensions are stored as a pair or not at all.
    if (parser.getWidth() && parser.getHeight()) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    m_info->setEncrypted(parser.isEncrypted());
    if (parser.getSampleRate()) m_info->setAudioFrequency(parser.getSampleRate());
    if (parser.getChannels()) m_info->setAudioChannels(parser.getChannels());
    if (parser.getAudioBitRate()) m_info->setAudioBitRate(parser.getAudioBitRate());
    if (parser.getVideoBitRate()) m_info->setVideoBitRate(parser.getVideoBitRate());
    // A duration of 0.1 or less is treated as unknown.
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    if (parser.getFrameRate() != 0) m_info->setVideoFramesPerSecond(parser.getFrameRate());
    if (!parser.getCreationDate().empty()) m_info->setTimeStamp(parser.getCreationDate());
    m_info->setFileType(parser.getFileType());
    m_info->setEstimatedFileSize(parser.getEndOffset());
    return true;
}

}  // namespace FileInf
