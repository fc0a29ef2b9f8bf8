#pragma once
// A reference to one recoverable source: a volume, a physical device or an image
// file, offered by the engine's source lists (SourceList).
//
// A source keeps its device's identifier, not the device object: the device
// manager replaces its physical and logical device objects on every refresh, so
// each question looks the device up again by identifier. A kept source (or a copy
// of it) therefore always answers for the device the manager lists now; once its
// device is no longer listed it answers like an empty source, apart from its kind
// and name.
//
// Copies are cheap and compare equal. Texts come from the device object and are
// valid until the manager's next refresh (image files: until they are removed).
// No locking: use sources on the thread that owns the engine, or from a pass while
// the lists cannot change.
#include <cstdint>
#include <string>

#include "devices/DeviceTypes.h"

namespace Devices {
class Device;
class LogicalDevice;
class PhysicalDevice;
class VirtualDevice;
}  // namespace Devices

namespace KX {

class SourceList;

class Source {
public:
    // Kinds follow the device class numbers.
    enum Kind : int32_t { kindNone = 0, kindPhysical = 1, kindVolume = 2, kindImage = 3 };

    explicit Source(const SourceList* owner);
    Source(const SourceList* owner, const Devices::LogicalDevice* volume);
    Source(const SourceList* owner, const Devices::PhysicalDevice* device);
    Source(const SourceList* owner, const Devices::VirtualDevice* image);

    // True when owner, kind or device differ.
    bool differsFrom(const Source& other) const;
    bool operator==(const Source& other) const { return !differsFrom(other); }

    const SourceList* getOwner() const { return m_owner; }
    int32_t getKind() const { return m_kind; }

    // The device identifier; null for an empty source.
    const char* getName() const;
    const char* getUniquePath() const;
    const char* getPropertyIdentifier() const;
    bool hasReadAccess() const;
    bool hasWriteAccess() const;
    bool isReadOnly() const;
    bool isReady() const;
    // False while its medium does not answer reads (see Devices::Device).
    bool isAnswering() const;
    uint32_t getBlockSize() const;
    uint64_t getBlockCount() const;
    bool isNotWritable() const;
    bool containsPath(const char* path) const;
    // containsPath, widened to the whole disk: for a volume, also a path on
    // any other volume of the disk it lies on.
    bool sharesDiskWithPath(const char* path) const;

    // The device as the manager lists it now; null for an empty source or a device
    // that is gone.
    Devices::Device* getDevice() const;

    // Physical devices (answers of "no device" otherwise: 0, false, null).
    Devices::EPhysicalDeviceType getPhysicalDeviceType() const;
    const char* getHardwareVendor() const;
    const char* getHardwareModel() const;
    const char* getHardwareSerial() const;
    const char* getHardwareRevision() const;
    const char* getMediaSerial() const;
    bool isDevicePresent() const;
    bool isMediaPresent() const;
    Devices::EBusType getBusType() const;
    uint32_t getLogicalDeviceCount() const;
    const char* getFirstLogicalDeviceIdentifier() const;
    // The listed volume of the first logical device identifier; null when none.
    const Source* getFirstVolume() const;

    // Volumes.
    Devices::ELogicalDeviceType getLogicalDeviceType() const;
    uint32_t getMountCount() const;
    const char* getMountPoint(uint32_t index) const;
    uint32_t getPhysicalDeviceCount() const;
    const char* getPhysicalDeviceIdentifier(uint32_t index) const;
    const Source* getFirstPhysicalDevice() const;
    const char* getVolumeLabel() const;
    const char* getVolumeSerial() const;
    bool isFormatted() const;
    uint64_t getFreeBlockCount() const;
    uint64_t getUsedBlockCount() const;
    uint64_t getFreeReservedBlockCount() const;

    // Image files.
    const char* getImagePath() const;
    uint64_t getStartOffset() const;
    uint64_t getEndOffset() const;

private:
    Devices::PhysicalDevice* physical() const;
    Devices::LogicalDevice* volume() const;
    Devices::VirtualDevice* image() const;

    const SourceList* m_owner;
    int32_t m_kind = kindNone;
    std::string m_identifier;
};

}  // namespace KX
