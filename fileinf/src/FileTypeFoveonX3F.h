#pragma once
#include <cstdint>
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// Foveon X3F raws: a section directory at the end, Exif JPEG previews and a
// property list of UTF-16 names and values.
class FileTypeFoveonX3F : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;

private:
    // Applies the camera properties of the list at offset.
    void readProperties(uint64_t list);
};

}  // namespace FileInf
