#include "FileTypeMPEG.h"

#include "fileinf/FileInfo.h"
#include "fileinf/MPEGPSParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeMPEG::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeMPEG>(view, size, info);
}

bool FileTypeMPEG::analyze() {
    // Metadata and type only: the walk stops after 500 packs, so the end of
    // the stream is not known here; the duration comes from the last packs
    // of the data.
    MPEGPSParser parser(this);
    if (parser.parse(Parser::pfMetadata | Parser::pfFileType) == Parser::prNotThisFormat) return false;

    m_info->setFileType(parser.getFileType());
    if (parser.getWidth() && parser.getHeight()) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    if (parser.getBitRate()) m_info->setBitRate(parser.getBitRate());
    if (parser.getVideoChannels()) m_info->setVideoChannels(parser.getVideoChannels());
    if (parser.getAudioChannels()) m_info->setAudioChannels(parser.getAudioChannels());
    if (parser.getVideoBitRate()) m_info->setVideoBitRate(uint32_t(parser.getVideoBitRate()));
    if (parser.getAudioBitRate()) m_info->setAudioBitRate(parser.getAudioBitRate());
    if (parser.getVideoFramesPerSecond() > 0) m_info->setVideoFramesPerSecond(parser.getVideoFramesPerSecond());
    if (parser.getAudioFrequency() > 1) m_info->setAudioFrequency(parser.getAudioFrequency());
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    if (parser.getVideoBitRate() && parser.getAudioBitRate())
        m_info->setBitRate(uint32_t(parser.getVideoBitRate()) + parser.getAudioBitRate());
    return true;
}

}  // namespace FileInf
