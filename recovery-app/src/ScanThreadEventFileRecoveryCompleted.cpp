/*
 * Carries a finished find's work file and its identification to whoever takes them, and deletes
 * the file if the event is destroyed while still holding it.
 */
#include "recovery-app/ScanThreadEventFileRecoveryCompleted.h"

#include "fileinf/Identify.h"

namespace KXApp {

ScanThreadEventFileRecoveryCompleted::ScanThreadEventFileRecoveryCompleted(std::unique_ptr<Files::File> file,
                                                                           std::unique_ptr<FileInfo> fileInfo,
                                                                           std::string workFilePath)
    : ScanThreadEvent(kindCompleted), m_file(std::move(file)), m_fileInfo(std::move(fileInfo)),
      m_workFilePath(std::move(workFilePath)) {}

void ScanThreadEventFileRecoveryCompleted::identify() {
    // Info that is already there is kept, and an event without a file stays without info.
    if (m_file && !m_fileInfo) m_fileInfo = FileInf::identifyStream(*m_file);
}

ScanThreadEventFileRecoveryCompleted::~ScanThreadEventFileRecoveryCompleted() {
    // Nobody took the work file: it would be left on disk with no owner.
    if (m_file) {
        m_file->close();
        m_file->remove();
    }
}

}  // namespace KXApp
