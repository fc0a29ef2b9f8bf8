#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// Paint Shop Pro images: size, depth, texts and dates from the block walk.
class FileTypePSP : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
