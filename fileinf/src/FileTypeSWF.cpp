/*
 * Runs SWFParser over the file and, unless it rejects the format, copies what it found into the
 * shared FileInfo.
 */
#include "FileTypeSWF.h"

#include "fileinf/FileInfo.h"
#include "fileinf/SWFParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeSWF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeSWF>(view, size, info);
}

bool FileTypeSWF::analyze() {
    SWFParser parser(this, getSize());
    // Only prNotThisFormat rejects the file, before m_info is touched; other results go on to fill
    // it.
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setEstimatedFileSize(parser.getEndOffset());
    m_info->setFileType(ftSWF);
    m_info->setWidth(uint32_t(parser.getWidth()));
    m_info->setHeight(uint32_t(parser.getHeight()));
    m_info->setMisc1(parser.isCompressed() ? "Compressed" : "Uncompressed");
    return true;
}

}  // namespace FileInf
