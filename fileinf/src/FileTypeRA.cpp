#include "FileTypeRA.h"

#include "fileinf/FileInfo.h"
#include "fileinf/RAParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeRA::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeRA>(view, size, info);
}

bool FileTypeRA::analyze() {
    RAParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(parser.getFileType());
    if (parser.getEndOffset()) m_info->setEstimatedFileSize(parser.getEndOffset());
    if (parser.getChannels()) m_info->setAudioChannels(parser.getChannels());
    if (parser.getSampleRate()) m_info->setAudioFrequency(parser.getSampleRate());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    if (!parser.getCopyright().empty()) m_info->setCopyright(parser.getCopyright());
    if (!parser.getAuthor().empty()) m_info->setAuthor(parser.getAuthor());
    return true;
}

}  // namespace FileInf
