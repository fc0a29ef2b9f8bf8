#pragma once
// The analysis the ZIP, ARJ and RAR handlers share: run the format's parser
// over the handler's data and copy its measurements.
#include "fileinf/FileInfo.h"
#include "fileinf/Parser.h"

namespace FileInf {

// fileType ftCount takes the parser's own type.
template <class ArchiveParser>
bool analyzeArchive(Utils::DataView* data, FileInfo& info, uint32_t fileType, bool alwaysDirectoryCount) {
    ArchiveParser parser(data);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    parser.getStatistics().fillInfo(info, alwaysDirectoryCount);
    info.setEstimatedFileSize(parser.getEndOffset());
    info.setFileType(fileType == ftCount ? parser.getFileType() : fileType);
    return true;
}

}  // namespace FileInf
