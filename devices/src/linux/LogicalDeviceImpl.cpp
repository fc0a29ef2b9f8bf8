/*
 * Holds the state of one volume: its access, type, mount points, geometry, label, serial and free
 * space. The constructor probes the node and runs a first refresh, and a later refresh reads the
 * state again through the manager's DeviceSystem. Mount points come from the map the manager
 * keeps, so that map must be built before a volume is. Block readers and writers are opened with
 * the sizes the last refresh stored, and the read-only flag it set decides whether a writer is
 * given at all.
 */
#include "devices/linux/LogicalDeviceImpl.h"

#include <utility>

#include "NodeAccess.h"
#include "devices/DeviceTexts.h"
#include "devices/linux/DeviceManagerImpl.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"

namespace Devices::Linux {

namespace {

// The pointer refers into the list and holds only until the list changes; for mount points and
// device names that is the next refresh. An index past the end gives null.
template <class List>
const char* elementAt(const List& list, uint32_t index) {
    return index < list.size() ? list[index].c_str() : nullptr;
}

}  // namespace

LogicalDeviceImpl::LogicalDeviceImpl(DeviceManagerImpl* manager, const DeviceInfo& info,
                                     std::vector<std::string> physicalIdentifiers)
    : m_manager(manager), m_info(info), m_physicalIdentifiers(std::move(physicalIdentifiers)) {
    // A record without a volume path leaves before the identifier is set, so such an entry cannot
    // be found by its LD: name.
    if (m_info.VolumeDIPaths.empty()) return;
    m_volumePath = *m_info.VolumeDIPaths.begin();
    m_identifier = "LD:" + m_info.InstanceID;
    if (!probeAccess()) return;
    m_uniquePath = m_volumePath;
    refresh();
    // A refresh that stopped early leaves nothing to open later.
    if (!m_refreshed) m_volumePath.clear();
}

DeviceManager* LogicalDeviceImpl::getManager() const {
    return m_manager;
}

// Runs in the constructor and again in each refresh that has a path. A failed probe returns before
// the type is set, so the type stays as it was. The Removable flag counts only for classes other
// than cdrom and floppy.
bool LogicalDeviceImpl::probeAccess() {
    // Without read access the volume is still listed when its node is there.
    const Platform::WinError error = probeNodeAccess(m_manager->getSystem(), m_volumePath, isOptical(),
                                                     m_info.ReadOnly, m_readAccess, m_writeAccess);
    if (error != Platform::Error::Success) {
        KX_LOG(Log::llWarning) << "CreateFile(" << m_volumePath << "): " << error;
        return false;
    }

    if (m_info.Class == "cdrom") {
        m_deviceType = ldtCDDVD;
    } else if (m_info.Class == "floppy") {
        m_deviceType = ldtFloppy;
    } else {
        // Known from the device itself, mounted or not.
        m_deviceType = m_info.Removable ? ldtRemovableDisk : ldtFixedDisk;
    }
    return true;
}

// Reads the map as the manager last built it, so a mount made since then is not seen when only
// this volume is refreshed.
void LogicalDeviceImpl::readMountPoints() {
    m_dosDeviceNames.clear();
    const std::string volumeName = m_manager->getSystem().volumeName(m_volumePath);
    KX_LOG(Log::llDebug) << "VNFVMP " << m_volumePath << " -> " << volumeName;
    m_manager->matchMountPoints(volumeName, m_mountPoints);
    m_dosDeviceNames.push_back(volumeName);
}

bool LogicalDeviceImpl::readDiskGeometry() {
    // Read into locals first, so a failure leaves the members untouched and refresh() decides what
    // they become.
    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    const Platform::WinError error = m_manager->getSystem().readGeometry(m_info, false, blockSize, blockCount);
    if (error != Platform::Error::Success) {
        // No medium (an empty card reader) is not worth a warning.
        if (error != Platform::Error::NotReady) KX_LOG(Log::llWarning) << "GDG " << m_volumePath << ": " << error;
        return false;
    }
    m_blockSize = blockSize;
    m_blockCount = blockCount;
    return true;
}

bool LogicalDeviceImpl::readOpticalGeometry() {
    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    const Platform::WinError error = m_manager->getSystem().readGeometry(m_info, true, blockSize, blockCount);
    if (error != Platform::Error::Success) {
        if (error != Platform::Error::NotReady) KX_LOG(Log::llWarning) << "GDGEX " << m_volumePath << ": " << error;
        return false;
    }
    // A drive that reports one sector as the disc size holds no readable disc.
    if (blockCount <= 1) {
        // One block of 2048 bytes, for example, is logged as a size of 2048 and counts as no disc.
        KX_LOG(Log::llWarning) << "GDGEX " << m_volumePath << " GD: " << blockCount * blockSize << ", "
                               << blockSize;
        return false;
    }
    m_blockSize = blockSize;
    m_blockCount = blockCount;
    return true;
}

// m_refreshed is set only at the two ends that leave a complete state, and it stays false when the
// path is empty or the probe fails. The constructor relies on this to tell whether the volume is
// usable.
void LogicalDeviceImpl::refresh() {
    m_refreshed = false;
    m_notAnswering = false;
    if (m_volumePath.empty()) return;
    readMountPoints();
    if (!probeAccess()) return;
    const std::string firstMountPoint = m_mountPoints.empty() ? std::string() : m_mountPoints.front();
    if (isOptical()) {
        m_ready = readOpticalGeometry();
        m_readOnly = true;
    } else {
        m_ready = readDiskGeometry();
        // A write-protected card or a read-only mapping is not written.
        m_readOnly = m_info.ReadOnly;
    }
    // A drive without a medium is a valid result, not a failed refresh: everything known of the
    // former medium is cleared and the volume stays listed. Read-only is set so that
    // createBlockWriter() refuses.
    if (!m_ready) {
        m_readOnly = true;
        m_blockSize = 0;
        m_blockCount = 0;
        m_freeBlockCount = m_usedBlockCount = m_freeReservedBlockCount = 0;
        m_volumeLabel.clear();
        m_volumeSerial.clear();
        m_formatted = false;
        m_refreshed = true;
        return;
    }

    // Label and serial come from the medium itself, so an unmounted card shows them too.
    DeviceSystem& system = m_manager->getSystem();
    FileSystemProbe probe;
    // A mounted volume holds a file system, whatever the probe could see.
    if (!system.probeFileSystem(m_volumePath, probe)) {
        KX_LOG(Log::llWarning) << "GVI " << m_volumePath << ": " << Platform::getLastError();
        m_notAnswering = probe.notAnswering;
        m_formatted = !m_mountPoints.empty();
        m_volumeLabel.clear();
        m_volumeSerial.clear();
    } else {
        m_formatted = probe.isFileSystem || !m_mountPoints.empty();
        m_volumeLabel = probe.label;
        m_volumeSerial = volumeSerialFromUuid(probe.uuid);
    }

    // Known from the system without a read, while its disk does not answer.
    if (!m_notAnswering) m_notAnswering = system.isNotAnswering(m_volumePath);

    // Without a mount point the three counts stay 0, which then means unknown and not full.
    m_freeBlockCount = m_usedBlockCount = m_freeReservedBlockCount = 0;
    if (!firstMountPoint.empty()) {
        SpaceInfo space;
        // The divisions need a block size other than 0, as a successful geometry read has to give.
        // With 512-byte blocks, 1000000 bytes free and 900000 available give 1953 free blocks and
        // 100000 / 512 = 195 reserved ones. Of 4096 blocks in all, 4096 - 1953 = 2143 are then
        // used.
        if (system.readSpace(firstMountPoint, space)) {
            m_freeBlockCount = space.freeBytes / m_blockSize;
            const uint64_t reservedBytes =
                space.freeBytes > space.availableBytes ? space.freeBytes - space.availableBytes : 0;
            m_freeReservedBlockCount = reservedBytes / m_blockSize;
            // A file system may report more free space than the volume holds.
            m_usedBlockCount = m_blockCount > m_freeBlockCount ? m_blockCount - m_freeBlockCount : 0;
        } else {
            KX_LOG(Log::llWarning) << "GDFSE " << m_volumePath << ": " << Platform::getLastError();
            m_formatted = false;
        }
    }
    m_refreshed = true;
}

ResultCode LogicalDeviceImpl::createBlockReader(Utils::BlockReader*& reader) {
    return openNodeReader(m_manager->getSystem(), m_volumePath, isOptical(), m_blockSize, m_blockCount,
                          m_optimalBlockCount, reader);
}

ResultCode LogicalDeviceImpl::createBlockWriter(Utils::BlockWriter*& writer) {
    // Covers optical media, write-protected ones and drives without a medium, since refresh() sets
    // the flag for each of these.
    if (m_readOnly) return resReadOnly;
    return openNodeWriter(m_manager->getSystem(), m_volumePath, isOptical(), m_blockSize, m_blockCount,
                          m_optimalBlockCount, writer);
}

bool LogicalDeviceImpl::containsPath(const char* path) const {
    // An empty InstanceID is turned away here, since it names no device that could hold the path.
    if (path == nullptr || *path == '\0' || m_info.InstanceID.empty()) return false;
    return m_manager->getSystem().devicesHoldingPath(path).count(m_info.InstanceID) != 0;
}

uint32_t LogicalDeviceImpl::getDosDeviceNameCount() const {
    return static_cast<uint32_t>(m_dosDeviceNames.size());
}

const char* LogicalDeviceImpl::getDosDeviceName(uint32_t index) const {
    return elementAt(m_dosDeviceNames, index);
}

uint32_t LogicalDeviceImpl::getMountCount() const {
    return static_cast<uint32_t>(m_mountPoints.size());
}

const char* LogicalDeviceImpl::getMountPoint(uint32_t index) const {
    return elementAt(m_mountPoints, index);
}

uint32_t LogicalDeviceImpl::getPhysicalDeviceCount() const {
    return static_cast<uint32_t>(m_physicalIdentifiers.size());
}

const char* LogicalDeviceImpl::getPhysicalDeviceIdentifier(uint32_t index) const {
    return elementAt(m_physicalIdentifiers, index);
}

}  // namespace Devices::Linux
