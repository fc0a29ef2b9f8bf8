#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// MPEG-1 and MPEG-2 program streams (and MOD): version, picture size, frame
// rate, bit rates and stream counts from the first 500 packs.
class FileTypeMPEG : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
