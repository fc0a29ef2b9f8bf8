#pragma once
// A disk, optical drive or floppy drive found by the device manager's refresh.
// Identity (vendor, model, serial, revision) comes from the system's record and,
// where the drive answers, from ATA IDENTIFY data; geometry and the medium are
// read at construction and by refresh(). A snapshot until the manager's next
// refresh replaces it; no descriptor is held between calls.
//
// Created only by the manager's refresh, after the volumes of the same refresh
// (it asks the manager for their types). Used on the manager's thread.
#include <cstdint>
#include <string>
#include <vector>

#include "devices/PhysicalDevice.h"
#include "devices/linux/DeviceInfo.h"

namespace Devices::Linux {

class DeviceManagerImpl;

class PhysicalDeviceImpl : public PhysicalDevice {
public:
    // `logicalIdentifiers`: the volumes on the drive, in link order.
    PhysicalDeviceImpl(DeviceManagerImpl* manager, const DeviceInfo& info,
                       std::vector<std::string> logicalIdentifiers);

    DeviceManager* getManager() const override;
    EDeviceClass getDeviceClass() const override { return dcPhysical; }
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
    // Re-reads the medium's geometry (identity is read once, at construction).
    void refresh() override;
    ResultCode createBlockReader(Utils::BlockReader*& reader) override;
    // resReadOnly for a drive without a medium, an optical drive or a
    // write-protected medium; otherwise opens the drive for writing exclusively,
    // which a drive with a mounted volume refuses.
    ResultCode createBlockWriter(Utils::BlockWriter*& writer) override;
    bool isWritable() const override { return true; }
    // True when the path is stored on this drive: on one of its volumes, or on a
    // file system whose devices lie on it.
    bool containsPath(const char* path) const override;

    EPhysicalDeviceType getDeviceType() const override { return m_deviceType; }
    const char* getHardwareVendor() const override { return m_vendor.c_str(); }
    const char* getHardwareModel() const override { return m_model.c_str(); }
    const char* getHardwareSerial() const override { return m_serial.c_str(); }
    const char* getHardwareRevision() const override { return m_revision.c_str(); }
    const char* getMediaSerial() const override { return m_mediaSerial.c_str(); }
    bool isDevicePresent() const override { return m_devicePresent; }
    bool isMediaPresent() const override { return m_ready; }
    EBusType getBusType() const override { return m_busType; }
    uint32_t getLogicalDeviceCount() const override;
    const char* getLogicalDeviceIdentifier(uint32_t index) const override;
    uint32_t getPortNumber() const override { return m_portNumber; }

    // The bus of an enumerator name ("USBSTOR", "SCSI", "IDE", "FDC", "SBP2",
    // "1394"; anything else is btOther).
    static EBusType busTypeFromEnumerator(const std::string& enumeratorName);

private:
    bool readGeometry();
    bool readIdentity();
    // 512 bytes of IDENTIFY DEVICE data, by SMART or else by the ATA command.
    ResultCode readIdentifyData(uint8_t* data);
    bool isOptical() const { return m_deviceType == pdtCDDVD; }

    DeviceManagerImpl* m_manager;
    DeviceInfo m_info;
    std::string m_identifier;
    std::string m_uniquePath;
    std::string m_propertyIdentifier;
    bool m_readOnly = true;
    bool m_ready = false;
    bool m_notAnswering = false;
    uint32_t m_blockSize = 0;
    uint32_t m_optimalBlockCount = 0;
    uint64_t m_blockCount = 0;
    std::string m_drivePath;
    bool m_readAccess = false;
    bool m_writeAccess = false;
    uint32_t m_portNumber = 0;
    EPhysicalDeviceType m_deviceType = pdtUnknown;
    std::string m_vendor;
    std::string m_model;
    std::string m_serial;
    std::string m_revision;
    std::string m_mediaSerial;
    bool m_devicePresent = false;
    EBusType m_busType = btUnknown;
    std::vector<std::string> m_logicalIdentifiers;
};

}  // namespace Devices::Linux
