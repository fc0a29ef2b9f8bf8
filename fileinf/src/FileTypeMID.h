#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// Standard MIDI files: the end after the declared tracks and their number
// (as AudioChannels).
class FileTypeMID : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
