#pragma once
// The two lists of device wrappers the program shows and works on: disks first,
// then volumes. A rescan keeps the wrapper object of every device that is still
// listed and included (pointing it at the new device object), appends wrappers
// for new devices in the manager's order and deletes the others, so pointers
// to surviving wrappers stay valid. Do not rescan while a run uses wrappers.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diagnosticsapp/QZMLogicalDevice.h"
#include "diagnosticsapp/QZMPhysicalDevice.h"

namespace Devices {
class DeviceManager;
}

class QZMDeviceLists {
public:
    using Filter = std::function<bool(const Devices::Device&)>;

    // Rescans `manager` and rebuilds both lists with the devices `include`
    // accepts. Devices `keep` accepts but `include` does not (hidden only by a
    // view setting) get wrappers apart: never listed, found only by
    // findHidden* (an operation queued on such a card still runs on it).
    void refresh(Devices::DeviceManager& manager, const Filter& include, const Filter& keep = nullptr);
    // Deletes every wrapper, disks first.
    void clear();

    // Byte-exact identifier lookups among the listed devices; null when absent.
    QZMPhysicalDevice* findPhysicalDevice(const std::string& identifier) const;
    QZMLogicalDevice* findLogicalDevice(const std::string& identifier) const;
    QZMDeviceWrapper* findDevice(const std::string& identifier) const;
    // The same among the hidden ones.
    QZMPhysicalDevice* findHiddenPhysicalDevice(const std::string& identifier) const;
    QZMLogicalDevice* findHiddenLogicalDevice(const std::string& identifier) const;

    int getDeviceCount() const { return getPhysicalDeviceCount() + getLogicalDeviceCount(); }
    // Disks first, then volumes; null out of range.
    QZMDeviceWrapper* getDevice(int index) const;
    int getPhysicalDeviceCount() const { return static_cast<int>(m_physical.size()); }
    QZMPhysicalDevice* getPhysicalDevice(int index) const;
    int getLogicalDeviceCount() const { return static_cast<int>(m_logical.size()); }
    QZMLogicalDevice* getLogicalDevice(int index) const;

private:
    std::vector<std::unique_ptr<QZMPhysicalDevice>> m_physical;
    std::vector<std::unique_ptr<QZMLogicalDevice>> m_logical;
    std::vector<std::unique_ptr<QZMPhysicalDevice>> m_hiddenPhysical;
    std::vector<std::unique_ptr<QZMLogicalDevice>> m_hiddenLogical;
};
