#pragma once
// The one object through which the Linux device layer reaches the system (sysfs,
// /dev, /proc/self/mountinfo, device nodes). The device manager owns one; tests
// hand it a fake, or the real one pointed at a tree they built, so that a refresh
// runs over any machine they describe.
//
// Calls come from the thread that uses the manager; implementations need no lock.
// Failures give empty answers or a Windows error number; callers log them.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/linux/DeviceInfo.h"
#include "devices/linux/StorageInterfaceClasses.h"
#include "platform/BlockIO.h"
#include "platform/WinError.h"

namespace DevOp {
class DeviceOperationManager;
}

namespace Devices::Linux {

// One mount of the machine.
struct MountEntry {
    MountEntry() = default;
    MountEntry(std::string volume, std::string point, std::string rootFolder = "/",
               std::string number = std::string())
        : volumeName(std::move(volume)), mountPoint(std::move(point)), root(std::move(rootFolder)),
          deviceNumber(std::move(number)) {}

    std::string volumeName;  // the mounted device node, canonical, e.g. "/dev/sdb1"
    std::string mountPoint;  // e.g. "/media/card"
    std::string root = "/";  // the folder of the file system mounted there ("/" = all of it)
    std::string deviceNumber;  // "major:minor" of the file system, when known
    std::string fileSystemType;  // e.g. "vfat", "overlay"
    std::string superOptions;    // options of the file system, e.g. "rw,upperdir=/x,workdir=/y"
    int id = 0;                  // the mount's id, and that of the mount it sits on
    int parentId = 0;
};

// How a device node is opened.
enum class ENodeAccess {
    Query,  // read-only, never waits for a medium: for size and identity requests
    Read,   // read-only, for block readers
    Write,  // read-write and exclusive: refused while the device is mounted or held
    Attributes,  // no data access at all: only proves the node is there
};

// What the file-system probe found on a volume.
struct FileSystemProbe {
    bool isFileSystem = false;  // a file system was recognised (not a RAID or crypto member)
    std::string type;           // e.g. "vfat"
    std::string label;
    std::string uuid;           // as the file system states it, e.g. "1234-ABCD"
    bool notAnswering = false;  // the medium did not answer within the probe's time limit
};

// Space of a mounted file system, in bytes.
struct SpaceInfo {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;       // free in total
    uint64_t availableBytes = 0;  // free for an unprivileged caller
};

class DeviceSystem {
public:
    virtual ~DeviceSystem() = default;

    // One line naming the running system for the log (kernel, release, machine).
    virtual std::string describeSystem() = 0;

    // Every whole-volume mount of the machine, in any order.
    virtual std::vector<MountEntry> listMountPoints() = 0;

    // The present devices of one interface class, in enumeration order.
    virtual std::vector<DeviceInfo> enumerateClass(EInterfaceClass interfaceClass) = 0;

    // Opens a device node. `optical` drives are opened without waiting for a
    // medium or closing the tray. On success `fd` is a new descriptor the caller
    // closes; otherwise the Windows error of the failed open.
    virtual Platform::WinError openNode(const std::string& node, ENodeAccess access, bool optical,
                                        Platform::FileDescriptor& fd) = 0;
    // Whether the caller may write the node (permission only; nothing is opened).
    virtual bool mayWriteNode(const std::string& node) = 0;
    // Sector size and number of sectors of the medium in the device. NotReady
    // without a medium (or an empty one); another error when the node could not
    // be asked.
    virtual Platform::WinError readGeometry(const DeviceInfo& info, bool optical,
                                            uint32_t& blockSize, uint64_t& blockCount) = 0;
    // Looks for a file system on the node; false when the node could not be
    // read. Reads of the medium are waited for only for a time limit (see
    // AnswerLimit.h): past it the probe is false with `notAnswering`.
    virtual bool probeFileSystem(const std::string& node, FileSystemProbe& probe) = 0;
    // Whether a read of the node's disk went on past its time limit and has
    // not ended yet.
    virtual bool isNotAnswering(const std::string& node) { (void)node; return false; }
    // Space of the file system mounted at `mountPoint`; false when not asked.
    virtual bool readSpace(const std::string& mountPoint, SpaceInfo& space) = 0;
    // The name under which mounts list the node (its canonical path).
    virtual std::string volumeName(const std::string& node) = 0;
    // Instance ids of the block devices whose bytes change when the file at
    // `path` is written: the media beneath it (see devices/MediaBeneath.h),
    // found by device numbers and inodes. Empty when it lies on no block
    // device; every device when the walk cannot tell where some of its bytes
    // go (MediaBeneath::untold). The path need not exist yet: its nearest
    // existing folder counts.
    virtual std::set<std::string> devicesHoldingPath(const std::string& path) = 0;
    // Whether writing the file at `path` changes a byte of the image file
    // `image`: the media beneath the path meet what stores the image (see
    // devices/MediaBeneath.h), through loop devices and FUSE servers at every
    // level; true where either walk cannot tell where bytes go. False when
    // either cannot be asked.
    virtual bool pathReachesImage(const std::string& path, const std::string& image) {
        (void)path;
        (void)image;
        return false;
    }
    // A command channel to the drive at `node` (it opens the node read-only
    // first); null when the node takes no commands.
    virtual std::unique_ptr<DevOp::DeviceOperationManager> openCommandChannel(
        const std::string& node) = 0;
};

}  // namespace Devices::Linux
