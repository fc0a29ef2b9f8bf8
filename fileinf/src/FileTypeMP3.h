#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// MPEG audio files: the type, the end (with trailing tags), channels, bit and
// sample rate, the duration of the frames, and the texts and date of the
// last ID3 tag.
class FileTypeMP3 : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
