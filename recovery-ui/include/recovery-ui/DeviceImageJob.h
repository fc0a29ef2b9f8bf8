#pragma once
// The work of the device image dialog, without a window: a copy of a whole
// source into a raw image file on a worker thread, its progress, a cancel, and
// the end. An image that did not end complete is renamed to a partial name
// ("Backup.partial.IMG", "Backup.partial~2.IMG" when taken), so it never looks
// complete; the partial file itself is kept. UI thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/ResultCode.h"

class BackupThread;
namespace KX {
class Source;
}

namespace KXUI {

class DeviceImageJob {
public:
    DeviceImageJob(const KX::Source& source, std::string targetPath);
    ~DeviceImageJob();
    DeviceImageJob(const DeviceImageJob&) = delete;
    DeviceImageJob& operator=(const DeviceImageJob&) = delete;

    bool start();
    // Percent copied, 0 to 100.
    int32_t getProgress();
    bool hasEnded();
    // Asks the copy to stop after its current step.
    void cancel();
    // Waits for the end, then the result; a failure renames the file (once).
    ResultCode finish();
    // The image's path: the target, or the partial name after a failure.
    const std::string& getImagePath() const { return m_imagePath; }

private:
    std::unique_ptr<BackupThread> m_thread;
    std::string m_targetPath;
    std::string m_imagePath;
    bool m_started = false;
    bool m_finished = false;
    ResultCode m_result = resBusy;
};

}  // namespace KXUI
