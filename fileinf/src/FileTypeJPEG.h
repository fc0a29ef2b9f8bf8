#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// Plain JPEG files: ExifJPEG, JFIFJPEG, GenericJPEG or MPO, with the end of
// the stream, its dimensions and the EXIF metadata.
class FileTypeJPEG : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
