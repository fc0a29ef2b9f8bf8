#pragma once
#include <cstdint>
#include <string>

#include "recovery-app/ScanThreadEvent.h"

namespace KXApp {

// A new find whose work file exists (pre-sized, being written).
class ScanThreadEventFileRecoverable : public ScanThreadEvent {
public:
    // `fileName` is the directory entry's name; empty for content finds.
    ScanThreadEventFileRecoverable(int32_t kind, std::string fileName, uint64_t size, std::string workFilePath)
        : ScanThreadEvent(kind), m_fileName(std::move(fileName)), m_size(size),
          m_workFilePath(std::move(workFilePath)) {}

    const std::string& getFileName() const { return m_fileName; }
    uint64_t getSize() const { return m_size; }
    const std::string& getWorkFilePath() const { return m_workFilePath; }

private:
    std::string m_fileName;
    uint64_t m_size;
    std::string m_workFilePath;
};

}  // namespace KXApp
