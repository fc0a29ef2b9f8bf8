/*
 * Builds the lists of volumes and drives, links them to each other, and keeps a separate list of
 * image files added by the caller. A refresh reads the mount points, collects device records from
 * the DeviceSystem, links drives to volumes by disk extents or by a shared node, and then builds
 * the device objects, volumes before drives. The links are identifier strings, not pointers, so
 * following one means a lookup in the manager. Pointers returned by the find and get methods stay
 * owned by the manager: those to volumes and drives end with the next refresh, those to image
 * files with their removal.
 */
#include "devices/linux/DeviceManagerImpl.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>
#include <utility>

#include "AnswerLimit.h"
#include "devices/BlockReader.h"
#include "devices/BlockWriter.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/VirtualDevice.h"
#include "devices/linux/LogicalDeviceImpl.h"
#include "devices/linux/NaturalOrder.h"
#include "devices/linux/PhysicalDeviceImpl.h"
#include "devices/linux/SysfsDeviceSystem.h"
#include "devices/linux/VirtualDeviceImpl.h"
#include "framework/FileSystem.h"
#include "framework/LogEntry.h"

namespace Devices {

// The new manager has empty lists until refresh() is called, as neither this method nor the
// constructor enumerates devices.
std::unique_ptr<DeviceManager> DeviceManager::create() {
    return std::make_unique<Linux::DeviceManagerImpl>(std::make_unique<Linux::SysfsDeviceSystem>());
}

}  // namespace Devices

namespace Devices::Linux {

namespace {

// What the probes of slow cards may take in all in one refresh, past the
// first limit of each.
constexpr std::chrono::milliseconds kRefreshSlowProbeBudget{5000};

// Searches in list order and returns the first match, as a pointer the list still owns. The null
// results are cast so that all return statements deduce the same pointer type.
template <class List>
auto* findByIdentifier(const List& list, const char* identifier) {
    using Element = typename List::value_type::element_type;
    if (identifier == nullptr) return static_cast<Element*>(nullptr);
    for (const auto& device : list) {
        if (std::strcmp(device->getIdentifier(), identifier) == 0) return device.get();
    }
    return static_cast<Element*>(nullptr);
}

// An index past the end gives null, so with an empty list even index 0 does.
template <class List>
auto* getByIndex(const List& list, uint32_t index) {
    using Element = typename List::value_type::element_type;
    return index < list.size() ? list[index].get() : static_cast<Element*>(nullptr);
}

// Adding and removing both go through here, so two spellings of a path that normalize alike name
// the same virtual device. The path must not be null; both callers check that first.
std::string normalizedImagePath(const char* path) {
    std::string normalized(path);
    Files::normalizePath(normalized);
    return normalized;
}

}  // namespace

DeviceManagerImpl::DeviceManagerImpl(std::unique_ptr<DeviceSystem> system)
    : m_system(std::move(system)) {
    // Critical-error dialogs do not exist here; the line keeps the log comparable.
    KX_LOG(Log::llDebug) << "Error mode: critical errors fail without a dialog";
    // The system is used at once, so the constructor must be given one that is not null.
    KX_LOG(Log::llNotice) << "Version: " << m_system->describeSystem();
}

// The body runs before the members are destroyed, so the devices, which are given a pointer to
// this manager, end while m_system still exists, whatever the order of the members in the class.
DeviceManagerImpl::~DeviceManagerImpl() {
    m_physicalDevices.clear();
    m_logicalDevices.clear();
    m_virtualDevices.clear();
}

void DeviceManagerImpl::buildMountPointMap() {
    m_mountPoints.clear();
    std::vector<MountEntry> entries = m_system->listMountPoints();
    // Sorted by mount point so that each volume's points come in ascending order.
    // The stable sort keeps the system's listing order within one point.
    std::stable_sort(entries.begin(), entries.end(), [](const MountEntry& a, const MountEntry& b) {
        return a.mountPoint < b.mountPoint;
    });
    // With sda1 on /mnt, sda2 on / and later sdb1 on /mnt, the sorted order is / (sda2), /mnt
    // (sda1), /mnt (sdb1). The sda1 entry is skipped because the next one has the same point, so
    // only sda2 and sdb1 enter the map.
    for (size_t i = 0; i < entries.size(); ++i) {
        // A later mount on the same point hides the earlier one: only the last counts.
        if (i + 1 < entries.size() && entries[i + 1].mountPoint == entries[i].mountPoint) continue;
        KX_LOG(Log::llDebug) << "buildMountPointMap: DR=" << entries[i].mountPoint
                             << " VN=" << entries[i].volumeName;
        m_mountPoints.emplace(entries[i].volumeName, entries[i].mountPoint);
    }
}

// The name must have the form that listMountPoints() reports, since it is looked up as a key. What
// mountPoints held before is dropped, and a volume that is not mounted leaves it empty.
void DeviceManagerImpl::matchMountPoints(const std::string& volumeName,
                                         std::vector<std::string>& mountPoints) const {
    mountPoints.clear();
    KX_LOG(Log::llDebug) << "Matching MP for " << volumeName;
    const auto range = m_mountPoints.equal_range(volumeName);
    for (auto it = range.first; it != range.second; ++it) {
        KX_LOG(Log::llDebug) << "Matched " << volumeName << " to " << it->second;
        mountPoints.push_back(it->second);
    }
}

namespace {

using LinkMap = std::multimap<std::string, std::string>;

// The two maps mirror each other. A link entered in only one of them would show a volume under a
// drive that the volume itself does not name.
void addLink(LinkMap& driveToVolume, LinkMap& volumeToDrive, const std::string& drive,
             const std::string& volume) {
    driveToVolume.emplace(drive, volume);
    volumeToDrive.emplace(volume, drive);
}

// Equal keys of a multimap keep their insertion order, so a drive lists its volumes in the order
// refresh() walked them. An unknown key gives an empty list.
std::vector<std::string> linkedTo(const LinkMap& links, const std::string& key) {
    std::vector<std::string> linked;
    const auto range = links.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) linked.push_back(it->second);
    return linked;
}

// Drops extents that hold a later extent of the same disk (the container of
// logical partitions), so a volume inside links to the disk once.
std::vector<DiskExtent> withoutContainers(std::vector<DiskExtent> extents) {
    // The index moves on only when nothing was dropped, since an erase brings the next extent to
    // the same place. With extents 0-100, 100-400 and 110-200 on one disk, the second holds the
    // third and is erased, which leaves 0-100 and 110-200. Only later extents are compared, so a
    // container has to come before its contents. Of two equal extents the later one stays.
    for (size_t i = 0; i < extents.size();) {
        bool dropped = false;
        for (size_t j = i + 1; j < extents.size(); ++j) {
            if (extents[j].DiskNumber == extents[i].DiskNumber && extentLiesWithin(extents[j], extents[i])) {
                extents.erase(extents.begin() + static_cast<std::ptrdiff_t>(i));
                dropped = true;
                break;
            }
        }
        if (!dropped) ++i;
    }
    return extents;
}

// Called only for optical, write-once and floppy drives, so the default case stands for floppies.
// The result refers into info and ends with it.
const std::set<std::string>& drivePathsOf(const DeviceInfo& info) {
    switch (info.InterfaceClass) {
    case icCDROM: return info.CDROMDIPaths;
    case icWriteOnceDisk: return info.WriteOnceDiskDIPaths;
    default: return info.FloppyDIPaths;
    }
}

// Has to choose by the same classes as drivePathsOf(), so that the message names the set that was
// counted.
const char* drivePathsMessage(EInterfaceClass interfaceClass) {
    switch (interfaceClass) {
    case icCDROM: return "Unhandled number of CDROMDIPaths:";
    case icWriteOnceDisk: return "Unhandled number of WriteOnceDiskDIPaths:";
    default: return "Unhandled number of FloppyDIPaths:";
    }
}

}  // namespace

// Rebuilds everything but the virtual devices. The result is resOK even when drives were left out,
// which only the log shows.
ResultCode DeviceManagerImpl::refresh() {
    // The probes of slow cards share a few seconds in all (see AnswerLimit.h).
    const SlowProbeBudget slowProbes(kRefreshSlowProbeBudget);
    // Before the volumes are built: each reads its mount points from the map.
    buildMountPointMap();
    m_physicalDevices.clear();
    m_logicalDevices.clear();

    // Identifier -> record; the first class that reports a device keeps it.
    std::map<std::string, DeviceInfo, NaturalOrder> volumes;
    std::map<std::string, DeviceInfo, NaturalOrder> drives;
    for (const InterfaceClass& interfaceClass : storageInterfaceClasses) {
        const EInterfaceClass id = interfaceClass.id;
        // These two checks leave out drives only. Volumes come from the volume classes, which are
        // not filtered, so the volume of a skipped drive can still be listed.
        if (id == icFloppy && !m_includeFloppies) continue;
        if ((id == icCDROM || id == icWriteOnceDisk) && !m_includeOptical) continue;
        KX_LOG(Log::llDebug) << "Enumerating " << interfaceClass.name << " {"
                             << interfaceClass.guid << "}";
        const bool isVolume = id == icVolume || id == icHiddenVolume;
        for (DeviceInfo& info : m_system->enumerateClass(id)) {
            // Built before the record is moved away. The form must match the identifier the device
            // object makes for itself, because lookups compare with that one: an InstanceID of
            // sda1 gives LD:sda1 both here and in LogicalDeviceImpl.
            std::string identifier = (isVolume ? "LD:" : "PD:") + info.InstanceID;
            (isVolume ? volumes : drives).emplace(std::move(identifier), std::move(info));
        }
    }
    for (const auto& entry : volumes) entry.second.dump();
    for (const auto& entry : drives) entry.second.dump();

    LinkMap driveToVolume;
    LinkMap volumeToDrive;
    // Links each drive to its volumes and erases the drives that are not to be listed. A disk
    // stays even without volumes, an optical, write-once or floppy drive stays only when its
    // volume is found, and other classes go. Volumes are not erased here, linked or not.
    for (auto drive = drives.begin(); drive != drives.end();) {
        const DeviceInfo& info = drive->second;
        bool keep = true;
        if (info.InterfaceClass == icDisk) {
            const std::vector<DiskExtent> diskExtents = withoutContainers(info.Extents);
            // One extent inside the disk is enough for a link, so a volume with extents on two
            // disks is linked to both.
            for (const auto& volume : volumes) {
                for (const DiskExtent& outer : diskExtents)
                    for (const DiskExtent& inner : volume.second.Extents)
                        if (extentLiesWithin(inner, outer))
                            addLink(driveToVolume, volumeToDrive, drive->first, volume.first);
            }
        } else if (info.InterfaceClass == icCDROM || info.InterfaceClass == icWriteOnceDisk ||
                   info.InterfaceClass == icFloppy) {
            // A drive and the volume of its medium open through the same node.
            const std::set<std::string>& paths = drivePathsOf(info);
            // The match below goes by the name of a single node, so a drive with no path or with
            // several cannot be matched.
            if (paths.size() != 1) {
                KX_LOG(Log::llError) << drivePathsMessage(info.InterfaceClass);
                info.dump();
                keep = false;
            } else {
                // Drive and volume may carry different paths, so the names volumeName() gives for
                // them are compared, not the paths.
                const std::string driveName = m_system->volumeName(*paths.begin());
                bool found = false;
                for (const auto& volume : volumes) {
                    // A volume with no path or several names no single node and is passed over.
                    // The first match ends the search, so such a drive gets one volume.
                    if (volume.second.VolumeDIPaths.size() != 1) continue;
                    if (m_system->volumeName(*volume.second.VolumeDIPaths.begin()) != driveName) continue;
                    addLink(driveToVolume, volumeToDrive, drive->first, volume.first);
                    found = true;
                    break;
                }
                if (!found) {
                    KX_LOG(Log::llError) << "Could not find volume for:";
                    info.dump();
                    keep = false;
                }
            }
        } else {
            keep = false;
        }
        // erase() returns the element after the erased one, so the loop goes on without touching a
        // dead iterator. After an erase, info refers to a record that is gone and must not be
        // used.
        drive = keep ? std::next(drive) : drives.erase(drive);
    }

    // Volumes first: a disk asks for the types of its volumes while it is built.
    for (const auto& volume : volumes) {
        m_logicalDevices.push_back(std::make_unique<LogicalDeviceImpl>(
            this, volume.second, linkedTo(volumeToDrive, volume.first)));
    }
    // The records and the link maps end with this function, so a device has to keep for itself
    // what it needs of them later.
    for (const auto& drive : drives) {
        m_physicalDevices.push_back(std::make_unique<PhysicalDeviceImpl>(
            this, drive.second, linkedTo(driveToVolume, drive.first)));
    }
    logDeviceMaps();
    return resOK;
}

// Reads the finished device objects, not the link maps, so it must run after both lists are
// filled. A volume that is not found by its identifier is logged without mount points.
void DeviceManagerImpl::logDeviceMaps() const {
    KX_LOG(Log::llDebug) << "==BEGIN PHYSICAL DEVICE MAP==";
    for (const auto& drive : m_physicalDevices) {
        KX_LOG(Log::llDebug) << "  " << drive->getIdentifier();
        for (uint32_t i = 0; i < drive->getLogicalDeviceCount(); ++i) {
            const char* identifier = drive->getLogicalDeviceIdentifier(i);
            KX_LOG(Log::llDebug) << "    " << identifier;
            if (const LogicalDevice* volume = findLogicalDevice(identifier)) {
                for (uint32_t m = 0; m < volume->getMountCount(); ++m)
                    KX_LOG(Log::llDebug) << "      " << volume->getMountPoint(m);
            }
        }
    }
    KX_LOG(Log::llDebug) << "==END PHYSICAL DEVICE MAP==";
    KX_LOG(Log::llDebug) << "==BEGIN LOGICAL DEVICE MAP==";
    for (const auto& volume : m_logicalDevices) {
        KX_LOG(Log::llDebug) << "  " << volume->getIdentifier();
        for (uint32_t m = 0; m < volume->getMountCount(); ++m)
            KX_LOG(Log::llDebug) << "    " << volume->getMountPoint(m);
        for (uint32_t i = 0; i < volume->getPhysicalDeviceCount(); ++i)
            KX_LOG(Log::llDebug) << "    " << volume->getPhysicalDeviceIdentifier(i);
    }
    KX_LOG(Log::llDebug) << "==END LOGICAL DEVICE MAP==";
}

uint32_t DeviceManagerImpl::getPhysicalDeviceCount() const {
    return static_cast<uint32_t>(m_physicalDevices.size());
}

PhysicalDevice* DeviceManagerImpl::findPhysicalDevice(const char* identifier) const {
    return findByIdentifier(m_physicalDevices, identifier);
}

PhysicalDevice* DeviceManagerImpl::getPhysicalDevice(uint32_t index) const {
    return getByIndex(m_physicalDevices, index);
}

uint32_t DeviceManagerImpl::getLogicalDeviceCount() const {
    return static_cast<uint32_t>(m_logicalDevices.size());
}

LogicalDevice* DeviceManagerImpl::findLogicalDevice(const char* identifier) const {
    return findByIdentifier(m_logicalDevices, identifier);
}

LogicalDevice* DeviceManagerImpl::getLogicalDevice(uint32_t index) const {
    return getByIndex(m_logicalDevices, index);
}

uint32_t DeviceManagerImpl::getVirtualDeviceCount() const {
    return static_cast<uint32_t>(m_virtualDevices.size());
}

VirtualDevice* DeviceManagerImpl::findVirtualDevice(const char* identifier) const {
    return findByIdentifier(m_virtualDevices, identifier);
}

VirtualDevice* DeviceManagerImpl::getVirtualDevice(uint32_t index) const {
    return getByIndex(m_virtualDevices, index);
}

ResultCode DeviceManagerImpl::addVirtualDevice(const char* imagePath, uint64_t startOffset,
                                               uint64_t endOffset, uint32_t blockSize) {
    if (imagePath == nullptr || *imagePath == '\0') return resInvalidParameter;
    // A block size of 0 or an inverted range would make the block count meaningless
    // (division by zero, or an unsigned underflow to nearly 2^64 blocks). An end of
    // 0 or equal to the start means "to the end of the file".
    const bool toEndOfFile = endOffset == 0 || endOffset == startOffset;
    // For a start of 4096, an end of 8192 is a range, an end of 0 or 4096 means the rest of the
    // file, and an end of 1024 is refused.
    if (blockSize == 0 || (!toEndOfFile && endOffset < startOffset)) return resInvalidParameter;
    const std::string path = normalizedImagePath(imagePath);
    // The path is looked up as an identifier, so refusing a duplicate depends on a virtual device
    // using its normalized image path as its identifier.
    if (findVirtualDevice(path.c_str()) != nullptr) return resInvalidParameter;
    m_virtualDevices.push_back(
        std::make_unique<VirtualDeviceImpl>(this, path, startOffset, endOffset, blockSize));
    return resOK;
}

// The erase destroys the device, so pointers to it end here, and the indexes of the devices after
// it move down by one.
ResultCode DeviceManagerImpl::removeVirtualDevice(const char* imagePath) {
    if (imagePath == nullptr) return resNotFound;
    const std::string path = normalizedImagePath(imagePath);
    const auto it = std::find_if(m_virtualDevices.begin(), m_virtualDevices.end(),
                                 [&](const auto& device) { return path == device->getImagePath(); });
    if (it == m_virtualDevices.end()) return resNotFound;
    m_virtualDevices.erase(it);
    return resOK;
}

// Ends the reader, which must not be used afterwards. Null is accepted, as delete does nothing
// with it.
void DeviceManagerImpl::releaseBlockReader(Utils::BlockReader* reader) {
    delete reader;
}

// The same rule holds as for readers: the pointer is dead afterwards, and null does nothing.
void DeviceManagerImpl::releaseBlockWriter(Utils::BlockWriter* writer) {
    delete writer;
}

}  // namespace Devices::Linux
