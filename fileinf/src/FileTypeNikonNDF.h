#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// NDF files: a JPEG stream whose SOI and APP1 markers are replaced by "NDF\0".
class FileTypeNikonNDF : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
