/*
 * Adds the engine's content type to the recoverable event. The constructor fixes the kind to
 * kindRecoverableContent, so getKind() tells a consumer which subclass it holds before it casts
 * down to read the type.
 */
#pragma once
#include <cstdint>
#include <string>

#include "recovery-app/ScanThreadEventFileRecoverable.h"

namespace KXApp {

class ScanThreadEventFileRecoverableContent : public ScanThreadEventFileRecoverable {
public:
    ScanThreadEventFileRecoverableContent(std::string fileName, uint64_t size, std::string workFilePath,
                                          uint32_t fileType)
        : ScanThreadEventFileRecoverable(kindRecoverableContent, std::move(fileName), size,
                                         std::move(workFilePath)),
          m_fileType(fileType) {}

    // The engine's content type (a FileType id).
    uint32_t getFileType() const { return m_fileType; }

private:
    uint32_t m_fileType;
};

}  // namespace KXApp
