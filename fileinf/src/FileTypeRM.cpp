#include "FileTypeRM.h"

#include "fileinf/FileInfo.h"
#include "fileinf/RMParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeRM::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeRM>(view, size, info);
}

bool FileTypeRM::analyze() {
    RMParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(parser.getFileType());
    if (parser.getEndOffset()) m_info->setEstimatedFileSize(parser.getEndOffset());
    if (parser.getChannels()) m_info->setAudioChannels(parser.getChannels());
    if (parser.getSampleRate()) m_info->setAudioFrequency(parser.getSampleRate());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    if (!parser.getCopyright().empty()) m_info->setCopyright(parser.getCopyright());
    if (!parser.getAuthor().empty()) m_info->setAuthor(parser.getAuthor());
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    if (parser.getBitRate()) m_info->setBitRate(parser.getBitRate());
    if (parser.getWidth() && parser.getHeight()) {
        m_info->setWidth(parser.getWidth());
        m_info->setHeight(parser.getHeight());
    }
    if (parser.getBitsPerPixel()) m_info->setBitsPerPixel(parser.getBitsPerPixel());
    return true;
}

}  // namespace FileInf
