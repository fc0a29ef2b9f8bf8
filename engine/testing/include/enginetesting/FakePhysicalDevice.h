/*
 * Answers the disk questions of Devices::PhysicalDevice from its setup alone. The strings are
 * c_str() pointers into m_setup and die with the object, so a caller must not keep one across a
 * successful FakeDeviceManager::refresh.
 */
#pragma once
// A fake disk for FakeDeviceManager.
#include "devices/PhysicalDevice.h"
#include "enginetesting/FakeDevice.h"

namespace EngineTesting {

class FakePhysicalDevice : public FakeDevice<Devices::PhysicalDevice> {
public:
    using FakeDevice::FakeDevice;

    Devices::EDeviceClass getDeviceClass() const override { return Devices::dcPhysical; }
    Devices::EPhysicalDeviceType getDeviceType() const override { return m_setup.physicalType; }
    const char* getHardwareVendor() const override { return m_setup.vendor.c_str(); }
    const char* getHardwareModel() const override { return m_setup.model.c_str(); }
    const char* getHardwareSerial() const override { return m_setup.serial.c_str(); }
    const char* getHardwareRevision() const override { return m_setup.revision.c_str(); }
    const char* getMediaSerial() const override { return m_setup.mediaSerial.c_str(); }
    // Independent of mediaPresent and of ready: a test that wants a drive without a medium sets
    // the flags it needs itself.
    bool isDevicePresent() const override { return m_setup.devicePresent; }
    bool isMediaPresent() const override { return m_setup.mediaPresent; }
    Devices::EBusType getBusType() const override { return m_setup.busType; }
    uint32_t getLogicalDeviceCount() const override {
        return static_cast<uint32_t>(m_setup.logicalIds.size());
    }
    // The links to volumes are whatever ids the setup lists, so a test that follows them must keep
    // both sides consistent.
    const char* getLogicalDeviceIdentifier(uint32_t index) const override {
        return at(m_setup.logicalIds, index);
    }
    uint32_t getPortNumber() const override { return 0; }
};

}  // namespace EngineTesting
