#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// RIFF files (AVI, WAV, animated cursors, ...): variant, end, media figures,
// duration, and the artist and title of an INFO list.
class FileTypeRIFF : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
