#pragma once
// What the device system reports about one present device of an interface class:
// the record a refresh turns into a physical or logical device. Plain copyable
// value; texts are UTF-8. Filled once by the device system, never updated.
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

// Same disk, and `inner` starts and ends inside `outer` (ends may touch).
bool extentLiesWithin(const DiskExtent& inner, const DiskExtent& outer);

struct DeviceInfo {
    EInterfaceClass InterfaceClass = icDisk;
    // Stable name of the device (its sysfs device path, e.g.
    // "/devices/pci0000:00/.../block/sdb"); the device identifier is "PD:" or
    // "LD:" followed by it.
    std::string InstanceID;
    // The device node ("/dev/sdb").
    std::string PhysicalDeviceObjectName;
    // Bus the device hangs on: "USBSTOR", "IDE", "SBP2", "FDC", "SCSI", or the
    // upper-cased subsystem name ("MMC", "NVME", "VIRTIO"); empty when unknown.
    std::string EnumeratorName;
    // Kind of block device: "disk", "partition", "cdrom", "floppy", "dm", "md".
    std::string Class;
    // The kernel driver of the device, when sysfs names one.
    std::string DriverName;
    std::string DriverDate;
    std::string ProviderName;
    std::string DriverVersion;
    // Device nodes that open the device, per class, each sorted and unique.
    std::set<std::string> VolumeDIPaths;
    std::set<std::string> DiskDIPaths;
    std::set<std::string> CDROMDIPaths;
    std::set<std::string> WriteOnceDiskDIPaths;
    std::set<std::string> FloppyDIPaths;
    std::vector<DiskExtent> Extents;
    uint32_t PortNumber = 0;

    // Identity as the system reports it; texts unchanged (trailing blanks stay).
    std::string Vendor;
    std::string Model;
    std::string Revision;
    std::string Serial;
    // True only where the system hands out the serial as hexadecimal text of
    // byte-swapped pairs; serials read from sysfs are plain text.
    bool SerialIsHex = false;
    bool Removable = false;
    bool ReadOnly = false;
    // No hardware under it (loop, nbd, zram, ...): it takes no drive commands.
    bool Virtual = false;
    // Size as sysfs reports it, for nodes that answer no size request (512-byte units).
    uint64_t SizeSectors = 0;
    uint32_t LogicalBlockSize = 0;
    // Absolute path of the device's sysfs folder in the tree it was read from.
    std::string SysfsPath;

    // Writes the record to the log at debug level, one entry per line.
    void dump() const;
};

}  // namespace Devices::Linux
