/*
 * Sends SCSI, ATA and SMART requests to a Linux device node and answers questions about the device
 * from sysfs. SCSI commands go through SG_IO; ATA commands are wrapped in a pass-through CDB and
 * take the same path through sendScsi(), but only for drives under a libata port. The descriptor
 * is either opened and owned here or adopted from the caller, and sysfs paths are derived from it
 * rather than from a file name. A Success result means that an answer came back, not that the
 * device completed the command without error.
 */
#include "devop/ScsiTransportLinux.h"

#include <fcntl.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "LibataPassThrough.h"
#include "SgIoStatus.h"
#include "devop/PageBuffer.h"
#include "platform/LastError.h"

namespace DevOp {

using Platform::WinError;
namespace Error = Platform::Error;

namespace {

// SCSI peripheral device types (INQUIRY byte 0) as sysfs reports them.
constexpr int kScsiTypeDisk = 0x00;
constexpr int kScsiTypeCDROM = 0x05;
constexpr int kScsiTypeOptical = 0x07;
constexpr int kScsiTypeRBC = 0x0E;
constexpr uint32_t kFileDeviceUnknown = 0x22;


// Reads the first line only, without its newline; an empty file still counts as read.
bool readTextFile(const std::string& path, std::string& text) {
    std::ifstream in(path);
    if (!in) return false;
    std::getline(in, text);
    return true;
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::unique_ptr<CommandTransport> createSystemTransport() {
    return std::make_unique<ScsiTransportLinux>();
}

ScsiTransportLinux::~ScsiTransportLinux() { close(); }

WinError ScsiTransportLinux::open(const std::string& path, EOpenMode mode) {
    // The previous device is let go first, so a failed open leaves the transport without a handle.
    close();
    // O_NONBLOCK: an optical drive without a disc still opens for commands.
    int flags = O_NONBLOCK | O_CLOEXEC;
    switch (mode) {
    case EOpenMode::ExclusiveReadWrite: flags |= O_RDWR | O_EXCL; break;
    case EOpenMode::ReadWrite: flags |= O_RDWR; break;
    case EOpenMode::ReadOnly: flags |= O_RDONLY; break;
    }
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return Platform::setLastErrorFromErrno(errno, path.c_str());
    m_fd = fd;
    m_owned = true;
    return Error::Success;
}

// The caller keeps ownership: close() forgets an adopted handle without closing it.
void ScsiTransportLinux::adopt(DeviceHandle handle) {
    close();
    m_fd = handle;
    m_owned = false;
}

void ScsiTransportLinux::close() {
    if (m_fd != kInvalidHandle && m_owned) ::close(m_fd);
    m_fd = kInvalidHandle;
    m_owned = false;
}

// Built from the device number of the open node, so it also works for an adopted handle. A block
// device 8:0 gives /sys/dev/block/8:0. The result is empty without a handle or for anything but a
// block or character device, and callers rely on that.
std::string ScsiTransportLinux::sysfsPath() const {
    struct stat st {};
    if (m_fd == kInvalidHandle || ::fstat(m_fd, &st) != 0) return {};
    const char* kind = S_ISBLK(st.st_mode) ? "block" : S_ISCHR(st.st_mode) ? "char" : nullptr;
    if (!kind) return {};
    return std::string("/sys/dev/") + kind + "/" + std::to_string(major(st.st_rdev)) + ":" +
           std::to_string(minor(st.st_rdev));
}

bool ScsiTransportLinux::isLibataDevice() const {
    const std::string link = sysfsPath();
    if (link.empty()) return false;
    char resolved[PATH_MAX];
    // The /sys/dev entry is a symbolic link, and the port component appears only in the path it
    // points to.
    if (!::realpath(link.c_str(), resolved)) return false;
    return isUnderAtaPort(resolved);
}

WinError ScsiTransportLinux::queryIsVolume() {
    struct stat st {};
    if (m_fd == kInvalidHandle) return Error::InvalidHandle;
    if (::fstat(m_fd, &st) != 0) return Platform::setLastErrorFromErrno(errno);
    // A partition carries a file system; the drive itself is reached through its disk node.
    if (S_ISBLK(st.st_mode) && pathExists(sysfsPath() + "/partition")) return Error::Success;
    return Error::InvalidFunction;
}

WinError ScsiTransportLinux::queryMediaDeviceType(uint32_t& deviceType) {
    struct stat st {};
    if (m_fd == kInvalidHandle) return Error::InvalidHandle;
    if (::fstat(m_fd, &st) != 0) return Platform::setLastErrorFromErrno(errno);
    if (!S_ISBLK(st.st_mode) && !S_ISCHR(st.st_mode)) return Error::InvalidFunction;

    std::string text;
    if (!readTextFile(sysfsPath() + "/device/type", text)) {
        // Block devices outside the SCSI layer (NVMe, MMC, loop) are disks;
        // a character device without a SCSI type is no storage device.
        if (!S_ISBLK(st.st_mode)) return Error::InvalidFunction;
        deviceType = kFileDeviceDisk;
        return Error::Success;
    }
    // sysfs prints the type in decimal, so "5" is a CD-ROM and "14" matches 0x0E.
    switch (std::atoi(text.c_str())) {
    case kScsiTypeDisk:
    case kScsiTypeOptical:
    case kScsiTypeRBC: deviceType = kFileDeviceDisk; break;
    case kScsiTypeCDROM: deviceType = kFileDeviceCDROM; break;
    default: deviceType = kFileDeviceUnknown; break;
    }
    return Error::Success;
}

WinError ScsiTransportLinux::queryStorageDescriptor(StorageDescriptor& descriptor) {
    const std::string base = sysfsPath();
    if (base.empty()) return Error::InvalidFunction;
    descriptor = {};
    // Each of the three is read, whichever of them is missing.
    const bool vendor = readTextFile(base + "/device/vendor", descriptor.vendor);
    const bool model = readTextFile(base + "/device/model", descriptor.product);
    const bool revision = readTextFile(base + "/device/rev", descriptor.revision);
    const bool any = vendor || model || revision;
    // sysfs offers no serial number in the descriptor's form; it stays empty.
    return any ? Error::Success : Error::NotSupported;
}

// Issues one SG_IO request and waits for it. Status and sense length are written to the request
// only on Success; a CHECK CONDITION is also a Success here, and the caller must look at
// scsiStatus and the sense bytes.
WinError ScsiTransportLinux::sendScsi(ScsiPassThroughRequest& request) {
    if (m_fd == kInvalidHandle) return Error::InvalidHandle;
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_NONE;
    // Without both a length and a buffer the command goes out as one that moves no data.
    if (request.dataTransferLength && request.dataBuffer) {
        if (request.direction == ScsiPassThroughRequest::directionIn)
            io.dxfer_direction = SG_DXFER_FROM_DEV;
        else if (request.direction == ScsiPassThroughRequest::directionOut)
            io.dxfer_direction = SG_DXFER_TO_DEV;
    }
    if (io.dxfer_direction != SG_DXFER_NONE) {
        io.dxfer_len = request.dataTransferLength;
        io.dxferp = request.dataBuffer;
    }
    io.cmd_len = request.cdbLength;
    io.cmdp = request.cdb;
    io.mx_sb_len = sizeof request.sense;
    io.sbp = request.sense;
    // SG_IO takes milliseconds. From 4294968 seconds up the product would overflow 32 bits, so the
    // value saturates instead of wrapping to a short time-out.
    io.timeout = request.timeoutSeconds > UINT_MAX / 1000 ? UINT_MAX : request.timeoutSeconds * 1000;

    // A negative result means the kernel did not carry out the request at all; failures on the way
    // to the device are reported in the host and driver status instead.
    if (::ioctl(m_fd, SG_IO, &io) < 0) return Platform::setLastErrorFromErrno(errno);

    // The command never reached the device, or the driver gave up on it.
    const WinError error = sgIoOutcome(io.host_status, io.driver_status);
    if (error != Error::Success) {
        Platform::setLastError(error);
        return error;
    }
    request.scsiStatus = io.status;
    request.senseLength = io.sb_len_wr;
    return Error::Success;
}

// Translates the task file to a pass-through CDB, sends it and reads the registers back into the
// request. A drive that reports an ATA error still gives Success, with the error in the returned
// task file.
WinError ScsiTransportLinux::sendAta(AtaPassThroughRequest& request, bool buffered) {
    if (m_fd == kInvalidHandle) return Error::InvalidHandle;
    if (!isLibataDevice()) {
        Platform::setLastError(Error::NotSupported);
        return Error::NotSupported;
    }
    ScsiPassThroughRequest scsi;
    buildLibataPassThrough(request, scsi);
    const bool dataIn = scsi.direction == ScsiPassThroughRequest::directionIn;
    // sendScsi() would quietly drop the data phase for a missing buffer, while the CDB still
    // announces a transfer, so the request is refused here.
    if (scsi.dataTransferLength && !request.dataBuffer) {
        Platform::setLastError(Error::InvalidParameter);
        return Error::InvalidParameter;
    }
    // Must live until the copy back at the end, since the driver writes into it during sendScsi().
    PageBuffer bounce;
    if (scsi.dataTransferLength) {
        scsi.dataBuffer = request.dataBuffer;
        if (buffered) {
            // The buffered form hands the driver a copy, never the caller's pages.
            bounce.resize(scsi.dataTransferLength);
            if (!dataIn) std::memcpy(bounce.data(), request.dataBuffer, scsi.dataTransferLength);
            scsi.dataBuffer = bounce.data();
        }
    }

    WinError error = sendScsi(scsi);
    if (error != Error::Success) return error;
    error = readLibataAnswer(scsi, request);
    if (error != Error::Success) {
        Platform::setLastError(error);
        return error;
    }
    // The caller's buffer is written only once the answer was accepted. The bounce pages start
    // zeroed, so bytes the drive did not deliver arrive as zeros.
    if (buffered && dataIn && scsi.dataTransferLength)
        std::memcpy(request.dataBuffer, bounce.data(), scsi.dataTransferLength);
    return Error::Success;
}

WinError ScsiTransportLinux::sendSmart(ESmartRequest request, uint8_t* data) {
    if (m_fd == kInvalidHandle) return Error::InvalidHandle;
    // HDIO_DRIVE_CMD: command, sector number, feature, sector count, then data.
    uint8_t args[4 + 512] = {};
    switch (request) {
    case ESmartRequest::EnableOperations:
        args[0] = 0xB0;
        args[2] = 0xD8;
        break;
    case ESmartRequest::ReturnStatus:
        args[0] = 0xB0;
        args[2] = 0xDA;
        break;
    case ESmartRequest::Identify:
        args[0] = 0xEC;
        args[3] = 1;
        break;
    }
    if (::ioctl(m_fd, HDIO_DRIVE_CMD, args) < 0) return Platform::setLastErrorFromErrno(errno);
    // Only Identify returns data; the caller's buffer must hold 512 bytes, and null skips the
    // copy.
    if (request == ESmartRequest::Identify && data) std::memcpy(data, args + 4, 512);
    return Error::Success;
}

}  // namespace DevOp
