#pragma once
#include <string>

#include "recovery-app/ScanThreadEvent.h"

namespace KXApp {

// The engine gave the find up; its work file is already deleted.
class ScanThreadEventFileRecoveryCanceled : public ScanThreadEvent {
public:
    explicit ScanThreadEventFileRecoveryCanceled(std::string workFilePath)
        : ScanThreadEvent(kindCanceled), m_workFilePath(std::move(workFilePath)) {}

    const std::string& getWorkFilePath() const { return m_workFilePath; }

private:
    std::string m_workFilePath;
};

}  // namespace KXApp
