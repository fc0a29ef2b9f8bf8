#pragma once
// What the RealAudio and RealMedia handlers both take from their parsers.
#include "fileinf/FileInfo.h"

namespace FileInf {

// Type, end, audio parameters and texts, each when known.
template <class RealParser>
void setRealFields(const RealParser& parser, FileInfo& info) {
    info.setFileType(parser.getFileType());
    if (parser.getEndOffset()) info.setEstimatedFileSize(parser.getEndOffset());
    if (parser.getChannels()) info.setAudioChannels(parser.getChannels());
    if (parser.getSampleRate()) info.setAudioFrequency(parser.getSampleRate());
    if (!parser.getTitle().empty()) info.setTitle(parser.getTitle());
    if (!parser.getCopyright().empty()) info.setCopyright(parser.getCopyright());
    if (!parser.getAuthor().empty()) info.setAuthor(parser.getAuthor());
}

}  // namespace FileInf
