/*
 * Runs OGGParser over the data and copies its stream figures and texts into the FileInfo record.
 * The type and the estimated size are set on every accepted file, the other fields only when the
 * parser has a value for them.
 */
#include "FileTypeOGG.h"

#include "fileinf/FileInfo.h"
#include "fileinf/OGGParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeOGG::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeOGG>(view, size, info);
}

bool FileTypeOGG::analyze() {
    OGGParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(parser.getFileType());
    m_info->setEstimatedFileSize(parser.getEndOffset());
    if (parser.getChannels()) m_info->setAudioChannels(parser.getChannels());
    if (parser.getSampleRate()) m_info->setAudioFrequency(parser.getSampleRate());
    // A duration of 0.1 or less is treated as unknown and leaves the field alone.
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    if (!parser.getArtist().empty()) m_info->setArtist(parser.getArtist());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    return true;
}

}  // namespace FileInf
