#pragma once
// A disk or drive. Links to the volumes on it are held as their identifiers.
#include <cstdint>

#include "devices/Device.h"

namespace Devices {

class PhysicalDevice : public Device {
public:
    virtual EPhysicalDeviceType getDeviceType() const = 0;
    virtual const char* getHardwareVendor() const = 0;
    virtual const char* getHardwareModel() const = 0;
    virtual const char* getHardwareSerial() const = 0;
    virtual const char* getHardwareRevision() const = 0;
    virtual const char* getMediaSerial() const = 0;
    virtual bool isDevicePresent() const = 0;
    virtual bool isMediaPresent() const = 0;
    virtual EBusType getBusType() const = 0;
    virtual uint32_t getLogicalDeviceCount() const = 0;
    // nullptr past the end.
    virtual const char* getLogicalDeviceIdentifier(uint32_t index) const = 0;
    virtual uint32_t getPortNumber() const = 0;
};

}  // namespace Devices
