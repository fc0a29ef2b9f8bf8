#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// Flash video files: size, audio format and the onMetaData values.
class FileTypeFLV : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
