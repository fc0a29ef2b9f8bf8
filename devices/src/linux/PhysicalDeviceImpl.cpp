/*
 * Turns one enumerated disk, optical or floppy record into a drive object with a type, bus,
 * geometry and identity strings. Construction picks the device path, runs refresh() for readiness
 * and size, then reads the identity. Two copies of the path steer what follows: m_drivePath serves
 * geometry and the access probe and is emptied when that probe fails, while m_uniquePath stays and
 * serves commands, readers and writers. Linked volumes are held as identifiers and looked up
 * through the manager at each use, so a lookup may come back null.
 */
#include "devices/linux/PhysicalDeviceImpl.h"

#include <cstring>
#include <sstream>
#include <utility>

#include "NodeAccess.h"
#include "devices/DeviceTexts.h"
#include "devices/LogicalDevice.h"
#include "devices/linux/DeviceManagerImpl.h"
#include "devop/ATACommandIdentifyDevice.h"
#include "devop/DeviceOperationManager.h"
#include "framework/LogEntry.h"

namespace Devices::Linux {

PhysicalDeviceImpl::PhysicalDeviceImpl(DeviceManagerImpl* manager, const DeviceInfo& info,
                                       std::vector<std::string> logicalIdentifiers)
    : m_manager(manager), m_info(info), m_identifier("PD:" + info.InstanceID),
      m_portNumber(info.PortNumber), m_logicalIdentifiers(std::move(logicalIdentifiers)) {
    // An unlisted class or an empty path set returns from here early, before m_devicePresent is
    // set and before the device is touched.
    switch (m_info.InterfaceClass) {
    case icDisk:
        if (m_info.DiskDIPaths.empty()) return;
        m_drivePath = *m_info.DiskDIPaths.begin();
        m_deviceType = m_info.Removable ? pdtRemovableDisk : pdtFixedDisk;
        for (const std::string& identifier : m_logicalIdentifiers) {
            const LogicalDevice* volume = m_manager->findLogicalDevice(identifier.c_str());
            // One removable volume makes the whole drive removable, even when m_info.Removable is
            // false.
            if (volume != nullptr && volume->getDeviceType() == ldtRemovableDisk) m_deviceType = pdtRemovableDisk;
        }
        break;
    case icCDROM:
        if (m_info.CDROMDIPaths.empty()) return;
        m_drivePath = *m_info.CDROMDIPaths.begin();
        m_deviceType = pdtCDDVD;
        break;
    case icFloppy:
        if (m_info.FloppyDIPaths.empty()) return;
        m_drivePath = *m_info.FloppyDIPaths.begin();
        m_deviceType = pdtFloppy;
        break;
    default:
        return;
    }
    m_devicePresent = true;
    m_uniquePath = m_drivePath;
    m_busType = busTypeFromEnumerator(m_info.EnumeratorName);
    // The path and type must be settled before this call: without a path readGeometry() reports
    // not ready, and the type decides m_readOnly.
    refresh();
    if (readIdentity()) {
        KX_LOG(Log::llDebug) << m_identifier << ": Vendor '" << m_vendor << "' Model '" << m_model
                             << "' Serial '" << m_serial << "' Revision '" << m_revision << "'";
    } else {
        // With the path empty, a later refresh() finds the drive not ready, zeroes its geometry
        // and marks it read-only.
        m_drivePath.clear();
    }
}

DeviceManager* PhysicalDeviceImpl::getManager() const {
    return m_manager;
}

EBusType PhysicalDeviceImpl::busTypeFromEnumerator(const std::string& enumeratorName) {
    static const struct {
        const char* name;
        EBusType bus;
    } table[] = {
        {"USBSTOR", btUSB}, {"SCSI", btSCSI}, {"IDE", btATAPI},
        {"FDC", btFloppy},  {"SBP2", btFireWire}, {"1394", btFireWire},
    };
    // The match is exact and case-sensitive; "MMC", for example, equals no entry and gives
    // btOther.
    for (const auto& entry : table)
        if (enumeratorName == entry.name) return entry.bus;
    return btOther;
}

void PhysicalDeviceImpl::refresh() {
    // The system offers no media serial number request; the text stays empty.
    m_mediaSerial.clear();
    m_ready = readGeometry();
    // Asked only of a ready drive, so the flag is false whenever the geometry could not be read.
    m_notAnswering = m_ready && m_manager->getSystem().isNotAnswering(m_drivePath);
    // readGeometry() can fail with one half set, say a block size of 512 and a count of 0; zeroing
    // both keeps a stale half from being used.
    if (!m_ready) {
        m_blockSize = 0;
        m_blockCount = 0;
    }
    // Writing needs a ready drive that is no CD or DVD and is not marked ReadOnly. A fixed disk
    // without a medium gives !(false && true), so it counts as read-only.
    m_readOnly = !(m_ready && m_deviceType != pdtCDDVD) || m_info.ReadOnly;
}

bool PhysicalDeviceImpl::readGeometry() {
    if (m_drivePath.empty()) return false;
    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    const Platform::WinError error = m_manager->getSystem().readGeometry(m_info, isOptical(), blockSize, blockCount);
    if (error != Platform::Error::Success) {
        // A reader without a card or a drive without a disc: quietly not ready.
        if (error != Platform::Error::NotReady) KX_LOG(Log::llWarning) << "DGDG " << m_drivePath << ": " << error;
        blockSize = 0;
        blockCount = 0;
    }
    m_blockSize = blockSize;
    m_blockCount = blockCount;
    return m_blockSize != 0 && m_blockCount != 0;
}

bool PhysicalDeviceImpl::readIdentity() {
    // The probe also fills the two access flags. When it fails, the identity strings are not
    // assigned.
    const Platform::WinError error = probeNodeAccess(m_manager->getSystem(), m_drivePath, isOptical(),
                                                     m_info.ReadOnly, m_readAccess, m_writeAccess);
    if (error != Platform::Error::Success) {
        KX_LOG(Log::llWarning) << "CreateFile " << m_drivePath << ": " << error;
        return false;
    }

    m_vendor = m_info.Vendor;
    m_model = m_info.Model;
    m_revision = m_info.Revision;
    m_serial = m_info.SerialIsHex ? decodeHexSerial(m_info.Serial) : m_info.Serial;

    uint8_t identify[512] = {};
    // A failure here costs nothing: the enumerated strings stay. The answer consists of 16-bit
    // words, so the model at word 27 starts at byte 54 and its 20 words hold 40 characters.
    if (readIdentifyData(identify) == resOK) {
        m_model = decodeIdentifyString(identify + 27 * 2, 20);
        m_serial = decodeIdentifyString(identify + 10 * 2, 10);
        // ATA identify data has no separate vendor field, so keeping the enumerated one would mix
        // two sources.
        m_vendor.clear();
        m_revision = decodeIdentifyString(identify + 23 * 2, 4);
    }
    return true;
}

// Tries the SMART identify request first, then the plain ATA command. The caller's buffer must
// hold 512 bytes and is written only when the result is resOK.
ResultCode PhysicalDeviceImpl::readIdentifyData(uint8_t* data) {
    // A loop or network block device has no drive to answer: asking would only
    // fill the log with refusals, on every refresh.
    if (m_info.Virtual) return resNotSupported;
    std::unique_ptr<DevOp::DeviceOperationManager> channel =
        m_manager->getSystem().openCommandChannel(m_uniquePath);
    if (!channel) return resNotSupported;
    if (channel->getPersistentResult() != resOK) return channel->getPersistentResult();

    uint8_t buffer[512] = {};
    KX_LOG(Log::llDebug) << m_uniquePath << " DIOCTL SMART_SEND_DRIVE_COMMAND ENABLE_SMART";
    // A refusal is logged and not returned, so the identify request below is still tried.
    ResultCode result = channel->sendSMART(DevOp::ESmartRequest::EnableOperations, buffer);
    if (result == resOK) {
        KX_LOG(Log::llDebug) << m_uniquePath << " DIOCTL SMART_SEND_DRIVE_COMMAND ENABLE_SMART OK";
    } else {
        KX_LOG(Log::llError) << m_uniquePath << " DIOCTL SMART_SEND_DRIVE_COMMAND ENABLE_SMART: " << result
                             << " (" << ResultCodes::getName(result) << ")";
    }

    // The buffer is shared by both requests; clearing it keeps bytes of the first out of the
    // identify data.
    std::memset(buffer, 0, sizeof buffer);
    KX_LOG(Log::llDebug) << "Attempting SMART IDENTIFY on " << m_uniquePath;
    result = channel->sendSMART(DevOp::ESmartRequest::Identify, buffer);
    if (result == resOK) {
        std::ostringstream type;
        getPhysicalDeviceTypeName(type, m_deviceType);
        KX_LOG(Log::llDebug) << "SMART IDENTIFY on " << m_uniquePath << " succeeded, DeviceType is " << type.str();
        std::memcpy(data, buffer, sizeof buffer);
        return resOK;
    }
    KX_LOG(Log::llDebug) << "SMART IDENTIFY on " << m_uniquePath << " failed: " << result;

    DevOp::ATACommandIdentifyDevice identify;
    result = channel->execute(identify);
    if (result != resOK) {
        KX_LOG(Log::llWarning) << "Could not send IDENTIFY to " << m_uniquePath << ": " << result;
        return result;
    }
    // A resOK from execute() does not rule out an error reported by the drive itself, which is
    // checked before the data is copied.
    if (identify.isError()) {
        KX_LOG(Log::llWarning) << "ATA error retrieving IDENTIFY data from " << m_uniquePath << ": error "
                               << int(identify.getError()) << " status " << int(identify.getStatus());
        return resInvalidRequestType;
    }
    std::memcpy(data, identify.getBuffer(), 512);
    return resOK;
}

ResultCode PhysicalDeviceImpl::createBlockReader(Utils::BlockReader*& reader) {
    return openNodeReader(m_manager->getSystem(), m_uniquePath, isOptical(), m_blockSize, m_blockCount,
                          m_optimalBlockCount, reader);
}

ResultCode PhysicalDeviceImpl::createBlockWriter(Utils::BlockWriter*& writer) {
    // This is the state found by the last refresh(), not a fresh look at the medium.
    if (m_readOnly) return resReadOnly;
    return openNodeWriter(m_manager->getSystem(), m_uniquePath, isOptical(), m_blockSize, m_blockCount,
                          m_optimalBlockCount, writer);
}

bool PhysicalDeviceImpl::containsPath(const char* path) const {
    if (path == nullptr || *path == '\0') return false;
    for (const std::string& identifier : m_logicalIdentifiers) {
        const LogicalDevice* volume = m_manager->findLogicalDevice(identifier.c_str());
        // The first linked volume that matches settles it, without the system-wide search below.
        if (volume != nullptr && volume->containsPath(path)) return true;
    }
    // Also a file system on the drive that no linked volume stands for.
    return !m_info.InstanceID.empty() &&
           m_manager->getSystem().devicesHoldingPath(path).count(m_info.InstanceID) != 0;
}

uint32_t PhysicalDeviceImpl::getLogicalDeviceCount() const {
    return static_cast<uint32_t>(m_logicalIdentifiers.size());
}

// The pointer belongs to this object and must not be freed. With two identifiers, index 2 gives
// nullptr.
const char* PhysicalDeviceImpl::getLogicalDeviceIdentifier(uint32_t index) const {
    return index < m_logicalIdentifiers.size() ? m_logicalIdentifiers[index].c_str() : nullptr;
}

}  // namespace Devices::Linux
