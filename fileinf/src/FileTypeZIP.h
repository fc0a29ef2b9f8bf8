#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// ZIP archives and the office documents and Java archives built on them.
class FileTypeZIP : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
