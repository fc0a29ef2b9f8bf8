/*
 * Instantiates the analyzeArchive template with RARParser and ftRAR; its result decides whether
 * the file is accepted.
 */
#include "FileTypeRAR.h"

#include "ArchiveHandler.h"
#include "fileinf/RARParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeRAR::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeRAR>(view, size, info);
}

bool FileTypeRAR::analyze() { return analyzeArchive<RARParser>(this, *m_info, ftRAR, true); }

}  // namespace FileInf
