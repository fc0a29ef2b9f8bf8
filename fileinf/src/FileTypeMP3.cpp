/*
 * Runs the MPEG audio parser over the data and copies its results into the FileInfo record. The
 * parse has to come first, since the getters only report what it gathered. Apart from the file
 * type, each value is handed over only when it is present, so a missing one leaves its field in
 * the record as it was. Only prNotThisFormat makes analyze() return false; with another result,
 * whatever was read is still used.
 */
#include "FileTypeMP3.h"

#include "fileinf/FileInfo.h"
#include "fileinf/MP3Parser.h"
#include "framework/TimeUtils.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeMP3::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeMP3>(view, size, info);
}

bool FileTypeMP3::analyze() {
    MP3Parser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    m_info->setFileType(parser.getFileType());
    if (parser.getEndOffset() != 0) m_info->setEstimatedFileSize(parser.getEndOffset());
    if (parser.getDuration() > 0.1f) m_info->setDuration(parser.getDuration());
    // Values below 1000000, zero included, count as no date and set nothing.
    if (parser.getTimeStamp() >= 1000000)
        m_info->setTimeStamp(Utils::formatLocalTime(parser.getTimeStamp(), true, false));
    if (parser.getChannels()) m_info->setAudioChannels(parser.getChannels());
    if (parser.getBitRate()) m_info->setAudioBitRate(parser.getBitRate());
    if (parser.getSampleRate()) m_info->setAudioFrequency(parser.getSampleRate());
    if (!parser.getTitle().empty()) m_info->setTitle(parser.getTitle());
    if (!parser.getArtist().empty()) m_info->setArtist(parser.getArtist());
    if (!parser.getAlbum().empty()) m_info->setAlbum(parser.getAlbum());
    if (!parser.getGenre().empty()) m_info->setGenre(parser.getGenre());
    if (!parser.getCopyright().empty()) m_info->setCopyright(parser.getCopyright());
    if (!parser.getOriginalFileName().empty()) m_info->setOriginalFileName(parser.getOriginalFileName());
    if (parser.getTrackNumber() > 0) m_info->setTrackNumber(parser.getTrackNumber());
    return true;
}

}  // namespace FileInf
