#pragma once
// The wrapper of a volume: its mount points, the shortest of which the format
// command is given.
#include "devices/LogicalDevice.h"
#include "diagnosticsapp/QZMDeviceWrapper.h"

class QZMLogicalDevice : public QZMDeviceWrapper {
public:
    explicit QZMLogicalDevice(Devices::LogicalDevice& device);

    // The shortest mount point in bytes; the first of equally short ones wins;
    // empty when there is none.
    std::string getMountPoint() const override;
    uint32_t getMountCount() const override { return m_logical->getMountCount(); }
    std::string getMountPointAt(uint32_t index) const override;
    // The device's properties, with "MountPoint" + index for each mount point
    // ("MountPoint0" empty when there is none).
    void exportProperties(Translation::Variables& variables) const override;
    void repoint(Devices::Device& device) override;
    Devices::LogicalDevice& getLogical() const { return *m_logical; }

private:
    Devices::LogicalDevice* m_logical;
};
