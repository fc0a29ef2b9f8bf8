/*
 * Answers questions about a volume, a physical device or a disk image by identifier instead of by
 * pointer. A source stores its owner, its kind and a copy of the identifier; each question finds
 * the device again through the owner's manager and forwards to it. When the device is gone, or the
 * question belongs to another kind, the caller gets a fixed fallback such as null, zero or an
 * unknown type. The owner must therefore outlive its sources.
 */
#include "engine/Source.h"

#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/VirtualDevice.h"
#include "engine/SourceList.h"

namespace KX {

namespace {
// Both the device and its identifier may be null, and std::string cannot be built from a null
// pointer. The result is a copy, so it outlives the device object.
std::string identifierOf(const Devices::Device* device) {
    const char* id = device ? device->getIdentifier() : nullptr;
    return id ? std::string(id) : std::string();
}
}  // namespace

Source::Source(const SourceList* owner) : m_owner(owner) {}

// A null device gives kindNone, so later questions take their fallback answers.
Source::Source(const SourceList* owner, const Devices::LogicalDevice* volume)
    : m_owner(owner), m_kind(volume ? kindVolume : kindNone), m_identifier(identifierOf(volume)) {}

// The static type of the pointer picks the kind, which lets one template in the source list build
// all three kinds.
Source::Source(const SourceList* owner, const Devices::PhysicalDevice* device)
    : m_owner(owner), m_kind(device ? kindPhysical : kindNone), m_identifier(identifierOf(device)) {}

Source::Source(const SourceList* owner, const Devices::VirtualDevice* image)
    : m_owner(owner), m_kind(image ? kindImage : kindNone), m_identifier(identifierOf(image)) {}

// Identity is owner, kind and identifier. The device is not looked up, so two sources for an
// unplugged device still compare as equal.
bool Source::differsFrom(const Source& other) const {
    return m_owner != other.m_owner || m_kind != other.m_kind ||
           m_identifier != other.m_identifier;
}

// Every question looks the device up afresh: the manager replaces its device
// objects on refresh, and a pointer kept from before would dangle.
Devices::PhysicalDevice* Source::physical() const {
    // The kind check comes before the lookup, so an identifier is searched only among devices of
    // its own kind.
    if (m_kind != kindPhysical || !m_owner) return nullptr;
    return m_owner->getDeviceManager().findPhysicalDevice(m_identifier.c_str());
}

Devices::LogicalDevice* Source::volume() const {
    if (m_kind != kindVolume || !m_owner) return nullptr;
    return m_owner->getDeviceManager().findLogicalDevice(m_identifier.c_str());
}

Devices::VirtualDevice* Source::image() const {
    if (m_kind != kindImage || !m_owner) return nullptr;
    return m_owner->getDeviceManager().findVirtualDevice(m_identifier.c_str());
}

// Serves the questions that all kinds share; those for one kind call volume(), physical() or
// image() directly.
Devices::Device* Source::getDevice() const {
    switch (m_kind) {
        case kindVolume: return volume();
        case kindPhysical: return physical();
        case kindImage: return image();
        default: return nullptr;
    }
}

const char* Source::getName() const {
    // Comes from the source itself, so it is available even when the device can no longer be
    // found. It is null only for kindNone.
    return m_kind == kindNone ? nullptr : m_identifier.c_str();
}

const char* Source::getUniquePath() const {
    const Devices::Device* d = getDevice();
    return d ? d->getUniquePath() : nullptr;
}

const char* Source::getPropertyIdentifier() const {
    const Devices::Device* d = getDevice();
    return d ? d->getPropertyIdentifier() : nullptr;
}

bool Source::hasReadAccess() const {
    const Devices::Device* d = getDevice();
    return d && d->hasReadAccess();
}

bool Source::hasWriteAccess() const {
    const Devices::Device* d = getDevice();
    return d && d->hasWriteAccess();
}

bool Source::isReadOnly() const {
    const Devices::Device* d = getDevice();
    // A missing device counts as read-only, the cautious answer for a caller about to write.
    return d ? d->isReadOnly() : true;
}

bool Source::isReady() const {
    const Devices::Device* d = getDevice();
    return d && d->isReady();
}

bool Source::isAnswering() const {
    const Devices::Device* d = getDevice();
    // A missing device counts as answering, so false means that a device was found and does not
    // answer. isReady() gives the opposite result for a missing device.
    return !d || d->isAnswering();
}

uint32_t Source::getBlockSize() const {
    const Devices::Device* d = getDevice();
    return d ? d->getBlockSize() : 0;
}

uint64_t Source::getBlockCount() const {
    const Devices::Device* d = getDevice();
    return d ? d->getBlockCount() : 0;
}

bool Source::isNotWritable() const {
    const Devices::Device* d = getDevice();
    // False when the device is missing, whereas isReadOnly() then says true. The two also ask the
    // device different questions, so one cannot stand in for the other.
    return d ? !d->isWritable() : false;
}

bool Source::containsPath(const char* path) const {
    const Devices::Device* d = getDevice();
    return d && path && d->containsPath(path);
}

// Asks first whether the path lies on this source, whatever its kind. For a volume it then asks
// each physical device beneath it, which also catches a path on another volume of the same disk.
bool Source::sharesDiskWithPath(const char* path) const {
    if (containsPath(path)) return true;
    const Devices::LogicalDevice* d = volume();
    if (d == nullptr || path == nullptr) return false;
    for (uint32_t i = 0; i < d->getPhysicalDeviceCount(); ++i) {
        const char* id = d->getPhysicalDeviceIdentifier(i);
        // Safe without a check of m_owner, because volume() returns a device only when there is an
        // owner. A disk that is not found is passed over and the search goes on.
        const Devices::PhysicalDevice* disk = id ? m_owner->getDeviceManager().findPhysicalDevice(id) : nullptr;
        if (disk != nullptr && disk->containsPath(path)) return true;
    }
    return false;
}

Devices::EPhysicalDeviceType Source::getPhysicalDeviceType() const {
    // This and the following hardware questions apply to physical devices; a volume or an image
    // gets the fallback even though a disk may lie beneath it.
    const auto* d = physical();
    return d ? d->getDeviceType() : Devices::pdtUnknown;
}

const char* Source::getHardwareVendor() const {
    const auto* d = physical();
    return d ? d->getHardwareVendor() : nullptr;
}

const char* Source::getHardwareModel() const {
    const auto* d = physical();
    return d ? d->getHardwareModel() : nullptr;
}

const char* Source::getHardwareSerial() const {
    const auto* d = physical();
    return d ? d->getHardwareSerial() : nullptr;
}

const char* Source::getHardwareRevision() const {
    const auto* d = physical();
    return d ? d->getHardwareRevision() : nullptr;
}

const char* Source::getMediaSerial() const {
    const auto* d = physical();
    return d ? d->getMediaSerial() : nullptr;
}

bool Source::isDevicePresent() const {
    const auto* d = physical();
    return d && d->isDevicePresent();
}

bool Source::isMediaPresent() const {
    const auto* d = physical();
    return d && d->isMediaPresent();
}

Devices::EBusType Source::getBusType() const {
    const auto* d = physical();
    return d ? d->getBusType() : Devices::btUnknown;
}

uint32_t Source::getLogicalDeviceCount() const {
    const auto* d = physical();
    return d ? d->getLogicalDeviceCount() : 0;
}

const char* Source::getFirstLogicalDeviceIdentifier() const {
    const auto* d = physical();
    return d ? d->getLogicalDeviceIdentifier(0) : nullptr;
}

// The identifier comes from the device, but the result is looked up in the owner's list. It is
// null when the volume is not in that list, for example before a refresh has added it. The list
// owns the returned source.
const Source* Source::getFirstVolume() const {
    const char* id = getFirstLogicalDeviceIdentifier();
    return id && m_owner ? m_owner->findVolume(id) : nullptr;
}

Devices::ELogicalDeviceType Source::getLogicalDeviceType() const {
    // From here the questions need a volume, so a physical device reports no mounts, no label and
    // zero blocks.
    const auto* d = volume();
    return d ? d->getDeviceType() : Devices::ldtUnknown;
}

uint32_t Source::getMountCount() const {
    const auto* d = volume();
    return d ? d->getMountCount() : 0;
}

const char* Source::getMountPoint(uint32_t index) const {
    const auto* d = volume();
    return d ? d->getMountPoint(index) : nullptr;
}

uint32_t Source::getPhysicalDeviceCount() const {
    const auto* d = volume();
    return d ? d->getPhysicalDeviceCount() : 0;
}

const char* Source::getPhysicalDeviceIdentifier(uint32_t index) const {
    const auto* d = volume();
    return d ? d->getPhysicalDeviceIdentifier(index) : nullptr;
}

// Counterpart of getFirstVolume(): it goes from a volume to the first disk beneath it. A volume on
// several disks yields the one at index 0 only.
const Source* Source::getFirstPhysicalDevice() const {
    const char* id = getPhysicalDeviceIdentifier(0);
    return id && m_owner ? m_owner->findDevice(id) : nullptr;
}

const char* Source::getVolumeLabel() const {
    const auto* d = volume();
    return d ? d->getVolumeLabel() : nullptr;
}

const char* Source::getVolumeSerial() const {
    const auto* d = volume();
    return d ? d->getVolumeSerial() : nullptr;
}

bool Source::isFormatted() const {
    const auto* d = volume();
    return d && d->isFormatted();
}

// Zero can mean a full volume or one that was not found; the value alone does not tell them apart.
uint64_t Source::getFreeBlockCount() const {
    const auto* d = volume();
    return d ? d->getFreeBlockCount() : 0;
}

uint64_t Source::getUsedBlockCount() const {
    const auto* d = volume();
    return d ? d->getUsedBlockCount() : 0;
}

uint64_t Source::getFreeReservedBlockCount() const {
    const auto* d = volume();
    return d ? d->getFreeReservedBlockCount() : 0;
}

const char* Source::getImagePath() const {
    const auto* d = image();
    return d ? d->getImagePath() : nullptr;
}

uint64_t Source::getStartOffset() const {
    // Zero is also the answer for a source that is not an image.
    const auto* d = image();
    return d ? d->getStartOffset() : 0;
}

uint64_t Source::getEndOffset() const {
    const auto* d = image();
    return d ? d->getEndOffset() : 0;
}

}  // namespace KX
