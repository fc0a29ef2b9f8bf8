/*
 * Wraps a physical device and keeps a wrapper for its logical devices, rebuilt whenever repoint
 * switches to another device object, so a pointer from getLogicalDevice lasts only until then.
 */
#include "diagnosticsapp/QZMPhysicalDevice.h"

#include "devices/DeviceManager.h"

QZMPhysicalDevice::QZMPhysicalDevice(Devices::PhysicalDevice& device)
    : QZMDeviceWrapper(device), m_physical(&device) {
    buildVolumes();
}

QZMDevice* QZMPhysicalDevice::getLogicalDevice(uint32_t index) const {
    return index < m_volumes.size() ? m_volumes[index].get() : nullptr;
}

void QZMPhysicalDevice::repoint(Devices::Device& device) {
    QZMDeviceWrapper::repoint(device);
    m_physical = static_cast<Devices::PhysicalDevice*>(&device);
    buildVolumes();
}

void QZMPhysicalDevice::buildVolumes() {
    m_volumes.clear();
    Devices::DeviceManager* manager = m_physical->getManager();
    for (uint32_t i = 0; i < m_physical->getLogicalDeviceCount(); ++i) {
        const char* identifier = m_physical->getLogicalDeviceIdentifier(i);
        Devices::LogicalDevice* volume =
            manager != nullptr && identifier != nullptr ? manager->findLogicalDevice(identifier) : nullptr;
        // A logical device that can't be found still gets a null entry, so index i keeps meaning
        // logical device i.
        m_volumes.push_back(volume ? std::make_unique<QZMLogicalDevice>(*volume) : nullptr);
    }
}
