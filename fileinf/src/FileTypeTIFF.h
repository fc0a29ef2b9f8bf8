#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// TIFF files and the TIFF-structured camera raws, told apart and sized by
// the TIFF analyzer, with their EXIF metadata.
class FileTypeTIFF : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
