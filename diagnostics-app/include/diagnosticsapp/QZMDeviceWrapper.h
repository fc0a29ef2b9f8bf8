#pragma once
// The program's view of one device of the device layer: keeps the device's
// identifier so that the controller can find the wrapper again and point it at
// the new device object after every rescan (which deletes the old objects).
// Owned by the controller; UI thread only, except that a run's worker reads a
// wrapper while the controller keeps its lists unchanged.
#include <string>

#include "devices/Device.h"
#include "diagnosticsops/QZMDevice.h"

class QZMDeviceWrapper : public QZMDevice {
public:
    explicit QZMDeviceWrapper(Devices::Device& device);

    const std::string& getIdentifier() const override { return m_identifier; }
    Devices::EDeviceClass getDeviceClass() const override { return m_device->getDeviceClass(); }
    uint32_t getBlockSize() const override { return m_device->getBlockSize(); }
    uint64_t getBlockCount() const override { return m_device->getBlockCount(); }
    std::string getDevicePath() const override;
    std::string getMountPoint() const override { return std::string(); }
    uint32_t getMountCount() const override { return 0; }
    std::string getMountPointAt(uint32_t) const override { return std::string(); }
    uint32_t getLogicalDeviceCount() const override { return 0; }
    QZMDevice* getLogicalDevice(uint32_t) const override { return nullptr; }
    // The common properties, then those of the device's class.
    void exportProperties(Translation::Variables& variables) const override;

    // Read when the wrapper is made and at every repoint.
    Devices::MediumIdentity getMediumIdentity() const override { return m_medium; }
    Devices::MediumIdentity readMediumIdentity() const override;
    bool isInPartitionTable() const override;
    // A volume's; nothing for a disk.
    Devices::VolumePlace readVolumePlace() const override;

    // After a rescan: the device object now listed under the same identifier.
    virtual void repoint(Devices::Device& device);
    Devices::Device& getDevice() const { return *m_device; }

private:
    Devices::Device* m_device;
    std::string m_identifier;
    Devices::MediumIdentity m_medium;
};
