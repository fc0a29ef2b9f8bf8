/*
 * Runs PSPParser over the blocks of the data and copies size, depth, texts and one date into the
 * FileInfo record. Zero numbers and empty texts are skipped, so they do not overwrite a field.
 */
#include "FileTypePSP.h"

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/PSPParser.h"
#include "framework/TimeUtils.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypePSP::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypePSP>(view, size, info);
}

bool FileTypePSP::analyze() {
    // The parser gets the data's length as whole blocks; widening before the multiplication keeps
    // the product from being cut to 32 bits.
    PSPParser parser(this, uint64_t(getBlockCount()) * getBlockSize());
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setEstimatedFileSize(parser.getEndOffset());
    m_info->setByteOrder(boLSB);
    if (parser.getWidth() != 0) m_info->setWidth(parser.getWidth());
    if (parser.getHeight() != 0) m_info->setHeight(parser.getHeight());
    if (parser.getBitDepth() != 0) m_info->setBitsPerPixel(parser.getBitDepth());
    if (!parser.getArtist().empty()) m_info->setArtist(parser.getArtist());
    if (!parser.getDescription().empty()) m_info->setDescription(parser.getDescription());
    if (!parser.getCopyright().empty()) m_info->setCopyright(parser.getCopyright());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    constexpr uint64_t oneSecond = 1000000;
    // The creation time wins if it is at least one second; with a creation time of 0 the
    // modification time is taken.
    const uint64_t time = parser.getCreationTime() >= oneSecond ? parser.getCreationTime()
                                                                 : parser.getModificationTime();
    // Tested again, because the modification time may be missing too.
    if (time >= oneSecond)
        m_info->setTimeStamp(Utils::formatTime(Utils::toUTCFields(int64_t(time)), true, false));
    m_info->setFileType(ftPSP);
    return true;
}

}  // namespace FileInf
