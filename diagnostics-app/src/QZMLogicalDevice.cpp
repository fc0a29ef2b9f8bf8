/*
 * Adds mount points to the device wrapper, keeping a second, typed pointer to the same device that
 * has to move together with the base's.
 */
#include "diagnosticsapp/QZMLogicalDevice.h"

#include "framework/TranslationVariables.h"

QZMLogicalDevice::QZMLogicalDevice(Devices::LogicalDevice& device) : QZMDeviceWrapper(device), m_logical(&device) {}

std::string QZMLogicalDevice::getMountPoint() const {
    std::string best;
    for (uint32_t i = 0; i < m_logical->getMountCount(); ++i) {
        const std::string mountPoint = getMountPointAt(i);
        if (mountPoint.empty()) continue;
        // The shortest non-empty mount point wins, the earlier one on a tie: "/mnt/card" and
        // "/mnt" give "/mnt".
        if (best.empty() || mountPoint.size() < best.size()) best = mountPoint;
    }
    return best;
}

std::string QZMLogicalDevice::getMountPointAt(uint32_t index) const {
    const char* mountPoint = m_logical->getMountPoint(index);
    return mountPoint ? mountPoint : "";
}

void QZMLogicalDevice::repoint(Devices::Device& device) {
    QZMDeviceWrapper::repoint(device);
    // The cast is unchecked, so the caller must pass a logical device here.
    m_logical = static_cast<Devices::LogicalDevice*>(&device);
}

void QZMLogicalDevice::exportProperties(Translation::Variables& variables) const {
    QZMDeviceWrapper::exportProperties(variables);
    // Texts may always name the first mount point; empty when there is none.
    for (uint32_t i = 0; i < getMountCount(); ++i)
        Translation::setVariable("MountPoint" + std::to_string(i), variables, getMountPointAt(i));
    if (getMountCount() == 0) Translation::setVariable("MountPoint0", variables, std::string());
}
