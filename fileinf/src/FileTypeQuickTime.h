#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// QuickTime movies and the ISO media family (MP4, 3GP, 3G2, M4A, M4V, ...):
// type from the brands and track kinds, creation time, duration, picture
// size and sound parameters.
class FileTypeQuickTime : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
