#pragma once
// The Linux device manager. All system access goes through the DeviceSystem it
// owns; DeviceManager::create() gives it the machine's own (SysfsDeviceSystem),
// tests give it a fake.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceManager.h"
#include "devices/linux/DeviceSystem.h"

namespace Devices {
class LogicalDevice;
class PhysicalDevice;
class VirtualDevice;
}  // namespace Devices

namespace Devices::Linux {

class DeviceManagerImpl : public DeviceManager {
public:
    // Logs the system description. No device is listed until the first refresh.
    explicit DeviceManagerImpl(std::unique_ptr<DeviceSystem> system);
    ~DeviceManagerImpl() override;
    DeviceManagerImpl(const DeviceManagerImpl&) = delete;
    DeviceManagerImpl& operator=(const DeviceManagerImpl&) = delete;

    void setIncludeFloppies(bool include) override { m_includeFloppies = include; }
    void setIncludeOptical(bool include) override { m_includeOptical = include; }
    ResultCode refresh() override;

    uint32_t getPhysicalDeviceCount() const override;
    PhysicalDevice* findPhysicalDevice(const char* identifier) const override;
    PhysicalDevice* getPhysicalDevice(uint32_t index) const override;
    uint32_t getLogicalDeviceCount() const override;
    LogicalDevice* findLogicalDevice(const char* identifier) const override;
    LogicalDevice* getLogicalDevice(uint32_t index) const override;
    uint32_t getVirtualDeviceCount() const override;
    VirtualDevice* findVirtualDevice(const char* identifier) const override;
    VirtualDevice* getVirtualDevice(uint32_t index) const override;

    ResultCode addVirtualDevice(const char* imagePath, uint64_t startOffset, uint64_t endOffset,
                                uint32_t blockSize) override;
    ResultCode removeVirtualDevice(const char* imagePath) override;

    void releaseBlockReader(Utils::BlockReader* reader) override;
    void releaseBlockWriter(Utils::BlockWriter* writer) override;

    // Empties `mountPoints`, then appends every mount point of the volume named
    // `volumeName` (its canonical node), in ascending order. Filled by each refresh.
    void matchMountPoints(const std::string& volumeName, std::vector<std::string>& mountPoints) const;

    // The system object, for the device implementations created by a refresh.
    DeviceSystem& getSystem() { return *m_system; }

private:
    void buildMountPointMap();
    // Lists every drive with its volumes and their mount points, then every
    // volume with its mount points and disks, at debug level.
    void logDeviceMaps() const;

    std::unique_ptr<DeviceSystem> m_system;
    bool m_includeOptical = true;
    bool m_includeFloppies = false;
    std::vector<std::unique_ptr<PhysicalDevice>> m_physicalDevices;
    std::vector<std::unique_ptr<LogicalDevice>> m_logicalDevices;
    std::vector<std::unique_ptr<VirtualDevice>> m_virtualDevices;
    // Volume name -> mount point; equal names keep ascending mount-point order.
    std::multimap<std::string, std::string> m_mountPoints;
};

}  // namespace Devices::Linux
