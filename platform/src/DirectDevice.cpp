#include "platform/DirectDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/LastError.h"

namespace Platform {

WinError DirectDevice::open(const std::string& path, bool writable, bool exclusive) {
    close();
    int flags = O_CLOEXEC | (writable ? O_RDWR : O_RDONLY) | (exclusive ? O_EXCL : 0);
    m_direct = true;
    int fd = ::open(path.c_str(), flags | O_DIRECT);
    if (fd < 0 && errno == EINVAL) {
        // tmpfs and some FUSE file systems refuse O_DIRECT.
        m_direct = false;
        m_fallbackNotice = true;
        fd = ::open(path.c_str(), flags);
    }
    if (fd < 0) return setLastErrorFromErrno(errno, path.c_str());
    struct stat info {};
    const bool blockDevice = ::fstat(fd, &info) == 0 && S_ISBLK(info.st_mode);
    int readOnly = 0;
    if (writable && blockDevice && ::ioctl(fd, BLKROGET, &readOnly) == 0 && readOnly) {
        // The system opens a write-protected device for writing and refuses
        // each write later; refuse it here, as the open of a locked card fails.
        ::close(fd);
        setLastError(Error::AccessDenied);
        return Error::AccessDenied;
    }
    m_fd = fd;
    m_writable = writable;
    m_blockDevice = blockDevice;
    m_alignment = 4096;
    int sectorSize = 0;
    if (blockDevice && ::ioctl(fd, BLKSSZGET, &sectorSize) == 0 && sectorSize > 0) {
        m_alignment = static_cast<uint32_t>(sectorSize);
    }
    return Error::Success;
}

void DirectDevice::close() {
    closeDescriptor(m_fd);
    m_fd = InvalidDescriptor;
    m_writable = false;
    m_blockDevice = false;
    m_direct = false;
}

bool DirectDevice::takeFallbackNotice() {
    const bool notice = m_fallbackNotice;
    m_fallbackNotice = false;
    return notice;
}

bool DirectDevice::dropDirect() {
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) < 0) return false;
    m_direct = false;
    m_fallbackNotice = true;
    return true;
}

TransferEnd DirectDevice::readAt(void* buffer, uint32_t byteCount, uint64_t offset, uint32_t& done) {
    TransferEnd end = readFullAt(m_fd, buffer, byteCount, offset, done);
    // Some file systems accept O_DIRECT at open but refuse the transfer's alignment.
    if (end == TransferEnd::Failed && m_direct && done == 0 &&
        getLastError() == Error::InvalidParameter && dropDirect()) {
        end = readFullAt(m_fd, buffer, byteCount, offset, done);
    }
    return end;
}

TransferEnd DirectDevice::writeAt(const void* buffer, uint32_t byteCount, uint64_t offset,
                                  uint32_t& done) {
    TransferEnd end = writeFullAt(m_fd, buffer, byteCount, offset, done);
    if (end == TransferEnd::Failed && m_direct && done == 0 &&
        getLastError() == Error::InvalidParameter && dropDirect()) {
        end = writeFullAt(m_fd, buffer, byteCount, offset, done);
    }
    // A block device refuses a write at or past its end with ENOSPC, where a
    // read there just ends: the device shrank or was removed, it is not full.
    if (end == TransferEnd::Failed && m_blockDevice && getLastError() == Error::DiskFull) {
        setLastError(Error::HandleEof);
        end = TransferEnd::EndOfFile;
    }
    return end;
}

bool DirectDevice::flush() {
    if (::fdatasync(m_fd) == 0) return true;
    setLastErrorFromErrno(errno);
    return false;
}

WinError unmountFileSystem(const std::string& mountPoint) {
    if (::umount2(mountPoint.c_str(), 0) == 0) return Error::Success;
    const int err = errno;
    if (err == EBUSY) {
        setLastError(Error::SharingViolation);
        return Error::SharingViolation;
    }
    return setLastErrorFromErrno(err, mountPoint.c_str());
}

bool mayUnmountDirectly() { return ::geteuid() == 0; }

}  // namespace Platform
