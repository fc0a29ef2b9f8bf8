#pragma once
// A Devices::DeviceManager over devices the test plugs in. Like the real manager,
// refresh() deletes every physical and logical device object and creates new ones
// (in ascending identifier order) from what is plugged in now, so a test can catch
// anything that keeps a device pointer across a refresh. Image devices are added
// and removed explicitly and survive refreshes.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceManager.h"
#include "enginetesting/FakeDeviceSetup.h"

namespace EngineTesting {

class FakeLogicalDevice;
class FakePhysicalDevice;
class FakeVirtualDevice;

class FakeDeviceManager : public Devices::DeviceManager {
public:
    FakeDeviceManager();
    ~FakeDeviceManager() override;

    // The "system": visible after the next refresh. Plugging an identifier again
    // replaces its setup.
    void plugPhysical(FakeDeviceSetup setup);
    void plugLogical(FakeDeviceSetup setup);
    void unplug(const std::string& identifier);
    // The next refreshes answer this (resOK by default) and change nothing when it
    // is an error.
    void setRefreshResult(ResultCode result);
    // What addVirtualDevice(path) will open; without it the image is not ready.
    void setImageSetup(const std::string& path, FakeDeviceSetup setup);
    // The manager's answer to the next removeVirtualDevice calls, when not resOK.
    void setRemoveResult(ResultCode result);

    uint32_t getRefreshCount() const { return m_refreshCount; }
    // Readers created and not yet deleted.
    int getLiveReaderCount() const { return m_liveReaders->load(); }

    void setIncludeFloppies(bool) override {}
    void setIncludeOptical(bool) override {}
    ResultCode refresh() override;
    uint32_t getPhysicalDeviceCount() const override;
    Devices::PhysicalDevice* findPhysicalDevice(const char* identifier) const override;
    Devices::PhysicalDevice* getPhysicalDevice(uint32_t index) const override;
    uint32_t getLogicalDeviceCount() const override;
    Devices::LogicalDevice* findLogicalDevice(const char* identifier) const override;
    Devices::LogicalDevice* getLogicalDevice(uint32_t index) const override;
    uint32_t getVirtualDeviceCount() const override;
    Devices::VirtualDevice* findVirtualDevice(const char* identifier) const override;
    Devices::VirtualDevice* getVirtualDevice(uint32_t index) const override;
    ResultCode addVirtualDevice(const char* imagePath, uint64_t startOffset, uint64_t endOffset,
                                uint32_t blockSize) override;
    ResultCode removeVirtualDevice(const char* imagePath) override;
    void releaseBlockReader(Utils::BlockReader* reader) override;
    void releaseBlockWriter(Utils::BlockWriter* writer) override;

private:
    std::map<std::string, FakeDeviceSetup> m_pluggedPhysical;
    std::map<std::string, FakeDeviceSetup> m_pluggedLogical;
    std::map<std::string, FakeDeviceSetup> m_imageSpecs;
    std::vector<std::unique_ptr<FakePhysicalDevice>> m_physical;
    std::vector<std::unique_ptr<FakeLogicalDevice>> m_logical;
    std::vector<std::unique_ptr<FakeVirtualDevice>> m_virtual;
    ResultCode m_refreshResult = resOK;
    ResultCode m_removeResult = resOK;
    uint32_t m_refreshCount = 0;
    std::shared_ptr<std::atomic<int>> m_liveReaders;
};

}  // namespace EngineTesting
