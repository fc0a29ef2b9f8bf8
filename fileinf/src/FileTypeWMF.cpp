#include "FileTypeWMF.h"

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/WMFParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeWMF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeWMF>(view, size, info);
}

bool FileTypeWMF::analyze() {
    WMFParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setByteOrder(boLSB);
    m_info->setEstimatedFileSize(parser.getEndOffset());
    // Both always, 0 included: a metafile has a picture size even when its
    // header gives none.
    m_info->setWidth(uint32_t(parser.getWidth()));
    m_info->setHeight(uint32_t(parser.getHeight()));
    m_info->setFileType(parser.getFileType());
    return true;
}

}  // namespace FileInf
