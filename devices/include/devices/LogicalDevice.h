#pragma once
// A volume. Links to the disks it lies on are held as their identifiers.
// Every indexed getter gives nullptr past the end.
#include <cstdint>

#include "devices/Device.h"

namespace Devices {

class LogicalDevice : public Device {
public:
    virtual ELogicalDeviceType getDeviceType() const = 0;
    virtual uint32_t getDosDeviceNameCount() const = 0;
    virtual const char* getDosDeviceName(uint32_t index) const = 0;
    virtual uint32_t getMountCount() const = 0;
    virtual const char* getMountPoint(uint32_t index) const = 0;
    virtual uint32_t getPhysicalDeviceCount() const = 0;
    virtual const char* getPhysicalDeviceIdentifier(uint32_t index) const = 0;
    virtual const char* getVolumeLabel() const = 0;
    virtual const char* getVolumeSerial() const = 0;
    virtual bool isFormatted() const = 0;
    virtual uint64_t getFreeBlockCount() const = 0;
    virtual uint64_t getUsedBlockCount() const = 0;
    virtual uint64_t getFreeReservedBlockCount() const = 0;
};

}  // namespace Devices
