/*
 * Wraps a Devices::Device it does not own: it copies the identifier, reads the medium's identity
 * through the device path, and turns null strings from the device into empty ones.
 */
#include "diagnosticsapp/QZMDeviceWrapper.h"

#include "devices/DeviceProperties.h"
#include "devices/PartitionPresence.h"

QZMDeviceWrapper::QZMDeviceWrapper(Devices::Device& device)
    : m_device(&device), m_identifier(device.getIdentifier() ? device.getIdentifier() : "") {
    m_medium = readMediumIdentity();
}

void QZMDeviceWrapper::repoint(Devices::Device& device) {
    // The pointer must move first, since the medium is read through it. The identifier stays the
    // one copied at construction.
    m_device = &device;
    m_medium = readMediumIdentity();
}

Devices::MediumIdentity QZMDeviceWrapper::readMediumIdentity() const {
    return Devices::readMediumIdentity(getDevicePath());
}

bool QZMDeviceWrapper::isInPartitionTable() const {
    // Only a logical device is looked up in the table; other classes pass as true.
    return getDeviceClass() != Devices::dcLogical || Devices::isPartitionInDiskTable(getDevicePath());
}

Devices::VolumePlace QZMDeviceWrapper::readVolumePlace() const {
    if (getDeviceClass() != Devices::dcLogical) return {};
    return Devices::readVolumePlace(getDevicePath());
}

std::string QZMDeviceWrapper::getDevicePath() const {
    const char* path = m_device->getUniquePath();
    return path ? path : "";
}

void QZMDeviceWrapper::exportProperties(Translation::Variables& variables) const {
    Devices::dumpDeviceProperties(*m_device, variables);
}
