/*
 * Measures the RTF text for its estimated size and sets the type; there is no refusing return
 * here, so recognition rests on the registry's signature.
 */
#include "FileTypeRTF.h"

#include "fileinf/DocumentSizes.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"

namespace FileInf {

std::unique_ptr<FileTypeHandler> FileTypeRTF::create(Utils::DataView* view, uint64_t size, FileInfo* info) {
    return std::make_unique<FileTypeRTF>(view, size, info);
}

bool FileTypeRTF::analyze() {
    m_info->setEstimatedFileSize(measureRTF(*this));
    m_info->setFileType(ftRTF);
    return true;
}

}  // namespace FileInf
