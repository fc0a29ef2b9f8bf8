#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// MPEG transport streams, by their packet sync bytes alone. Its record matches
// any data, so it sees everything the earlier records refused.
class FileTypeMTS : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
