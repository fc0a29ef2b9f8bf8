/*
 * Runs the copy of a device to an image file on a background thread and keeps its result. The
 * caller starts it, polls progress and end, may ask for a stop, and calls finish(), which waits
 * for the thread and renames a failed image.
 */
#include "recovery-ui/DeviceImageJob.h"

#include "discrec/BackupThread.h"
#include "framework/PartialFile.h"

namespace KXUI {

DeviceImageJob::DeviceImageJob(const KX::Source& source, std::string targetPath)
    : m_thread(std::make_unique<BackupThread>(source, targetPath)),
      m_targetPath(std::move(targetPath)),
      m_imagePath(m_targetPath) {}

DeviceImageJob::~DeviceImageJob() = default;

bool DeviceImageJob::start() {
    m_started = m_thread->start();
    return m_started;
}

int32_t DeviceImageJob::getProgress() {
    return m_thread->getProgress();
}

bool DeviceImageJob::hasEnded() {
    // A thread that did not start counts as ended, so polling stops.
    return !m_started || m_thread->hasEnded();
}

void DeviceImageJob::cancel() {
    m_thread->requestStop();
}

ResultCode DeviceImageJob::finish() {
    if (m_finished) return m_result;
    if (m_started) m_thread->wait();
    m_result = m_started ? m_thread->getResult() : resInternalError;
    m_finished = true;
    if (m_result != resOK) m_imagePath = Files::renameToPartial(m_targetPath);
    return m_result;
}

}  // namespace KXUI
