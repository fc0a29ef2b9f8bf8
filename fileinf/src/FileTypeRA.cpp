/*
 * Runs RAParser and leaves the copying of its results to setRealFields, which FileTypeRM uses as
 * well, so a change there affects both handlers.
 */
#include "FileTypeRA.h"

#include "RealInfo.h"
#include "fileinf/FileInfo.h"
#include "fileinf/RAParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeRA::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeRA>(view, size, info);
}

bool FileTypeRA::analyze() {
    RAParser parser(this);
    if (parser.parse(Parser::pfAll) == Parser::prNotThisFormat) return false;
    setRealFields(parser, *m_info);
    return true;
}

}  // namespace FileInf
