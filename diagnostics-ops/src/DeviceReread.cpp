/*
 * Flushes and drops the kernel's cached blocks of a block device and, on request, has its
 * partition table read again; failures are at most logged, so the caller learns nothing of them.
 */
#include "diagnosticsops/DeviceReread.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "framework/LogEntry.h"

void rereadDevice(const std::string& node, bool partitionTable) {
    struct stat info {};
    // Image files and missing nodes end here silently, as both requests below apply to block
    // devices.
    if (::stat(node.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return;
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        KX_LOG(Log::llWarning) << "Re-reading " << node << ": " << std::strerror(errno);
        return;
    }
    if (::ioctl(fd, BLKFLSBUF, 0) != 0) KX_LOG(Log::llWarning) << "BLKFLSBUF " << node << ": " << std::strerror(errno);
    // A partition still held (mounted elsewhere) keeps the kernel from it: EBUSY.
    if (partitionTable && ::ioctl(fd, BLKRRPART, 0) != 0 && errno != EINVAL)
        KX_LOG(Log::llWarning) << "BLKRRPART " << node << ": " << std::strerror(errno);
    ::close(fd);
}
