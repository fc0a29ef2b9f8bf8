#pragma once
// The machine's own device system, built from three roots so that tests can point
// it at a tree they made (image files standing in for device nodes):
// - sys: the sysfs tree ("/sys"); block devices are listed from class/block;
// - dev: the folder of the device nodes ("/dev"), joined with each uevent DEVNAME;
// - mountinfo: the mount table of this process ("/proc/self/mountinfo");
// - udev: the udev database ("/run/udev/data"), one file "b<major>:<minor>" per
//   block device. File-system type, label and UUID come from there (or from the
//   dev/disk/by-label and by-uuid links) before the node itself is read, so a
//   user without read access to a node still sees them.
//
// What becomes what:
// - disks (DISK class): whole block devices without a `partition` file, except
//   ram, zram, dm, md, loop devices without a backing file, and the boot and
//   rpmb areas of eMMC; optical drives (sr) are CDROM, floppies (fd) FLOPPY.
// - volumes (VOLUME class): every partition except the 2-sector stub of an
//   extended container; dm and md devices, whose slaves are their extents; every
//   optical and floppy drive (ready only with a medium); and a whole-disk volume
//   for a disk with a medium but no partition table when it is removable or holds
//   a file system ("superfloppy").
// - the instance id is the sysfs device path below the sys root, the unique path
//   the node named by DEVNAME; extents come from sysfs start and size (512-byte
//   units); disk numbers are (major << 20) | minor of the whole disk.
// Size requests never open a node for writing: closing a block device that was
// open for writing makes udev re-read its partitions.
#include <string>

#include "devices/MediaBeneath.h"
#include "devices/linux/DeviceSystem.h"

namespace Devices::Linux {

class MediaWalk;

class SysfsDeviceSystem : public DeviceSystem {
public:
    SysfsDeviceSystem(std::string sysRoot = "/sys", std::string devRoot = "/dev",
                      std::string mountInfoPath = "/proc/self/mountinfo",
                      std::string udevRoot = "/run/udev/data");

    std::string describeSystem() override;
    std::vector<MountEntry> listMountPoints() override;
    std::vector<DeviceInfo> enumerateClass(EInterfaceClass interfaceClass) override;

    Platform::WinError openNode(const std::string& node, ENodeAccess access, bool optical,
                                Platform::FileDescriptor& fd) override;
    bool mayWriteNode(const std::string& node) override;
    // Whether the block device node is of a virtual device (loop, mapped).
    bool isVirtualNode(const std::string& node) const;
    Platform::WinError readGeometry(const DeviceInfo& info, bool optical, uint32_t& blockSize,
                                    uint64_t& blockCount) override;
    bool probeFileSystem(const std::string& node, FileSystemProbe& probe) override;
    bool isNotAnswering(const std::string& node) override;
    bool readSpace(const std::string& mountPoint, SpaceInfo& space) override;
    std::string volumeName(const std::string& node) override;
    std::set<std::string> devicesHoldingPath(const std::string& path) override;
    bool pathReachesImage(const std::string& path, const std::string& image) override;
    std::unique_ptr<DevOp::DeviceOperationManager> openCommandChannel(
        const std::string& node) override;

    // The media beneath `path` (see devices/MediaBeneath.h). On a machine
    // described by a tree and table of the tests', a path lies on the mount
    // covering it, and FUSE servers are not asked.
    MediaBeneath mediaBeneath(const std::string& path);
    // What stores the medium at `node` (see findMediumStorage).
    MediaBeneath mediumStorage(const std::string& node);

    // Parses the text of a mountinfo file (octal escapes decoded); lines it
    // cannot read are skipped. Sources are returned as written.
    static std::vector<MountEntry> parseMountInfo(const std::string& text);
    // The bus name for a sysfs device path ("USBSTOR", "IDE", "SBP2", "SCSI",
    // "FDC"), or the upper-cased `subsystem` when the path names no known bus.
    static std::string enumeratorFromPath(const std::string& devicePath, const std::string& name,
                                          const std::string& subsystem);

private:
    struct BlockEntry;
    std::vector<BlockEntry> scanBlockDevices();
    // A walk over the machine as it is now.
    MediaWalk makeWalk(const std::vector<BlockEntry>& entries);
    // The mount table's text; empty with `error` set (and the last error) when
    // it could not be read.
    std::string readMountInfo(Platform::WinError& error);
    // Fills what udev knows of the file system on `node`; false when it knows
    // nothing. Never opens the node.
    bool probeFromUdev(const std::string& node, FileSystemProbe& probe);

    std::string m_sysRoot;
    std::string m_devRoot;
    std::string m_mountInfoPath;
    std::string m_udevRoot;
    std::string m_procRoot;
};

}  // namespace Devices::Linux
