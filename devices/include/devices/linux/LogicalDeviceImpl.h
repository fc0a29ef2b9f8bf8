#pragma once
// A volume found by the device manager's refresh: a partition, a mapped or RAID
// device, an optical drive's medium or a whole-disk file system. Everything is
// read while the object is constructed; it is then a snapshot until the next
// refresh of the manager replaces it. No descriptor is held between calls.
//
// Created and deleted only by the manager, used on its thread. Failures of the
// system are logged at warning level and become state (not ready, not formatted,
// zero counts); a missing medium is not logged.
#include <cstdint>
#include <string>
#include <vector>

#include "devices/LogicalDevice.h"
#include "devices/linux/DeviceInfo.h"

namespace Devices::Linux {

class DeviceManagerImpl;

class LogicalDeviceImpl : public LogicalDevice {
public:
    // `physicalIdentifiers`: the disks the volume lies on, in link order. A record
    // without a volume node gives an incomplete device (no identifier, not ready).
    LogicalDeviceImpl(DeviceManagerImpl* manager, const DeviceInfo& info,
                      std::vector<std::string> physicalIdentifiers);

    DeviceManager* getManager() const override;
    EDeviceClass getDeviceClass() const override { return dcLogical; }
    const char* getIdentifier() const override { return m_identifier.c_str(); }
    const char* getUniquePath() const override { return m_uniquePath.c_str(); }
    const char* getPropertyIdentifier() const override { return m_propertyIdentifier.c_str(); }
    bool hasReadAccess() const override { return m_readAccess; }
    bool hasWriteAccess() const override { return m_writeAccess; }
    bool isReadOnly() const override { return m_readOnly; }
    bool isReady() const override { return m_ready; }
    bool isAnswering() const override { return !m_notAnswering; }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getBlockCount() const override { return m_blockCount; }
    uint32_t getOptimalBlockCount() const override { return m_optimalBlockCount; }
    // Re-reads mount points, access, geometry, label, serial and space.
    void refresh() override;
    // Opens the volume read-only; the mapped error of a failed open otherwise.
    ResultCode createBlockReader(Utils::BlockReader*& reader) override;
    // resReadOnly when read-only; otherwise opens the volume for writing and
    // exclusively, so a mounted volume refuses (resSharingViolation) instead of
    // having its file system damaged.
    ResultCode createBlockWriter(Utils::BlockWriter*& writer) override;
    bool isWritable() const override { return true; }
    // True when the file system holding the path (found through the mount
    // table) is this volume or lies on it.
    bool containsPath(const char* path) const override;

    ELogicalDeviceType getDeviceType() const override { return m_deviceType; }
    uint32_t getDosDeviceNameCount() const override;
    const char* getDosDeviceName(uint32_t index) const override;
    uint32_t getMountCount() const override;
    const char* getMountPoint(uint32_t index) const override;
    uint32_t getPhysicalDeviceCount() const override;
    const char* getPhysicalDeviceIdentifier(uint32_t index) const override;
    const char* getVolumeLabel() const override { return m_volumeLabel.c_str(); }
    const char* getVolumeSerial() const override { return m_volumeSerial.c_str(); }
    bool isFormatted() const override { return m_formatted; }
    uint64_t getFreeBlockCount() const override { return m_freeBlockCount; }
    uint64_t getUsedBlockCount() const override { return m_usedBlockCount; }
    uint64_t getFreeReservedBlockCount() const override { return m_freeReservedBlockCount; }

private:
    bool probeAccess();
    void readMountPoints();
    bool readDiskGeometry();
    bool readOpticalGeometry();
    bool isOptical() const { return m_info.Class == "cdrom"; }

    DeviceManagerImpl* m_manager;
    DeviceInfo m_info;
    std::string m_identifier;
    std::string m_uniquePath;
    std::string m_propertyIdentifier;
    bool m_readOnly = true;
    bool m_ready = false;
    bool m_notAnswering = false;
    bool m_readAccess = false;
    bool m_writeAccess = false;
    uint32_t m_blockSize = 0;
    uint32_t m_optimalBlockCount = 0;
    uint64_t m_blockCount = 0;
    std::string m_volumePath;
    ELogicalDeviceType m_deviceType = ldtUnknown;
    std::vector<std::string> m_mountPoints;
    std::vector<std::string> m_dosDeviceNames;
    std::vector<std::string> m_physicalIdentifiers;
    std::string m_volumeLabel;
    std::string m_volumeSerial;
    bool m_formatted = false;
    uint64_t m_freeBlockCount = 0;
    uint64_t m_usedBlockCount = 0;
    uint64_t m_freeReservedBlockCount = 0;
    bool m_refreshed = false;
};

}  // namespace Devices::Linux
