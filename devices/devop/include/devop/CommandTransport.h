#pragma once
// The one boundary between the command layer and the operating system: opening
// a device node and sending SCSI, ATA and SMART requests on it. The device
// operation manager owns one transport; tests hand it a scripted one.
//
// Every operation returns a Windows error number (Platform::Error::Success when
// it went through), the code the rest of the system maps to a ResultCode.
// Not thread-safe: one manager uses its transport on one thread at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/WinError.h"

namespace DevOp {

// An open device node as the manager hands it out (a file descriptor on Linux).
using DeviceHandle = int;
inline constexpr DeviceHandle kInvalidHandle = -1;

enum class EOpenMode {
    ExclusiveReadWrite,  // nobody else may hold the device
    ReadWrite,
    ReadOnly,
};

// Device kinds as the storage media query reports them.
inline constexpr uint32_t kFileDeviceCDROM = 2;
inline constexpr uint32_t kFileDeviceDisk = 7;
inline constexpr uint32_t kFileDeviceDiskFileSystem = 8;

// One SCSI command. The transport fills scsiStatus, sense and senseLength.
struct ScsiPassThroughRequest {
    enum : uint8_t { directionOut = 0, directionIn = 1, directionUnspecified = 2 };
    uint8_t cdb[16] = {};
    uint8_t cdbLength = 0;
    uint8_t direction = directionUnspecified;
    uint32_t dataTransferLength = 0;
    uint32_t timeoutSeconds = 0;
    uint8_t* dataBuffer = nullptr;
    uint8_t scsiStatus = 0;
    uint8_t sense[128] = {};
    uint32_t senseLength = 0;  // bytes of sense the device returned
};

// One ATA command as task files. The transport replaces both task files with
// the registers the device returned.
struct AtaPassThroughRequest {
    enum : uint16_t {
        flagDrdyRequired = 0x01,
        flagDataIn = 0x02,
        flagDataOut = 0x04,
        flag48Bit = 0x08,
        flagUseDMA = 0x10,
    };
    uint16_t ataFlags = 0;
    uint32_t dataTransferLength = 0;
    uint32_t timeoutSeconds = 0;
    uint8_t* dataBuffer = nullptr;
    // features, sector count, LBA low, mid, high, device, command/status, reserved
    uint8_t previousTaskFile[8] = {};  // expanded registers of a 48-bit command
    uint8_t currentTaskFile[8] = {};
};

enum class ESmartRequest {
    EnableOperations,
    ReturnStatus,
    Identify,  // 512 bytes of IDENTIFY data
};

// Identity of the device as the storage stack reports it; empty when unknown.
struct StorageDescriptor {
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;  // hexadecimal, two characters swapped per byte pair
};

class CommandTransport {
public:
    virtual ~CommandTransport() = default;

    // Opens the node; the transport owns the handle until close().
    virtual Platform::WinError open(const std::string& path, EOpenMode mode) = 0;
    // Uses a handle the caller keeps owning.
    virtual void adopt(DeviceHandle handle) = 0;
    // Closes an owned handle, forgets an adopted one.
    virtual void close() = 0;
    virtual DeviceHandle getHandle() const = 0;

    // Success when the node is a volume (a partition), on which no commands are probed.
    virtual Platform::WinError queryIsVolume() = 0;
    // The kind of device (kFileDeviceDisk, kFileDeviceCDROM, ...).
    virtual Platform::WinError queryMediaDeviceType(uint32_t& deviceType) = 0;
    virtual Platform::WinError queryStorageDescriptor(StorageDescriptor& descriptor) = 0;

    // A host or driver failure is an error; a CHECK CONDITION with sense data is
    // not: the caller judges the sense.
    virtual Platform::WinError sendScsi(ScsiPassThroughRequest& request) = 0;
    // ATA pass-through straight to an ATA drive, direct from the caller's
    // buffer or through a bounce buffer; NotSupported on other drives.
    virtual Platform::WinError sendAta(AtaPassThroughRequest& request, bool buffered) = 0;
    // `data` holds 512 bytes; Identify fills it.
    virtual Platform::WinError sendSmart(ESmartRequest request, uint8_t* data) = 0;
};

// The transport of this system: SG_IO, libata pass-through and HDIO requests.
std::unique_ptr<CommandTransport> createSystemTransport();

}  // namespace DevOp
