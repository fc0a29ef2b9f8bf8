/*
 * Runs RMParser over the data, has setRealFields copy the fields shared with FileTypeRA, and then
 * adds duration, bit rate, picture size and depth itself. As these come second, they would replace
 * a value the shared step had set.
 */
#include "FileTypeRM.h"

#include "RealInfo.h"
#include "fileinf/FileInfo.h"
#include "fileinf/RMParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeRM::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeRM>(view, size, info);
}

bool FileTypeRM::analyze() {
    RMParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    setRealFields(parser, *m_info);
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
