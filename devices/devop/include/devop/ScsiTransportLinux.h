#pragma once
// The command transport of this system on Linux:
// - SCSI commands through the SG_IO ioctl (128 bytes of sense, the command's
//   time-out); a host or driver error of SG_IO is a failed request.
// - ATA pass-through only for drives attached through libata (their sysfs path
//   runs under an ata port), sent as a 16-byte ATA PASS-THROUGH CDB asking for
//   the registers back; other drives answer NotSupported, so a USB bridge is
//   reached by ATA commands carried in SAT CDBs instead.
// - SMART requests through HDIO_DRIVE_CMD where the driver offers it.
// - Volume and device kind from sysfs.
// Owns the file descriptor it opened; not thread-safe.
#include <string>

#include "devop/CommandTransport.h"

namespace DevOp {

class ScsiTransportLinux : public CommandTransport {
public:
    ScsiTransportLinux() = default;
    ~ScsiTransportLinux() override;

    Platform::WinError open(const std::string& path, EOpenMode mode) override;
    void adopt(DeviceHandle handle) override;
    void close() override;
    DeviceHandle getHandle() const override { return m_fd; }

    Platform::WinError queryIsVolume() override;
    Platform::WinError queryMediaDeviceType(uint32_t& deviceType) override;
    Platform::WinError queryStorageDescriptor(StorageDescriptor& descriptor) override;

    Platform::WinError sendScsi(ScsiPassThroughRequest& request) override;
    Platform::WinError sendAta(AtaPassThroughRequest& request, bool buffered) override;
    Platform::WinError sendSmart(ESmartRequest request, uint8_t* data) override;

private:
    // "/sys/dev/block/M:m" or "/sys/dev/char/M:m" of the open node; empty for
    // anything else.
    std::string sysfsPath() const;
    bool isLibataDevice() const;

    DeviceHandle m_fd = kInvalidHandle;
    bool m_owned = false;
};

}  // namespace DevOp
