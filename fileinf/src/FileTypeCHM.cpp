/*
 * Sets the estimated size from what readCHMFileSize returns and the type as ftCHM; analyze has no
 * rejecting path of its own.
 */
#include "FileTypeCHM.h"

#include "fileinf/DocumentSizes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeCHM::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeCHM>(view, size, info);
}

bool FileTypeCHM::analyze() {
    m_info->setEstimatedFileSize(readCHMFileSize(*this));
    m_info->setFileType(ftCHM);
    return true;
}

}  // namespace FileInf
