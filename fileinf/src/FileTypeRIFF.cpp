/*
 * Runs RIFFParser over the data and copies its findings into the FileInfo record. Type and
 * estimated size are set for every accepted file; the media figures and texts depend on the
 * variant, so each is set only if the parser has it.
 */
#include "FileTypeRIFF.h"

#include "fileinf/FileInfo.h"
#include "fileinf/RIFFParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeRIFF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeRIFF>(view, size, info);
}

bool FileTypeRIFF::analyze() {
    RIFFParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(parser.getFileType());
    m_info->setEstimatedFileSize(parser.getEndOffset());
    // A file without a picture, such as a WAV, has no size to set, and a single nonzero side is
    // not used either.
    if (parser.getWidth() != 0 && parser.getHeight() != 0) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    if (parser.getBitRate() != 0) m_info->setBitRate(parser.getBitRate());
    if (parser.getAudioChannels() != 0) m_info->setAudioChannels(parser.getAudioChannels());
    if (parser.getAudioBitRate() != 0) m_info->setAudioBitRate(parser.getAudioBitRate());
    if (parser.getVideoFramesPerSecond() > 0) m_info->setVideoFramesPerSecond(parser.getVideoFramesPerSecond());
    // Frequencies of 0 and 1 both count as unknown.
    if (parser.getAudioFrequency() > 1) m_info->setAudioFrequency(parser.getAudioFrequency());
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    if (!parser.getArtist().empty()) m_info->setArtist(parser.getArtist());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    return true;
}

}  // namespace FileInf
