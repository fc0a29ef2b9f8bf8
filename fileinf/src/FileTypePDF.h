#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// PDF, and PostScript-based Illustrator and EPS files; a PDF's author and title.
class FileTypePDF : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
