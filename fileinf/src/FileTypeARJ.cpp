/*
 * Recognises ARJ archives by handing everything to the shared analyzeArchive template, with
 * ARJParser as the parser and ftARJ as the type.
 */
#include "FileTypeARJ.h"

#include "ArchiveHandler.h"
#include "fileinf/ARJParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeARJ::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeARJ>(view, size, info);
}

bool FileTypeARJ::analyze() { return analyzeArchive<ARJParser>(this, *m_info, ftARJ, false); }

}  // namespace FileInf
