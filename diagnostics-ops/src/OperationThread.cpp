#include "diagnosticsops/OperationThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "diagnosticsops/DeviceReread.h"
#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/QZMDevice.h"
#include "diagnosticsops/VolumeDismounter.h"
#include "framework/ErrorMap.h"
#include "framework/LogEntry.h"

OperationThread::OperationThread(OperationManager& manager, QZMDeviceFinder& finder,
                                 std::shared_ptr<VolumeDismounter> dismounter)
    : m_manager(manager),
      m_finder(finder),
      m_dismounter(dismounter ? std::move(dismounter) : std::make_shared<VolumeDismounter>()) {}

OperationThread::~OperationThread() {
    // run() is ours: never let the members go while it runs.
    requestCancel();
    wait();
}

bool OperationThread::start() {
    m_runList.clear();
    for (int32_t i = 0; i < m_manager.getOperationCount(); ++i) {
        Operation* operation = m_manager.getOperation(i);
        if (operation->getStatus().state != osPending) continue;
        QZMDevice* device = m_finder.findPhysicalDevice(operation->getDeviceIdentifier());
        if (!device) device = m_finder.findLogicalDevice(operation->getDeviceIdentifier());
        // Another card under the same identifier is not the one the user chose:
        // nothing runs on it. Later writes on that card's identifier are for
        // the card in the reader now only when queued for it.
        if (device && !operation->isRecordedDevice(*device)) {
            // The same card with its volume resized is told as such.
            operation->markNotRun(operation->isResizedVolume(*device) ? Operation::kCauseAnotherVolume
                                                                       : Operation::kCauseAnotherCard,
                                  resNotFound);
            continue;
        }
        if (!device) {
            OperationStatus status = operation->getStatus();
            status.state = osFailed;
            status.result = resNotFound;
            operation->setStatus(status);
        }
        m_runList.push_back({operation, device});
    }
    // Writing after a failure on the same card is not done; this covers the
    // missing cards too.
    for (size_t i = 0; i < m_runList.size(); ++i) {
        if (!m_runList[i].device) skipWritesAfter(i);
    }
    std::vector<RunEntry> runnable;
    for (const RunEntry& entry : m_runList) {
        if (entry.device && entry.operation->getStatus().state == osPending) runnable.push_back(entry);
    }
    m_runList = std::move(runnable);
    if (m_runList.empty()) return false;
    return Threads::Thread::start();
}

bool OperationThread::sameCard(const std::string& identifier, QZMDevice* a, QZMDevice* b) {
    if (b == nullptr) return false;
    if (b->getIdentifier() == identifier) return true;
    const auto holds = [](QZMDevice* disk, const std::string& volume) {
        if (disk == nullptr || disk->getDeviceClass() != Devices::dcPhysical) return false;
        for (uint32_t i = 0; i < disk->getLogicalDeviceCount(); ++i) {
            const QZMDevice* logical = disk->getLogicalDevice(i);
            if (logical && logical->getIdentifier() == volume) return true;
        }
        return false;
    };
    if (holds(b, identifier)) return true;
    if (a != nullptr && holds(a, b->getIdentifier())) return true;
    // Two volumes of one disk.
    for (const RunEntry& entry : m_runList) {
        if (entry.device && holds(entry.device, b->getIdentifier()) &&
            (holds(entry.device, identifier) || entry.device->getIdentifier() == identifier))
            return true;
    }
    return false;
}

void OperationThread::skipWritesAfter(size_t index) {
    const RunEntry& failed = m_runList[index];
    const OperationStatus status = failed.operation->getStatus();
    const std::string& identifier = failed.operation->getDeviceIdentifier();
    for (size_t i = index + 1; i < m_runList.size(); ++i) {
        const RunEntry& later = m_runList[i];
        if (later.operation->getStatus().state != osPending || !Operation::isWriteKind(later.operation->getKind()))
            continue;
        const bool same = later.operation->getDeviceIdentifier() == identifier ||
                          sameCard(identifier, failed.device, later.device);
        if (!same) continue;
        later.operation->markNotRun(failed.operation->getKind(), status.result);
        // Its device references were counted for the run.
        if (later.device && m_devicesRegistered) releaseDevices(later);
    }
}

bool OperationThread::writtenBefore(size_t index) {
    const RunEntry& entry = m_runList[index];
    for (size_t i = 0; i < index; ++i) {
        const RunEntry& earlier = m_runList[i];
        if (!Operation::isWriteKind(earlier.operation->getKind()) || earlier.operation->getStartTime() == 0) continue;
        if (sameCard(earlier.operation->getDeviceIdentifier(), earlier.device, entry.device)) return true;
    }
    return false;
}

OperationThreadNotification OperationThread::getNotification() {
    std::lock_guard lock(m_handshakeLock);
    return {m_code, m_id};
}

void OperationThread::acknowledge(bool cancel) {
    std::lock_guard lock(m_handshakeLock);
    m_code = 0;
    m_id.clear();
    if (cancel) m_cancel = true;
    m_answered = true;
}

int32_t OperationThread::run() {
    for (const RunEntry& entry : m_runList) registerDevices(entry);
    m_devicesRegistered = true;
    for (size_t i = 0; i < m_runList.size(); ++i) {
        const RunEntry& entry = m_runList[i];
        if (entry.operation->getStatus().state != osPending) continue;
        if (m_cancel) {
            entry.operation->markNotRun(Operation::kCauseCancelled, resCancelled);
            releaseDevices(entry);
            continue;
        }
        OperationStatus status = entry.operation->getStatus();
        status.state = osInitializing;
        entry.operation->setStatus(status);
        notify(kNotifyStart, entry);
        if (m_cancel) {
            entry.operation->markNotRun(Operation::kCauseCancelled, resCancelled);
            releaseDevices(entry);
            notify(kNotifyComplete, entry);
            continue;
        }
        // The card may have been swapped since the list was scanned, or since
        // the operation before.
        if (!entry.operation->isRecordedMedium(entry.device->readMediumIdentity())) {
            KX_LOG(Log::llWarning) << "Another card is in " << entry.device->getDevicePath() << ": "
                                   << Operation::getKindName(entry.operation->getKind()) << " not run";
            entry.operation->markNotRun(Operation::kCauseAnotherCard, resNotFound);
            releaseDevices(entry);
            notify(kNotifyComplete, entry);
            continue;
        }
        // A write over the disk before it may have taken the volume's partition
        // out of the table: its node now names blocks of no volume. Told as a
        // removed card is.
        if (!entry.device->isInPartitionTable()) {
            KX_LOG(Log::llWarning) << entry.device->getDevicePath() << " is gone from its disk's partition table: "
                                   << Operation::getKindName(entry.operation->getKind()) << " not run";
            status = entry.operation->getStatus();
            status.state = osFailed;
            status.result = resNotFound;
            entry.operation->setStatus(status);
            releaseDevices(entry);
            skipWritesAfter(i);
            notify(kNotifyComplete, entry);
            continue;
        }
        // A card partitioned again outside the program can have the volume's
        // node name another volume of the same size. Its file system counts
        // only while no operation of this run has written the card.
        if (!entry.operation->isRecordedVolume(entry.device->readVolumePlace(), !writtenBefore(i))) {
            KX_LOG(Log::llWarning) << entry.device->getDevicePath() << " is no longer the volume queued: "
                                   << Operation::getKindName(entry.operation->getKind()) << " not run";
            entry.operation->markNotRun(Operation::kCauseAnotherVolume, resNotFound);
            releaseDevices(entry);
            notify(kNotifyComplete, entry);
            continue;
        }
        runOperation(entry);
        if (entry.operation->getStatus().state == osFailed) skipWritesAfter(i);
        notify(kNotifyComplete, entry);
    }
    closeDevices();
    // What the system knows of the written cards is read again, so the device
    // list that follows the run shows what is on them now.
    std::set<std::string> reread;
    for (const RunEntry& entry : m_runList) {
        const OperationState state = entry.operation->getStatus().state;
        if (!Operation::isWriteKind(entry.operation->getKind()) || state == osNotRun || state == osPending) continue;
        // A stopped maker may still be handing the card what the system cached
        // for it; the re-read would wait for all of it. The maker's writes
        // went through that cache, so nothing of it is stale.
        if (entry.operation->getKind() == okRepairFormat && entry.operation->getStatus().result == resCancelled)
            continue;
        const std::string node = entry.device->getDevicePath();
        if (!reread.insert(node).second) continue;
        rereadDevice(node, entry.device->getDeviceClass() == Devices::dcPhysical);
    }
    return 0;
}

void OperationThread::notify(int32_t code, const RunEntry& entry) {
    {
        std::lock_guard lock(m_handshakeLock);
        m_code = code;
        m_id = entry.operation->getId();
        m_answered = false;
    }
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(m_handshakeLock);
        if (m_cancel || m_answered) {
            m_answered = false;
            return;
        }
    }
}

void OperationThread::runOperation(const RunEntry& entry) {
    entry.operation->markStarted();
    runStarted(entry);
    entry.operation->markEnded();
}

void OperationThread::runStarted(const RunEntry& entry) {
    Operation& operation = *entry.operation;
    operation.watchCancel(&m_cancel);
    OperationStatus status = operation.getStatus();
    ResultCode result = operation.initialize(*entry.device);
    if (result != resOK) {
        status.result = result;
        status.state = osFailed;
        operation.setStatus(status);
        operation.finalize();
        if (operation.getKind() != okRepairFormat) releaseDevices(entry);
        return;
    }
    Platform::DirectDevice none;
    Platform::DirectDevice* handle = &none;
    if (operation.getKind() == okRepairFormat) {
        releaseHandlesOfVolume(entry.device->getIdentifier());
    } else {
        result = acquireDeviceHandle(entry, handle);
        // Any failure counts, also one of a volume of the disk: writing under a
        // volume that is still mounted would corrupt it.
        if (result != resOK || !handle->isOpen()) {
            status = operation.getStatus();
            status.result = result != resOK ? result : resInternalError;
            status.state = osFailed;
            operation.setStatus(status);
            operation.finalize();
            releaseDevices(entry);
            return;
        }
    }
    status = operation.getStatus();
    status.state = osRunning;
    operation.setStatus(status);
    while (!m_cancel) {
        if (!operation.step(*handle)) break;
    }
    status = operation.getStatus();
    status.state = osFinalizing;
    operation.setStatus(status);
    if (operation.getKind() != okRepairFormat) releaseDevices(entry);
    // A step that a cancel ended says resCancelled.
    if (status.result != resOK && status.result != resCancelled) {
        status.state = osFailed;
    } else if (m_cancel || status.result == resCancelled) {
        status.state = osFailed;
        status.result = resCancelled;
    } else {
        status.state = osCompleted;
    }
    operation.setStatus(status);
    operation.finalize();
}

void OperationThread::registerDevices(const RunEntry& entry) {
    const int32_t kind = entry.operation->getKind();
    if (kind == okRepairFormat) return;
    const bool writable = Operation::isWriteKind(kind);
    addDeviceReference(entry.device->getIdentifier(), writable);
    if (writable && entry.device->getDeviceClass() == Devices::dcPhysical) {
        for (uint32_t i = 0; i < entry.device->getLogicalDeviceCount(); ++i) {
            if (QZMDevice* volume = entry.device->getLogicalDevice(i)) {
                addDeviceReference(volume->getIdentifier(), writable);
                std::vector<std::string>& volumes = m_registry[entry.device->getIdentifier()].volumes;
                if (std::find(volumes.begin(), volumes.end(), volume->getIdentifier()) == volumes.end()) {
                    volumes.push_back(volume->getIdentifier());
                }
            }
        }
    }
}

void OperationThread::addDeviceReference(const std::string& identifier, bool writable) {
    DeviceEntry& entry = m_registry[identifier];
    entry.count += 1;
    if (writable) entry.writers += 1;
}

ResultCode OperationThread::acquireDeviceHandle(const RunEntry& entry, Platform::DirectDevice*& handle) {
    auto found = m_registry.find(entry.device->getIdentifier());
    if (found == m_registry.end()) return resInternalError;
    DeviceEntry& device = found->second;
    if (device.handle->isOpen()) {
        handle = device.handle.get();
        return resOK;
    }
    const bool writable = device.writable();
    bool lock = writable;
    if (writable && entry.device->getDeviceClass() == Devices::dcPhysical) {
        // Every volume unmounted first; the disk's exclusive open below then
        // keeps all of them from being mounted while the disk is written.
        for (uint32_t i = 0; i < entry.device->getLogicalDeviceCount(); ++i) {
            QZMDevice* volume = entry.device->getLogicalDevice(i);
            if (!volume) continue;
            auto volumeEntry = m_registry.find(volume->getIdentifier());
            if (volumeEntry == m_registry.end()) return resInternalError;
            // An earlier operation of the run may hold the volume exclusively,
            // which would make the disk's exclusive open fail.
            volumeEntry->second.handle->close();
            const ResultCode dismounted = m_dismounter->dismount(volume->getDevicePath());
            if (dismounted != resOK) {
                KX_LOG(Log::llWarning) << "Unmount Volume " << volume->getDevicePath() << ": " << dismounted;
                return dismounted;
            }
        }
    } else if (writable && findHoldingDisk(entry.device->getIdentifier())) {
        // The run holds the volume's disk exclusively: nothing can mount the
        // volume, and an exclusive open of it would be refused.
        lock = false;
    }
    const ResultCode result = openDevice(*device.handle, entry.device->getDevicePath(), writable, lock);
    if (result != resOK) return result;
    handle = device.handle.get();
    return resOK;
}

OperationThread::DeviceEntry* OperationThread::findHoldingDisk(const std::string& volumeIdentifier) {
    for (auto& [identifier, entry] : m_registry) {
        if (!entry.handle->isOpen() || !entry.handle->isWritable()) continue;
        if (std::find(entry.volumes.begin(), entry.volumes.end(), volumeIdentifier) != entry.volumes.end()) {
            return &entry;
        }
    }
    return nullptr;
}

void OperationThread::releaseHandlesOfVolume(const std::string& volumeIdentifier) {
    auto found = m_registry.find(volumeIdentifier);
    if (found != m_registry.end()) found->second.handle->close();
    while (DeviceEntry* disk = findHoldingDisk(volumeIdentifier)) disk->handle->close();
}

ResultCode OperationThread::openDevice(Platform::DirectDevice& handle, const std::string& path, bool writable,
                                       bool lock) {
    if (lock) {
        const ResultCode dismounted = m_dismounter->dismount(path);
        if (dismounted != resOK) {
            KX_LOG(Log::llWarning) << "Unmount Volume " << path << ": " << dismounted;
            return dismounted;
        }
    }
    const Platform::WinError error = handle.open(path, writable, lock);
    if (error != 0) {
        KX_LOG(Log::llWarning) << (lock ? "Lock Volume " : "CreateFileA ") << path << ": " << error;
        return Utils::mapOSError(error);
    }
    if (handle.takeFallbackNotice()) {
        KX_LOG(Log::llWarning) << "Unbuffered I/O refused for " << path << "; using buffered I/O";
    }
    return resOK;
}

void OperationThread::releaseDevices(const RunEntry& entry) {
    const int32_t kind = entry.operation->getKind();
    const bool writable = Operation::isWriteKind(kind);
    releaseDeviceReference(entry.device->getIdentifier(), writable);
    if (writable && entry.device->getDeviceClass() == Devices::dcPhysical) {
        for (uint32_t i = 0; i < entry.device->getLogicalDeviceCount(); ++i) {
            if (QZMDevice* volume = entry.device->getLogicalDevice(i)) {
                releaseDeviceReference(volume->getIdentifier(), writable);
            }
        }
    }
}

void OperationThread::releaseDeviceReference(const std::string& identifier, bool writable) {
    auto found = m_registry.find(identifier);
    if (found == m_registry.end()) return;
    if (writable) found->second.writers -= 1;
    if (--found->second.count == 0) m_registry.erase(found);
}

void OperationThread::closeDevices() {
    for (auto& [identifier, entry] : m_registry) {
        if (entry.handle->isOpen() && entry.count != 0) {
            KX_LOG(Log::llWarning) << "RefCount != 0 for " << identifier << ": " << entry.count;
        }
    }
    m_registry.clear();
}
