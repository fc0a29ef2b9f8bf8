#include "diagnosticsops/OperationThread.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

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
        if (!device) {
            OperationStatus status = operation->getStatus();
            status.state = osFailed;
            status.result = resNotReady;
            operation->setStatus(status);
            m_runList.clear();
            return false;
        }
        m_runList.push_back({operation, device});
    }
    if (m_runList.empty()) return false;
    return Threads::Thread::start();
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
    for (const RunEntry& entry : m_runList) {
        OperationStatus status = entry.operation->getStatus();
        status.state = osInitializing;
        entry.operation->setStatus(status);
        notify(kNotifyStart, entry);
        if (m_cancel) {
            notify(kNotifyComplete, entry);
            break;
        }
        runOperation(entry);
        notify(kNotifyComplete, entry);
        if (m_cancel) break;
    }
    closeDevices();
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
    Operation& operation = *entry.operation;
    OperationStatus status = operation.getStatus();
    ResultCode result = operation.initialize(*entry.device);
    if (result != resOK) {
        status.result = result;
        status.state = osFailed;
        operation.setStatus(status);
        operation.finalize();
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
    if (status.result != resOK) {
        status.state = osFailed;
    } else if (m_cancel) {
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
    entry.writable = entry.writable || writable;
}

ResultCode OperationThread::acquireDeviceHandle(const RunEntry& entry, Platform::DirectDevice*& handle) {
    auto found = m_registry.find(entry.device->getIdentifier());
    if (found == m_registry.end()) return resInternalError;
    DeviceEntry& device = found->second;
    if (device.handle->isOpen()) {
        handle = device.handle.get();
        return resOK;
    }
    bool lock = device.writable;
    if (device.writable && entry.device->getDeviceClass() == Devices::dcPhysical) {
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
    } else if (device.writable && findHoldingDisk(entry.device->getIdentifier())) {
        // The run holds the volume's disk exclusively: nothing can mount the
        // volume, and an exclusive open of it would be refused.
        lock = false;
    }
    const ResultCode result = openDevice(*device.handle, entry.device->getDevicePath(), device.writable, lock);
    if (result != resOK) return result;
    handle = device.handle.get();
    return resOK;
}

OperationThread::DeviceEntry* OperationThread::findHoldingDisk(const std::string& volumeIdentifier) {
    for (auto& [identifier, entry] : m_registry) {
        if (!entry.handle->isOpen() || !entry.writable) continue;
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
    releaseDeviceReference(entry.device->getIdentifier());
    if (writable && entry.device->getDeviceClass() == Devices::dcPhysical) {
        for (uint32_t i = 0; i < entry.device->getLogicalDeviceCount(); ++i) {
            if (QZMDevice* volume = entry.device->getLogicalDevice(i)) {
                releaseDeviceReference(volume->getIdentifier());
            }
        }
    }
}

void OperationThread::releaseDeviceReference(const std::string& identifier) {
    auto found = m_registry.find(identifier);
    if (found == m_registry.end()) return;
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
