#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// Minolta MRW raws, which carry a big-endian TIFF block inside their header.
class FileTypeMinoltaMRW : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
