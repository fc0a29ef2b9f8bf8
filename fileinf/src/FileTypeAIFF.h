#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// IFF files (AIFF, AIFC, 8SVX, 16SV, ILBM, ANIM and other forms): type, end,
// sound parameters, author and copyright.
class FileTypeAIFF : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
