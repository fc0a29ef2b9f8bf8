#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// RealMedia files (RMV with a video stream, RMA without): size, streams,
// rates, duration, texts.
class FileTypeRM : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
