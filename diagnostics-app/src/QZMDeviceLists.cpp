#include "diagnosticsapp/QZMDeviceLists.h"

#include "devices/DeviceManager.h"

namespace {

// Re-points or appends the wrappers of the devices the manager lists now, then
// drops the wrappers whose device went away or is no longer included.
template <class Wrapper, class Device, class Count, class At, class Find>
void rebuild(std::vector<std::unique_ptr<Wrapper>>& list, const QZMDeviceLists::Filter& include, Count count,
             At at, Find find) {
    const auto findWrapper = [&list](const std::string& identifier) -> Wrapper* {
        for (const auto& wrapper : list)
            if (wrapper->getIdentifier() == identifier) return wrapper.get();
        return nullptr;
    };
    for (uint32_t i = 0; i < count(); ++i) {
        Device* device = at(i);
        if (device == nullptr || !include(*device)) continue;
        if (Wrapper* wrapper = findWrapper(device->getIdentifier()))
            wrapper->repoint(*device);
        else
            list.push_back(std::make_unique<Wrapper>(*device));
    }
    for (size_t i = 0; i < list.size();) {
        Device* device = find(list[i]->getIdentifier().c_str());
        if (device != nullptr && include(*device))
            ++i;
        else
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace

void QZMDeviceLists::refresh(Devices::DeviceManager& manager, const Filter& include) {
    manager.refresh();
    // Volumes first: a disk's wrapper re-reads its volume adapters from the
    // manager, and nothing may keep pointing at a deleted volume object.
    rebuild<QZMLogicalDevice, Devices::LogicalDevice>(
        m_logical, include, [&] { return manager.getLogicalDeviceCount(); },
        [&](uint32_t i) { return manager.getLogicalDevice(i); },
        [&](const char* id) { return manager.findLogicalDevice(id); });
    rebuild<QZMPhysicalDevice, Devices::PhysicalDevice>(
        m_physical, include, [&] { return manager.getPhysicalDeviceCount(); },
        [&](uint32_t i) { return manager.getPhysicalDevice(i); },
        [&](const char* id) { return manager.findPhysicalDevice(id); });
}

void QZMDeviceLists::clear() {
    m_physical.clear();
    m_logical.clear();
}

QZMPhysicalDevice* QZMDeviceLists::findPhysicalDevice(const std::string& identifier) const {
    for (const auto& wrapper : m_physical)
        if (wrapper->getIdentifier() == identifier) return wrapper.get();
    return nullptr;
}

QZMLogicalDevice* QZMDeviceLists::findLogicalDevice(const std::string& identifier) const {
    for (const auto& wrapper : m_logical)
        if (wrapper->getIdentifier() == identifier) return wrapper.get();
    return nullptr;
}

QZMDeviceWrapper* QZMDeviceLists::findDevice(const std::string& identifier) const {
    if (QZMPhysicalDevice* physical = findPhysicalDevice(identifier)) return physical;
    return findLogicalDevice(identifier);
}

QZMDeviceWrapper* QZMDeviceLists::getDevice(int index) const {
    if (index < 0) return nullptr;
    if (index < getPhysicalDeviceCount()) return getPhysicalDevice(index);
    return getLogicalDevice(index - getPhysicalDeviceCount());
}

QZMPhysicalDevice* QZMDeviceLists::getPhysicalDevice(int index) const {
    return index >= 0 && index < getPhysicalDeviceCount() ? m_physical[static_cast<size_t>(index)].get() : nullptr;
}

QZMLogicalDevice* QZMDeviceLists::getLogicalDevice(int index) const {
    return index >= 0 && index < getLogicalDeviceCount() ? m_logical[static_cast<size_t>(index)].get() : nullptr;
}
