/*
 * Answers the volume questions of Devices::LogicalDevice out of the FakeDeviceSetup the device was
 * built with, computing nothing itself. Returned strings point into m_setup, so they last no
 * longer than the device object, which a successful FakeDeviceManager::refresh replaces.
 */
#pragma once
// A fake volume for FakeDeviceManager.
#include "devices/LogicalDevice.h"
#include "enginetesting/FakeDevice.h"

namespace EngineTesting {

class FakeLogicalDevice : public FakeDevice<Devices::LogicalDevice> {
public:
    using FakeDevice::FakeDevice;

    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcLogical; }
    Devices::ELogicalDeviceType getDeviceType() const override { return m_setup.logicalType; }
    uint32_t getDosDeviceNameCount() const override { return 0; }
    // Null for any index, in line with the count of 0 above.
    const char* getDosDeviceName(uint32_t) const override { return nullptr; }
    uint32_t getMountCount() const override { return static_cast<uint32_t>(m_setup.mountPoints.size()); }
    const char* getMountPoint(uint32_t index) const override { return at(m_setup.mountPoints, index); }
    uint32_t getPhysicalDeviceCount() const override {
        return static_cast<uint32_t>(m_setup.physicalIds.size());
    }
    // Plain identifiers from the setup; nothing here checks that a disk of that name is plugged
    // in.
    const char* getPhysicalDeviceIdentifier(uint32_t index) const override {
        return at(m_setup.physicalIds, index);
    }
    const char* getVolumeLabel() const override { return m_setup.volumeLabel.c_str(); }
    const char* getVolumeSerial() const override { return m_setup.volumeSerial.c_str(); }
    bool isFormatted() const override { return m_setup.formatted; }
    uint64_t getFreeBlockCount() const override { return m_setup.freeBlocks; }
    uint64_t getUsedBlockCount() const override { return m_setup.usedBlocks; }
    uint64_t getFreeReservedBlockCount() const override { return m_setup.freeReservedBlocks; }
};

}  // namespace EngineTesting
