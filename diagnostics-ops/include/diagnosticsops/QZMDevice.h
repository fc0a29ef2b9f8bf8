#pragma once
// What the card operations need of a device: the narrow view of the program's
// device wrappers. The program's wrappers implement it over the device layer;
// tests implement it over image files and loop devices.
//
// A wrapper belongs to its finder (the program's controller) and stays valid
// while a run uses it: the finder does not refresh its lists while a worker
// exists. Texts are UTF-8.
#include <cstdint>
#include <string>

#include "devices/DeviceTypes.h"
#include "devices/MediumIdentity.h"
#include "devices/PartitionPresence.h"

namespace Translation {
class Variables;
}

class QZMDevice {
public:
    virtual ~QZMDevice() = default;

    // "PD:" or "LD:" + instance id; fixed for the wrapper's life.
    virtual const std::string& getIdentifier() const = 0;
    virtual Devices::EDeviceClass getDeviceClass() const = 0;
    virtual uint32_t getBlockSize() const = 0;
    virtual uint64_t getBlockCount() const = 0;
    // The path that opens the device (its block node, or an image file).
    virtual std::string getDevicePath() const = 0;
    // Shortest mount point of a volume; empty for a disk or an unmounted volume.
    virtual std::string getMountPoint() const = 0;
    // Every mount point of a volume (a disk has none).
    virtual uint32_t getMountCount() const = 0;
    virtual std::string getMountPointAt(uint32_t index) const = 0;
    // Volumes of a disk; 0 and null for other classes or a bad index.
    virtual uint32_t getLogicalDeviceCount() const = 0;
    virtual QZMDevice* getLogicalDevice(uint32_t index) const = 0;
    // Adds the device's named properties to `variables` (names already there
    // keep their values). Nothing by default.
    virtual void exportProperties(Translation::Variables& variables) const { (void)variables; }
    // The medium in the device as the last scan found it; nothing known by
    // default.
    virtual Devices::MediumIdentity getMediumIdentity() const { return {}; }
    // The medium in the device now (a run's worker asks right before each
    // operation).
    virtual Devices::MediumIdentity readMediumIdentity() const { return getMediumIdentity(); }
    // Whether a volume's partition is still in its disk's partition table as
    // the disk holds it now (a run's worker asks right before each operation:
    // one before may have written over the table). True by default, for disks
    // and image files, and when it cannot be told.
    virtual bool isInPartitionTable() const { return true; }
    // Where a volume's partition lies on its disk now and the file system it
    // holds (recorded when an operation is queued, compared right before it
    // runs). Nothing known by default, for disks and image files.
    virtual Devices::VolumePlace readVolumePlace() const { return {}; }
};

// Finds the wrapper of a device identifier: disks first, then volumes.
class QZMDeviceFinder {
public:
    virtual ~QZMDeviceFinder() = default;
    virtual QZMDevice* findPhysicalDevice(const std::string& identifier) = 0;
    virtual QZMDevice* findLogicalDevice(const std::string& identifier) = 0;
};
