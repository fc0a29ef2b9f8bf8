#include "recovery-app/ScanThreadEventFileRecoveryCompleted.h"

namespace KXApp {

ScanThreadEventFileRecoveryCompleted::ScanThreadEventFileRecoveryCompleted(std::unique_ptr<Files::File> file,
                                                                           std::unique_ptr<FileInfo> fileInfo,
                                                                           std::string workFilePath)
    : ScanThreadEvent(kindCompleted), m_file(std::move(file)), m_fileInfo(std::move(fileInfo)),
      m_workFilePath(std::move(workFilePath)) {}

ScanThreadEventFileRecoveryCompleted::~ScanThreadEventFileRecoveryCompleted() {
    // Nobody took the work file: it would be left on disk with no owner.
    if (m_file) {
        m_file->close();
        m_file->remove();
    }
}

}  // namespace KXApp
