#pragma once
// What the device system reports about one present device of an interface class:
// the record a refresh turns into a physical or logical device. Plain copyable
// value; texts are UTF-8.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "devices/linux/StorageInterfaceClasses.h"

namespace Devices::Linux {

// One extent of a volume or partition on a disk.
struct DiskExtent {
    uint32_t DiskNumber = UINT32_MAX;  // all bits set when unknown
    uint64_t Offset = 0;               // first byte on that disk
    uint64_t Length = 0;               // bytes
};

struct DeviceInfo {
    EInterfaceClass InterfaceClass = icDisk;
    // Stable name of the device (for example its sysfs device path); the device
    // identifier is "PD:" or "LD:" followed by it.
    std::string InstanceID;
    // Device nodes that open the device, per class, each sorted and unique.
    std::set<std::string> VolumeDIPaths;
    std::set<std::string> DiskDIPaths;
    std::set<std::string> CDROMDIPaths;
    std::set<std::string> WriteOnceDiskDIPaths;
    std::set<std::string> FloppyDIPaths;
    std::vector<DiskExtent> Extents;
    uint32_t PortNumber = 0;
};

}  // namespace Devices::Linux
