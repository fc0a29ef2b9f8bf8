#pragma once
// Device wrappers over image files and loop devices, a finder over them, a
// listener that records the manager's events, and loop devices (plain and
// partitioned) set up and torn down by the test.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diagnosticsops/Operation.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/QZMDevice.h"
#include "devices/PartitionPresence.h"
#include "framework/TranslationVariables.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/PartitionedLoopDevice.h"
#include "testsupport/ShellCommand.h"

class TestDevice : public QZMDevice {
public:
    TestDevice(std::string identifier, Devices::EDeviceClass deviceClass, std::string path, uint32_t blockSize,
               uint64_t blockCount)
        : m_identifier(std::move(identifier)), m_class(deviceClass), m_path(std::move(path)),
          m_blockSize(blockSize), m_blockCount(blockCount) {}

    const std::string& getIdentifier() const override { return m_identifier; }
    Devices::EDeviceClass getDeviceClass() const override { return m_class; }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getBlockCount() const override { return m_blockCount; }
    std::string getDevicePath() const override { return m_path; }
    std::string getMountPoint() const override { return m_mountPoints.empty() ? "" : m_mountPoints.front(); }
    uint32_t getMountCount() const override { return static_cast<uint32_t>(m_mountPoints.size()); }
    std::string getMountPointAt(uint32_t index) const override {
        return index < m_mountPoints.size() ? m_mountPoints[index] : "";
    }
    uint32_t getLogicalDeviceCount() const override { return static_cast<uint32_t>(m_volumes.size()); }
    QZMDevice* getLogicalDevice(uint32_t index) const override {
        return index < m_volumes.size() ? m_volumes[index] : nullptr;
    }

    // The medium as scanned; read again now from the node when `fromNode`, else
    // `mediumNow` when set, else as scanned.
    Devices::MediumIdentity getMediumIdentity() const override { return medium; }
    Devices::MediumIdentity readMediumIdentity() const override {
        if (fromNode) return Devices::readMediumIdentity(m_path);
        return mediumNow.isKnown() ? mediumNow : medium;
    }
    // A volume over a partition node asks its disk's table.
    bool isInPartitionTable() const override {
        return m_class != Devices::dcLogical || Devices::isPartitionInDiskTable(m_path);
    }
    // A volume over a partition node reads its place there.
    Devices::VolumePlace readVolumePlace() const override {
        return m_class == Devices::dcLogical ? Devices::readVolumePlace(m_path) : Devices::VolumePlace{};
    }
    Devices::MediumIdentity medium;
    Devices::MediumIdentity mediumNow;
    bool fromNode = false;

    void addVolume(QZMDevice* volume) { m_volumes.push_back(volume); }
    void setBlockCount(uint64_t blockCount) { m_blockCount = blockCount; }
    void addMountPoint(std::string point) { m_mountPoints.push_back(std::move(point)); }

private:
    std::string m_identifier;
    Devices::EDeviceClass m_class;
    std::string m_path;
    uint32_t m_blockSize;
    uint64_t m_blockCount;
    std::vector<QZMDevice*> m_volumes;
    std::vector<std::string> m_mountPoints;
};

class TestFinder : public QZMDeviceFinder {
public:
    TestDevice& add(std::unique_ptr<TestDevice> device) {
        TestDevice& added = *device;
        m_devices[device->getIdentifier()] = std::move(device);
        return added;
    }
    QZMDevice* findPhysicalDevice(const std::string& identifier) override { return find(identifier, Devices::dcPhysical); }
    QZMDevice* findLogicalDevice(const std::string& identifier) override { return find(identifier, Devices::dcLogical); }
    void remove(const std::string& identifier) { m_devices.erase(identifier); }

private:
    QZMDevice* find(const std::string& identifier, Devices::EDeviceClass deviceClass) {
        auto found = m_devices.find(identifier);
        if (found == m_devices.end()) return nullptr;
        // Image files are listed with the disks.
        const Devices::EDeviceClass listed = found->second->getDeviceClass() == Devices::dcLogical
                                                 ? Devices::dcLogical : Devices::dcPhysical;
        return listed == deviceClass ? found->second.get() : nullptr;
    }
    std::map<std::string, std::unique_ptr<TestDevice>> m_devices;
};

// Records "started ID", "progress ID", ... and answers as told.
class RecordingListener : public OperationManagerEventHandler {
public:
    void onOperationAdded(const std::string& id) override { events.push_back("added " + id); }
    void onOperationRemoved(const std::string& id) override { events.push_back("removed " + id); }
    void onOperationProgress(const std::string& id) override {
        if (events.empty() || events.back() != "progress " + id) events.push_back("progress " + id);
        if (onProgress) onProgress(id);
    }
    bool onOperationCompleted(const std::string& id) override {
        events.push_back("completed " + id);
        if (onComplete) onComplete(id);
        return refuseCompletionOf != id;
    }
    bool onOperationStarted(const std::string& id) override {
        events.push_back("started " + id);
        if (onStart) onStart(id);
        return refuseStartOf != id;
    }
    void onAllOperationsCompleted() override { events.push_back("all"); }

    std::vector<std::string> events;
    std::string refuseStartOf;
    std::string refuseCompletionOf;
    std::function<void(const std::string&)> onStart;
    std::function<void(const std::string&)> onProgress;
    std::function<void(const std::string&)> onComplete;
};

// Ticks the manager as the program's timer would until the worker is gone.
inline bool runToEnd(OperationManager& manager, int timeoutMs = 60000) {
    for (int waited = 0; manager.hasWorker() && waited < timeoutMs; waited += 2) {
        manager.update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !manager.hasWorker();
}

// Runs one operation alone through a manager of its own (which deletes the
// operation at the end) and returns its final status.
inline OperationStatus runAlone(QZMDeviceFinder& finder, std::unique_ptr<Operation> operation,
                                OperationManagerEventHandler* listener = nullptr) {
    Operation* raw = operation.get();
    OperationManager manager(finder);
    if (listener) manager.addEventHandler(listener);
    manager.addOperation(std::move(operation));
    manager.start();
    runToEnd(manager);
    return raw->getStatus();
}


// Runs one operation alone through a manager of its own, as runAlone, and
// keeps what it exports (where a transfer failed, ...) before it goes.
struct EndedOperation {
    OperationStatus status;
    Translation::Variables properties;
};
inline EndedOperation runAndExport(QZMDeviceFinder& finder, std::unique_ptr<Operation> operation) {
    Operation* raw = operation.get();
    OperationManager manager(finder);
    manager.addOperation(std::move(operation));
    manager.start();
    runToEnd(manager);
    EndedOperation ended{raw->getStatus(), {}};
    raw->exportProperties(ended.properties);
    return ended;
}

// Flush requests the block device has completed so far (from its statistics);
// -1 where the system does not count them.
inline long long completedFlushes(const std::string& node) {
    const std::string name = std::filesystem::path(node).filename().string();
    FILE* stat = std::fopen(("/sys/block/" + name + "/stat").c_str(), "r");
    if (!stat) return -1;
    long long fields[17] = {};
    int n = 0;
    while (n < 17 && std::fscanf(stat, "%lld", &fields[n]) == 1) ++n;
    std::fclose(stat);
    return n == 17 ? fields[15] : -1;
}
