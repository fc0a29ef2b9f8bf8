/*
 * Hands the whole analysis to the analyzeArchive template, with ZIPParser as its parser, and
 * returns the result unchanged.
 */
#include "FileTypeZIP.h"

#include "ArchiveHandler.h"
#include "fileinf/ZIPParser.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeZIP::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeZIP>(view, size, info);
}

bool FileTypeZIP::analyze() { return analyzeArchive<ZIPParser>(this, *m_info, ftCount, false); }

}  // namespace FileInf
