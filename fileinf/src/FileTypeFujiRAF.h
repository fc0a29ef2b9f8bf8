#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// RAF camera raws: a header pointing to an embedded JPEG and a tag directory.
class FileTypeFujiRAF : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
