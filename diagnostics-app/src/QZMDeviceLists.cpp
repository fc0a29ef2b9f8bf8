/*
 * Keeps wrappers for disks and volumes in step with the device manager, in separate lists for
 * visible and hidden devices. refresh updates the manager and then rebuilds the four lists,
 * reusing the wrapper of a device already known to a list, so pointers to it stay valid. The find
 * and get methods return bare pointers owned by the lists; these end when the device leaves its
 * list or clear is called.
 */
#include "diagnosticsapp/QZMDeviceLists.h"

#include <algorithm>

#include "devices/DeviceManager.h"

namespace {

// Lists the wrappers in the manager's order (which counts numbers in names by
// value): the wrapper of a device listed before is re-pointed and kept, a new
// device gets a new one, and the wrappers of devices gone or no longer
// included are dropped.
template <class Wrapper, class Device, class Count, class At>
void rebuild(std::vector<std::unique_ptr<Wrapper>>& list, const QZMDeviceLists::Filter& include, Count count,
             At at) {
    std::vector<std::unique_ptr<Wrapper>> ordered;
    for (uint32_t i = 0; i < count(); ++i) {
        Device* device = at(i);
        if (device == nullptr || !include(*device)) continue;
        // A device without an identifier is treated as having an empty one, since a string can't
        // be built from null.
        const std::string identifier = device->getIdentifier() ? device->getIdentifier() : "";
        const auto known = std::find_if(list.begin(), list.end(), [&identifier](const auto& wrapper) {
            // Wrappers already moved to ordered leave null pointers in list, hence the null check.
            // A second device with the same identifier therefore gets a wrapper of its own.
            return wrapper != nullptr && wrapper->getIdentifier() == identifier;
        });
        if (known != list.end()) {
            (*known)->repoint(*device);
            ordered.push_back(std::move(*known));
        } else {
            ordered.push_back(std::make_unique<Wrapper>(*device));
        }
    }
    // The assignment destroys the wrappers still left in the old list, those of devices gone or
    // filtered out.
    list = std::move(ordered);
}

}  // namespace

void QZMDeviceLists::refresh(Devices::DeviceManager& manager, const Filter& include, const Filter& keep) {
    // Must come first: the rebuilds below read the manager's new device objects and point the kept
    // wrappers at them.
    manager.refresh();
    const Filter hidden = [&](const Devices::Device& device) {
        // A device the visible filter accepts is not hidden, so no device is in both lists.
        // Without a keep filter the hidden lists become empty.
        return keep && keep(device) && !include(device);
    };
    // Volumes first: a disk's wrapper re-reads its volume adapters from the
    // manager, and nothing may keep pointing at a deleted volume object.
    const auto volumeCount = [&] { return manager.getLogicalDeviceCount(); };
    const auto volumeAt = [&](uint32_t i) { return manager.getLogicalDevice(i); };
    const auto diskCount = [&] { return manager.getPhysicalDeviceCount(); };
    const auto diskAt = [&](uint32_t i) { return manager.getPhysicalDevice(i); };
    rebuild<QZMLogicalDevice, Devices::LogicalDevice>(m_logical, include, volumeCount, volumeAt);
    // Each rebuild searches just its own list, so a device that moves between visible and hidden
    // gets a new wrapper and pointers to the old one become invalid.
    rebuild<QZMLogicalDevice, Devices::LogicalDevice>(m_hiddenLogical, hidden, volumeCount, volumeAt);
    rebuild<QZMPhysicalDevice, Devices::PhysicalDevice>(m_physical, include, diskCount, diskAt);
    rebuild<QZMPhysicalDevice, Devices::PhysicalDevice>(m_hiddenPhysical, hidden, diskCount, diskAt);
}

void QZMDeviceLists::clear() {
    m_physical.clear();
    m_hiddenPhysical.clear();
    m_logical.clear();
    m_hiddenLogical.clear();
}

namespace {

template <class Wrapper>
Wrapper* findIn(const std::vector<std::unique_ptr<Wrapper>>& list, const std::string& identifier) {
    // The first match wins. Entries can be used without a null check, as rebuild leaves no empty
    // ones behind.
    for (const auto& wrapper : list)
        if (wrapper->getIdentifier() == identifier) return wrapper.get();
    return nullptr;
}

}  // namespace

QZMPhysicalDevice* QZMDeviceLists::findPhysicalDevice(const std::string& identifier) const {
    return findIn(m_physical, identifier);
}

QZMLogicalDevice* QZMDeviceLists::findLogicalDevice(const std::string& identifier) const {
    return findIn(m_logical, identifier);
}

QZMPhysicalDevice* QZMDeviceLists::findHiddenPhysicalDevice(const std::string& identifier) const {
    return findIn(m_hiddenPhysical, identifier);
}

QZMLogicalDevice* QZMDeviceLists::findHiddenLogicalDevice(const std::string& identifier) const {
    return findIn(m_hiddenLogical, identifier);
}

QZMDeviceWrapper* QZMDeviceLists::findDevice(const std::string& identifier) const {
    // Disks are searched before volumes, so a disk wins if both have the same identifier. Hidden
    // devices are not found here.
    if (QZMPhysicalDevice* physical = findPhysicalDevice(identifier)) return physical;
    return findLogicalDevice(identifier);
}

QZMDeviceWrapper* QZMDeviceLists::getDevice(int index) const {
    if (index < 0) return nullptr;
    if (index < getPhysicalDeviceCount()) return getPhysicalDevice(index);
    // One index runs over disks and then volumes: with 3 disks and 2 volumes, index 4 is volume 1,
    // while index 5 becomes volume 2, which is out of range and gives null.
    return getLogicalDevice(index - getPhysicalDeviceCount());
}

QZMPhysicalDevice* QZMDeviceLists::getPhysicalDevice(int index) const {
    // The range is checked before the cast, as a negative index would turn into a huge size_t.
    return index >= 0 && index < getPhysicalDeviceCount() ? m_physical[static_cast<size_t>(index)].get() : nullptr;
}

QZMLogicalDevice* QZMDeviceLists::getLogicalDevice(int index) const {
    return index >= 0 && index < getLogicalDeviceCount() ? m_logical[static_cast<size_t>(index)].get() : nullptr;
}
