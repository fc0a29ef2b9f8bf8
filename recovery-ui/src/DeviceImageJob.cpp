#include "recovery-ui/DeviceImageJob.h"

#include <filesystem>
#include <system_error>

#include "discrec/BackupThread.h"

namespace KXUI {

namespace fs = std::filesystem;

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
    std::error_code error;
    if (m_result != resOK && fs::is_regular_file(m_targetPath, error)) {
        const std::string partial = partialImagePath(m_targetPath);
        // link + unlink never replaces a file that appeared meanwhile.
        fs::create_hard_link(m_targetPath, partial, error);
        if (!error) {
            fs::remove(m_targetPath, error);
            m_imagePath = partial;
        }
    }
    return m_result;
}

std::string partialImagePath(const std::string& path) {
    const fs::path original(path);
    const std::string stem = original.stem().string();
    const std::string extension = original.extension().string();
    std::error_code error;
    for (int number = 1;; ++number) {
        const std::string name =
            stem + ".partial" + (number > 1 ? "~" + std::to_string(number) : std::string()) + extension;
        const fs::path candidate = original.parent_path() / name;
        if (!fs::exists(fs::symlink_status(candidate, error))) return candidate.string();
    }
}

}  // namespace KXUI
