/*
 * Recognises IFF files by running AIFFParser over the handler's own data and copies what it found
 * into the FileInfo.
 */
#include "FileTypeAIFF.h"

#include "fileinf/AIFFParser.h"
#include "fileinf/FileInfo.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeAIFF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeAIFF>(view, size, info);
}

bool FileTypeAIFF::analyze() {
    AIFFParser parser(this);
    // Other results, such as prNoEndMark, are accepted. Nothing is written before this test, so a
    // rejected file leaves m_info unchanged.
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    if (parser.getBitRate()) m_info->setAudioBitRate(parser.getBitRate());
    // Zero, empty or very short values are skipped, so their elements stay absent instead of
    // showing as 0.
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    if (parser.getChannels()) m_info->setAudioChannels(parser.getChannels());
    if (parser.getSampleRate()) m_info->setAudioFrequency(parser.getSampleRate());
    if (!parser.getAuthor().empty()) m_info->setAuthor(parser.getAuthor());
    if (!parser.getCopyright().empty()) m_info->setCopyright(parser.getCopyright());
    m_info->setFileType(parser.getFileType());
    m_info->setEstimatedFileSize(parser.getEndOffset());
    return true;
}

}  // namespace FileInf
