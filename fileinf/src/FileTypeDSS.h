#pragma once
#include <memory>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

// DSS and DS2 dictation files: type, end, bit rate, duration and recording time.
class FileTypeDSS : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info);
    bool analyze() override;
};

}  // namespace FileInf
