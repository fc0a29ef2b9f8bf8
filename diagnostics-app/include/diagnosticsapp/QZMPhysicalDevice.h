#pragma once
// The wrapper of a disk or drive. It owns an adapter for each of its volumes,
// so that a run writing the disk can unmount them even when the device filter
// hides volumes from the lists; the adapters follow every repoint.
#include <memory>
#include <vector>

#include "devices/PhysicalDevice.h"
#include "diagnosticsapp/QZMDeviceWrapper.h"
#include "diagnosticsapp/QZMLogicalDevice.h"

class QZMPhysicalDevice : public QZMDeviceWrapper {
public:
    explicit QZMPhysicalDevice(Devices::PhysicalDevice& device);

    // The volumes the disk names; an index whose volume its manager does not
    // list gives null, as does an index out of range.
    uint32_t getLogicalDeviceCount() const override { return static_cast<uint32_t>(m_volumes.size()); }
    QZMDevice* getLogicalDevice(uint32_t index) const override;
    void repoint(Devices::Device& device) override;
    Devices::PhysicalDevice& getPhysical() const { return *m_physical; }

private:
    void buildVolumes();

    Devices::PhysicalDevice* m_physical;
    std::vector<std::unique_ptr<QZMLogicalDevice>> m_volumes;
};
