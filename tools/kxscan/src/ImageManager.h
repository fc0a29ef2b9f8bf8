#pragma once
// The device manager kxscan runs the engine over: the system's own manager for
// image files, and nothing else. A refresh lists no disks or volumes, so a scan
// of an image never opens or probes the machine's drives.
#include <memory>
#include <vector>

#include "FaultyReader.h"
#include "ImageDevice.h"
#include "devices/DeviceManager.h"

namespace KxScan {

class ImageManager : public Devices::DeviceManager {
public:
    // Readers of every image device added get `faults`.
    explicit ImageManager(ReadFaults faults);
    ~ImageManager() override;

    void setIncludeFloppies(bool) override {}
    void setIncludeOptical(bool) override {}
    ResultCode refresh() override { return resOK; }
    uint32_t getPhysicalDeviceCount() const override { return 0; }
    Devices::PhysicalDevice* findPhysicalDevice(const char*) const override { return nullptr; }
    Devices::PhysicalDevice* getPhysicalDevice(uint32_t) const override { return nullptr; }
    uint32_t getLogicalDeviceCount() const override { return 0; }
    Devices::LogicalDevice* findLogicalDevice(const char*) const override { return nullptr; }
    Devices::LogicalDevice* getLogicalDevice(uint32_t) const override { return nullptr; }
    uint32_t getVirtualDeviceCount() const override { return uint32_t(m_images.size()); }
    Devices::VirtualDevice* findVirtualDevice(const char* identifier) const override;
    Devices::VirtualDevice* getVirtualDevice(uint32_t index) const override;
    ResultCode addVirtualDevice(const char* imagePath, uint64_t startOffset, uint64_t endOffset,
                                uint32_t blockSize) override;
    ResultCode removeVirtualDevice(const char* imagePath) override;
    void releaseBlockReader(Utils::BlockReader* reader) override { delete reader; }
    void releaseBlockWriter(Utils::BlockWriter* writer) override;

private:
    const ReadFaults m_faults;
    std::unique_ptr<Devices::DeviceManager> m_system;
    std::vector<std::unique_ptr<ImageDevice>> m_images;
};

}  // namespace KxScan
