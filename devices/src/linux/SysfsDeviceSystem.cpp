#include "devices/linux/SysfsDeviceSystem.h"

#include "AnswerLimit.h"
#include "MediaWalk.h"
#include "ReadApart.h"

#include <algorithm>
#include <blkid/blkid.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "devop/DeviceOperationManager.h"
#include "framework/LogEntry.h"
#include "platform/LastError.h"

namespace Devices::Linux {

using Platform::WinError;

struct SysfsDeviceSystem::BlockEntry {
    std::string name;      // "sdb1"
    std::string dir;       // canonical sysfs folder
    std::string instance;  // that folder below the sys root
    std::string node;      // device node
    std::string dev;       // "major:minor"
    std::string kind;      // "disk", "partition", "cdrom", "floppy", "dm", "md"
    bool excluded = false;  // ram, zram, unused loop, eMMC boot and rpmb areas
    uint32_t partitionNumber = 0;
    uint64_t start = 0;  // 512-byte units
    uint64_t size = 0;   // 512-byte units
    int parent = -1;     // index of the disk of a partition
    std::vector<std::string> slaves;
    bool hasHolders = false;
    bool hasPartitions = false;
};

namespace {

// mountinfo writes blank, tab, newline and backslash as three octal digits.
std::string unescapeMountField(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A sysfs attribute without its line end; other blanks stay. Empty when missing
// or unreadable: the attribute of a device removed between open and read fails
// with ENODEV, which must cost only its value.
std::string readAttribute(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) text.clear();
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

uint64_t readNumber(const std::string& path) {
    const std::string text = readAttribute(path);
    if (text.empty()) return 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : value;
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// udev's encoding of names and values: "\xNN" stands for the byte NN.
std::string decodeUdev(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Name followed by one or more digits only.
bool isNameWithNumber(const std::string& text, const std::string& prefix) {
    return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
           text.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::istringstream in(path);
    std::string part;
    while (std::getline(in, part, '/'))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string upperASCII(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

uint32_t diskNumberOf(const std::string& dev) {
    unsigned major = 0, minor = 0;
    if (std::sscanf(dev.c_str(), "%u:%u", &major, &minor) != 2) return UINT32_MAX;
    return (major << 20) | (minor & 0xFFFFF);
}

// The serial of SCSI VPD page 0x80: four header bytes, then the text.
std::string serialFromVpdPage(const std::string& page) {
    if (page.size() < 4 || static_cast<uint8_t>(page[1]) != 0x80) return std::string();
    const size_t length = (static_cast<uint8_t>(page[2]) << 8) | static_cast<uint8_t>(page[3]);
    std::string serial = page.substr(4, std::min(length, page.size() - 4));
    const size_t end = serial.find('\0');
    return end == std::string::npos ? serial : serial.substr(0, end);
}

// The mount point `point` holds `path`: equal, or a leading folder path of it.
bool coversPath(const std::string& point, const std::string& path) {
    return point == "/" || path == point ||
           (path.compare(0, point.size(), point) == 0 && path.size() > point.size() && path[point.size()] == '/');
}

// Whether mount `m` can be reached through the mount tree. It cannot when
// another mount sits at its point or a folder above it on a mount it is reached
// through (its parent chain, itself included): that one hides it. The order of
// the table says nothing here; some systems list the root after its children.
bool isReachable(const std::vector<MountEntry>& mounts, size_t m) {
    std::map<int, size_t> byId;
    for (size_t i = 0; i < mounts.size(); ++i) byId.emplace(mounts[i].id, i);
    std::set<int> chain{mounts[m].id};
    for (int parent = mounts[m].parentId; chain.insert(parent).second;) {
        const auto it = byId.find(parent);
        if (it == byId.end()) break;
        parent = mounts[it->second].parentId;
    }
    for (size_t n = 0; n < mounts.size(); ++n) {
        if (n == m || chain.count(mounts[n].id) != 0 || chain.count(mounts[n].parentId) == 0) continue;
        if (!coversPath(mounts[n].mountPoint, mounts[m].mountPoint)) continue;
        // Two mounts side by side on one point: the one listed later came later.
        const bool sideBySide =
            mounts[n].parentId == mounts[m].parentId && mounts[n].mountPoint == mounts[m].mountPoint;
        if (!sideBySide || n > m) return false;
    }
    return true;
}

// A partition of 2 sectors or less among the first four is the kernel's stub
// for an extended container, not a volume.
bool isContainerStub(const std::string& dir) {
    const uint64_t number = readNumber(dir + "/partition");
    return number >= 1 && number <= 4 && readNumber(dir + "/size") <= 2;
}

}  // namespace

SysfsDeviceSystem::SysfsDeviceSystem(std::string sysRoot, std::string devRoot,
                                     std::string mountInfoPath, std::string udevRoot)
    : m_sysRoot(std::move(sysRoot)), m_devRoot(std::move(devRoot)),
      m_mountInfoPath(std::move(mountInfoPath)), m_udevRoot(std::move(udevRoot)),
      // The processes that serve FUSE volumes are asked only with the real mount table.
      m_procRoot(m_mountInfoPath.compare(0, 6, "/proc/") == 0 ? "/proc" : "") {}

std::string SysfsDeviceSystem::describeSystem() {
    struct utsname name {};
    if (::uname(&name) != 0) return std::string();
    std::ostringstream text;
    text << name.sysname << " " << name.release << " " << name.version << " " << name.machine;
    return text.str();
}

std::vector<MountEntry> SysfsDeviceSystem::parseMountInfo(const std::string& text) {
    // Line: id parent major:minor root mountpoint options [optional...] - fstype source superopts
    std::vector<MountEntry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string field;
        while (fields >> field) parts.push_back(field);
        size_t dash = 0;
        for (size_t i = 6; i < parts.size(); ++i) {
            if (parts[i] == "-") {
                dash = i;
                break;
            }
        }
        if (parts.size() < 5 || dash == 0 || dash + 2 >= parts.size()) continue;
        MountEntry entry;
        entry.id = std::atoi(parts[0].c_str());
        entry.parentId = std::atoi(parts[1].c_str());
        entry.volumeName = unescapeMountField(parts[dash + 2]);
        entry.mountPoint = unescapeMountField(parts[4]);
        entry.root = unescapeMountField(parts[3]);
        entry.deviceNumber = parts[2];
        entry.fileSystemType = parts[dash + 1];
        if (dash + 3 < parts.size()) entry.superOptions = unescapeMountField(parts[dash + 3]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string SysfsDeviceSystem::readMountInfo(WinError& error) {
    error = Platform::Error::Success;
    std::string text;
    const int fd = ::open(m_mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = Platform::setLastErrorFromErrno(errno, m_mountInfoPath.c_str());
        return text;
    }
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = Platform::setLastErrorFromErrno(errno, m_mountInfoPath.c_str());
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // A table read only in part could lack the mount that holds a path.
    if (error != Platform::Error::Success) text.clear();
    return text;
}

std::vector<MountEntry> SysfsDeviceSystem::listMountPoints() {
    std::vector<MountEntry> entries;
    WinError error = Platform::Error::Success;
    std::vector<MountEntry> mounts = parseMountInfo(readMountInfo(error));
    if (error != Platform::Error::Success) {
        // Volumes then have no mount points for this refresh.
        KX_LOG(Log::llError) << "GetLogicalDriveStrings: " << error;
        return entries;
    }
    std::vector<BlockEntry> blockDevices;
    for (size_t i = 0; i < mounts.size(); ++i) {
        // A mount that another mount hides does not count. One of a folder inside
        // the file system does (a bind mount, a btrfs subvolume as "/"): the
        // volume is reached and its space shown through it.
        if (!isReachable(mounts, i)) continue;
        MountEntry entry = mounts[i];
        // Mounts name a node by any of its links (/dev/disk/by-uuid/..., /dev/mapper/...).
        std::string resolved;
        if (!entry.volumeName.empty() && entry.volumeName[0] == '/') resolved = canonical(entry.volumeName);
        if (resolved.empty()) {
            // Sources like "/dev/root" name no node: the device number does.
            if (blockDevices.empty()) blockDevices = scanBlockDevices();
            for (const BlockEntry& device : blockDevices)
                if (!entry.deviceNumber.empty() && device.dev == entry.deviceNumber) resolved = canonical(device.node);
        }
        if (!resolved.empty()) entry.volumeName = resolved;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string SysfsDeviceSystem::enumeratorFromPath(const std::string& devicePath,
                                                  const std::string& name,
                                                  const std::string& subsystem) {
    const std::vector<std::string> parts = splitPath(devicePath);
    const auto any = [&](const char* prefix) {
        return std::any_of(parts.begin(), parts.end(),
                           [&](const std::string& part) { return isNameWithNumber(part, prefix); });
    };
    if (any("usb")) return "USBSTOR";
    if (any("fw")) return "SBP2";
    if (isNameWithNumber(name, "fd")) return "FDC";
    if (any("ata")) return "IDE";
    if (any("host")) return "SCSI";
    return upperASCII(subsystem);
}

std::vector<SysfsDeviceSystem::BlockEntry> SysfsDeviceSystem::scanBlockDevices() {
    std::vector<BlockEntry> entries;
    const std::string sysRoot = canonical(m_sysRoot);
    if (sysRoot.empty()) return entries;
    const std::string classDir = m_sysRoot + "/class/block";
    for (const std::string& name : folderNames(classDir)) {
        BlockEntry entry;
        entry.name = name;
        entry.dir = canonical(classDir + "/" + name);
        if (entry.dir.empty() || entry.dir.compare(0, sysRoot.size(), sysRoot) != 0) continue;
        entry.instance = entry.dir.substr(sysRoot.size());
        std::string devName = name;
        std::istringstream uevent(readAttribute(entry.dir + "/uevent"));
        std::string line;
        while (std::getline(uevent, line))
            if (line.compare(0, 8, "DEVNAME=") == 0) devName = line.substr(8);
        entry.node = m_devRoot + "/" + devName;
        entry.dev = readAttribute(entry.dir + "/dev");
        entry.size = readNumber(entry.dir + "/size");
        entry.slaves = folderNames(entry.dir + "/slaves");
        entry.hasHolders = !folderNames(entry.dir + "/holders").empty();
        if (exists(entry.dir + "/partition")) {
            entry.kind = "partition";
            entry.partitionNumber = static_cast<uint32_t>(readNumber(entry.dir + "/partition"));
            entry.start = readNumber(entry.dir + "/start");
        } else if (isNameWithNumber(name, "sr")) {
            entry.kind = "cdrom";
        } else if (isNameWithNumber(name, "fd")) {
            entry.kind = "floppy";
        } else if (isNameWithNumber(name, "dm-")) {
            entry.kind = "dm";
        } else if (isNameWithNumber(name, "md")) {
            entry.kind = "md";
        } else {
            entry.kind = "disk";
        }
        const bool unusedLoop = isNameWithNumber(name, "loop") && !exists(entry.dir + "/loop/backing_file");
        const bool bootArea = name.compare(0, 6, "mmcblk") == 0 &&
                              (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos);
        entry.excluded = name.compare(0, 3, "ram") == 0 || name.compare(0, 4, "zram") == 0 ||
                         unusedLoop || bootArea;
        entries.push_back(std::move(entry));
    }
    // Partitions live in their disk's folder.
    for (BlockEntry& entry : entries) {
        if (entry.kind != "partition") continue;
        const size_t slash = entry.dir.find_last_of('/');
        const std::string parentDir = entry.dir.substr(0, slash);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].dir == parentDir) {
                entry.parent = static_cast<int>(i);
                entries[i].hasPartitions = true;
                entry.excluded = entry.excluded || entries[i].excluded;
            }
        }
    }
    return entries;
}

std::vector<DeviceInfo> SysfsDeviceSystem::enumerateClass(EInterfaceClass interfaceClass) {
    std::vector<DeviceInfo> records;
    if (interfaceClass == icWriteOnceDisk || interfaceClass == icHiddenVolume) return records;
    const std::vector<BlockEntry> entries = scanBlockDevices();
    const auto findByName = [&](const std::string& name) -> const BlockEntry* {
        for (const BlockEntry& entry : entries)
            if (entry.name == name) return &entry;
        return nullptr;
    };

    // The record of one block device, without paths and extents.
    const auto baseRecord = [&](const BlockEntry& entry) {
        DeviceInfo info;
        info.InterfaceClass = interfaceClass;
        info.InstanceID = entry.instance;
        info.PhysicalDeviceObjectName = entry.node;
        info.Class = entry.kind;
        info.SysfsPath = entry.dir;
        info.Virtual = entry.instance.rfind("/devices/virtual/", 0) == 0;
        info.SizeSectors = entry.size;
        info.ReadOnly = readAttribute(entry.dir + "/ro") == "1";
        const BlockEntry& disk = entry.parent >= 0 ? entries[entry.parent] : entry;
        const std::string deviceDir = disk.dir + "/device";
        info.LogicalBlockSize = static_cast<uint32_t>(readNumber(disk.dir + "/queue/logical_block_size"));
        const std::string subsystem = baseName(canonical(deviceDir + "/subsystem"));
        info.EnumeratorName = enumeratorFromPath(disk.instance, disk.name, subsystem);
        info.DriverName = baseName(canonical(deviceDir + "/driver"));
        info.Removable = readAttribute(disk.dir + "/removable") == "1" ||
                         (subsystem == "mmc" && readAttribute(deviceDir + "/type") == "SD");
        for (const std::string& part : splitPath(disk.instance)) {
            if (isNameWithNumber(part, "host")) {
                info.PortNumber = static_cast<uint32_t>(std::strtoul(part.c_str() + 4, nullptr, 10)) & 0xFF;
                break;
            }
        }
        if (subsystem == "mmc") {
            info.Model = readAttribute(deviceDir + "/name");
            info.Serial = readAttribute(deviceDir + "/serial");
            info.Revision = readAttribute(deviceDir + "/fwrev");
        } else if (subsystem == "scsi") {
            info.Vendor = readAttribute(deviceDir + "/vendor");
            info.Model = readAttribute(deviceDir + "/model");
            info.Revision = readAttribute(deviceDir + "/rev");
            info.Serial = serialFromVpdPage(readAttribute(deviceDir + "/vpd_pg80"));
        } else {
            // NVMe controllers and the like; a PCI vendor number is no vendor name.
            info.Model = readAttribute(deviceDir + "/model");
            info.Revision = readAttribute(deviceDir + "/firmware_rev");
            info.Serial = readAttribute(deviceDir + "/serial");
            if (info.Serial.empty()) info.Serial = readAttribute(disk.dir + "/serial");
        }
        return info;
    };

    // Extents of a mapped or RAID device: its slaves, through nested ones.
    std::function<void(const BlockEntry&, std::vector<DiskExtent>&, int)> slaveExtents =
        [&](const BlockEntry& entry, std::vector<DiskExtent>& extents, int depth) {
            if (depth > 16) return;
            for (const std::string& slaveName : entry.slaves) {
                const BlockEntry* slave = findByName(slaveName);
                if (slave == nullptr) continue;
                if (slave->kind == "partition" && slave->parent >= 0) {
                    extents.push_back({diskNumberOf(entries[slave->parent].dev), slave->start * 512,
                                       slave->size * 512});
                } else if (slave->kind == "dm" || slave->kind == "md") {
                    slaveExtents(*slave, extents, depth + 1);
                } else {
                    extents.push_back({diskNumberOf(slave->dev), 0, slave->size * 512});
                }
            }
        };

    // A whole disk with a medium and no partition table is a volume of its own
    // when it is a removable card, is mounted, or carries a file system.
    std::vector<MountEntry> mounts;
    WinError mountError = Platform::Error::Success;
    // Without the table, removable media and file systems still tell.
    if (interfaceClass == icVolume) mounts = parseMountInfo(readMountInfo(mountError));
    const auto isSuperfloppy = [&](const BlockEntry& entry) {
        if (entry.kind != "disk" || entry.excluded || entry.hasPartitions || entry.hasHolders ||
            entry.size == 0)
            return false;
        if (readAttribute(entry.dir + "/removable") == "1") return true;
        const std::string node = canonical(entry.node);
        for (const MountEntry& mount : mounts) {
            if (mount.deviceNumber == entry.dev) return true;
            if (!node.empty() && !mount.volumeName.empty() && mount.volumeName[0] == '/' &&
                canonical(mount.volumeName) == node)
                return true;
        }
        FileSystemProbe probe;
        return probeFileSystem(entry.node, probe) && probe.isFileSystem;
    };

    for (size_t index = 0; index < entries.size(); ++index) {
        const BlockEntry& entry = entries[index];
        if (entry.excluded) continue;
        switch (interfaceClass) {
        case icDisk:
            if (entry.kind != "disk") break;
            {
                DeviceInfo info = baseRecord(entry);
                info.DiskDIPaths.insert(entry.node);
                const uint32_t number = diskNumberOf(entry.dev);
                std::vector<const BlockEntry*> partitions;
                for (const BlockEntry& other : entries)
                    if (other.parent == static_cast<int>(index) && !isContainerStub(other.dir))
                        partitions.push_back(&other);
                std::stable_sort(partitions.begin(), partitions.end(),
                                 [](const BlockEntry* a, const BlockEntry* b) {
                                     return a->partitionNumber < b->partitionNumber;
                                 });
                for (const BlockEntry* partition : partitions)
                    info.Extents.push_back({number, partition->start * 512, partition->size * 512});
                // Without partitions the whole medium is one extent, so that a
                // whole-disk volume or a mapping over the disk links to it.
                if (!entry.hasPartitions && entry.size > 0) info.Extents.push_back({number, 0, entry.size * 512});
                records.push_back(std::move(info));
            }
            break;
        case icCDROM:
            if (entry.kind != "cdrom") break;
            records.push_back(baseRecord(entry));
            records.back().CDROMDIPaths.insert(entry.node);
            break;
        case icFloppy:
            if (entry.kind != "floppy") break;
            records.push_back(baseRecord(entry));
            records.back().FloppyDIPaths.insert(entry.node);
            break;
        case icVolume: {
            DeviceInfo info;
            if (entry.kind == "partition") {
                if (isContainerStub(entry.dir) || entry.parent < 0) break;
                info = baseRecord(entry);
                const BlockEntry& parent = entries[entry.parent];
                // A partition of a RAID or mapped device lies on that device's disks.
                if (parent.kind == "dm" || parent.kind == "md")
                    slaveExtents(parent, info.Extents, 0);
                else
                    info.Extents.push_back({diskNumberOf(parent.dev), entry.start * 512, entry.size * 512});
            } else if (entry.kind == "dm" || entry.kind == "md") {
                info = baseRecord(entry);
                slaveExtents(entry, info.Extents, 0);
            } else if (entry.kind == "cdrom" || entry.kind == "floppy") {
                // A drive always has its volume; it is ready only with a medium.
                info = baseRecord(entry);
            } else if (isSuperfloppy(entry)) {
                info = baseRecord(entry);
                info.Extents.push_back({diskNumberOf(entry.dev), 0, entry.size * 512});
            } else {
                break;
            }
            info.VolumeDIPaths.insert(entry.node);
            records.push_back(std::move(info));
            break;
        }
        default:
            break;
        }
    }
    return records;
}

bool SysfsDeviceSystem::isVirtualNode(const std::string& node) const {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return false;
    const std::string dir = canonical(m_sysRoot + "/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                      std::to_string(minor(st.st_rdev)));
    return dir.find("/devices/virtual/") != std::string::npos;
}

WinError SysfsDeviceSystem::openNode(const std::string& node, ENodeAccess access, bool optical,
                                     Platform::FileDescriptor& fd) {
    int flags = O_CLOEXEC;
    // A virtual device (loop, mapped) has no medium for an open to look at,
    // and an open of one being detached over a file whose reads hang waits
    // with it: a query of one is answered by its permissions.
    if (access == ENodeAccess::Query && isVirtualNode(node)) {
        fd = ::open(node.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) return Platform::setLastErrorFromErrno(errno, node.c_str());
        if (::access(node.c_str(), R_OK) == 0) return Platform::Error::Success;
        const int denied = errno;
        Platform::closeDescriptor(fd);
        fd = Platform::InvalidDescriptor;
        return Platform::setLastErrorFromErrno(denied, node.c_str());
    }
    switch (access) {
    case ENodeAccess::Query: flags |= O_RDONLY | O_NONBLOCK; break;
    case ENodeAccess::Read: flags |= O_RDONLY | (optical ? O_NONBLOCK : 0); break;
    // O_EXCL on a block device: refused while it is mounted or otherwise held.
    case ENodeAccess::Write: flags |= O_RDWR | O_EXCL; break;
    case ENodeAccess::Attributes: flags |= O_PATH; break;
    }
    fd = ::open(node.c_str(), flags);
    if (fd < 0) return Platform::setLastErrorFromErrno(errno, node.c_str());
    return Platform::Error::Success;
}

bool SysfsDeviceSystem::mayWriteNode(const std::string& node) {
    return ::access(node.c_str(), W_OK) == 0;
}

WinError SysfsDeviceSystem::readGeometry(const DeviceInfo& info, bool optical, uint32_t& blockSize,
                                         uint64_t& blockCount) {
    blockSize = 0;
    blockCount = 0;
    Platform::FileDescriptor fd = Platform::InvalidDescriptor;
    uint64_t bytes = 0;
    int sectorSize = 0;
    // A virtual device (loop, mapped) has no medium to change, which only an
    // open makes a reader notice, and an open of one being detached over a
    // file whose reads hang waits with it: sysfs tells its size.
    const WinError opened = info.Virtual ? Platform::Error::AccessDenied
                                         : openNode(info.PhysicalDeviceObjectName, ENodeAccess::Query, optical, fd);
    if (opened == Platform::Error::AccessDenied) {
        // The size needs no access to the data: sysfs tells it to everyone.
        bytes = info.SizeSectors * 512;
        sectorSize = info.LogicalBlockSize != 0 ? static_cast<int>(info.LogicalBlockSize) : 512;
        if (bytes == 0) return Platform::Error::NotReady;
        blockSize = static_cast<uint32_t>(sectorSize);
        blockCount = bytes / blockSize;
        return Platform::Error::Success;
    }
    if (opened != Platform::Error::Success) return opened;
    WinError result = Platform::Error::Success;
    if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0 && ::ioctl(fd, BLKSSZGET, &sectorSize) == 0) {
        // answered by the driver
    } else if (errno == ENOTTY || errno == EINVAL) {
        // Not a block device (an image standing in for one): sysfs tells the size.
        bytes = info.SizeSectors * 512;
        sectorSize = info.LogicalBlockSize != 0 ? static_cast<int>(info.LogicalBlockSize) : 512;
    } else {
        result = Platform::setLastErrorFromErrno(errno, info.PhysicalDeviceObjectName.c_str());
    }
    Platform::closeDescriptor(fd);
    if (result != Platform::Error::Success) return result;
    if (sectorSize <= 0) return Platform::Error::InvalidParameter;
    if (bytes == 0) return Platform::Error::NotReady;
    blockSize = static_cast<uint32_t>(sectorSize);
    blockCount = bytes / blockSize;
    return Platform::Error::Success;
}

bool SysfsDeviceSystem::probeFromUdev(const std::string& node, FileSystemProbe& probe) {
    const std::string resolved = canonical(node);
    if (resolved.empty()) return false;
    // The udev database entry of the node's device number.
    for (const BlockEntry& entry : scanBlockDevices()) {
        if (entry.dev.empty() || canonical(entry.node) != resolved) continue;
        std::istringstream lines(readAttribute(m_udevRoot + "/b" + entry.dev));
        std::string line, label, labelEncoded;
        while (std::getline(lines, line)) {
            const size_t equals = line.find('=');
            if (line.compare(0, 2, "E:") != 0 || equals == std::string::npos) continue;
            const std::string key = line.substr(2, equals - 2), value = line.substr(equals + 1);
            if (key == "ID_FS_TYPE") probe.type = value;
            else if (key == "ID_FS_USAGE") probe.isFileSystem = value == "filesystem";
            else if (key == "ID_FS_UUID") probe.uuid = value;
            else if (key == "ID_FS_LABEL") label = value;
            else if (key == "ID_FS_LABEL_ENC") labelEncoded = decodeUdev(value);
        }
        // The plain label has unsafe characters replaced; the encoded one is exact.
        probe.label = labelEncoded.empty() ? label : labelEncoded;
        break;
    }
    if (!probe.type.empty()) return true;
    // The links udev made for labels and UUIDs name the node too.
    for (const auto& [folder, field] : {std::pair{"by-label", &probe.label}, std::pair{"by-uuid", &probe.uuid}}) {
        if (!field->empty()) continue;
        const std::string dir = m_devRoot + "/disk/" + folder;
        for (const std::string& name : folderNames(dir))
            if (canonical(dir + "/" + name) == resolved) *field = decodeUdev(name);
    }
    return !probe.label.empty() || !probe.uuid.empty();
}

namespace {

// What a probe of the medium itself found, filled in on the probe's thread.
struct MediumProbe {
    bool opened = false;
    int found = -1;
    int error = 0;
    FileSystemProbe probe;
};

void probeMediumHere(const std::string& node, MediumProbe& result) {
    errno = 0;
    blkid_probe handle = blkid_new_probe_from_filename(node.c_str());
    if (handle == nullptr) {
        result.error = errno != 0 ? errno : EIO;
        return;
    }
    result.opened = true;
    blkid_probe_enable_superblocks(handle, 1);
    blkid_probe_set_superblocks_flags(handle, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID |
                                                  BLKID_SUBLKS_TYPE | BLKID_SUBLKS_USAGE);
    blkid_probe_enable_partitions(handle, 0);
    result.found = blkid_do_safeprobe(handle);
    result.error = errno;
    if (result.found == 0) {
        const auto value = [&](const char* name) {
            const char* data = nullptr;
            return blkid_probe_lookup_value(handle, name, &data, nullptr) == 0 && data != nullptr
                       ? std::string(data)
                       : std::string();
        };
        result.probe.type = value("TYPE");
        result.probe.label = value("LABEL");
        result.probe.uuid = value("UUID");
        result.probe.isFileSystem = value("USAGE") == "filesystem";
    }
    blkid_free_probe(handle);
}

// The probe in a child process (see ReadApart.h): a card that does not answer
// holds the child, never the program's exit. Its answer comes as one line of
// numbers, then the type, label and UUID, each ended by a NUL.
void probeMedium(const std::string& node, MediumProbe& result) {
    const std::optional<std::string> answer = readApart([&node] {
        MediumProbe here;
        probeMediumHere(node, here);
        std::string bytes = std::to_string(here.opened) + " " + std::to_string(here.found) + " " +
                            std::to_string(here.error) + " " + std::to_string(here.probe.isFileSystem) + "\n";
        for (const std::string* field : {&here.probe.type, &here.probe.label, &here.probe.uuid})
            bytes.append(*field).push_back('\0');
        return bytes;
    });
    if (!answer) {
        // No child could be made (or it broke): the probe is made here.
        probeMediumHere(node, result);
        return;
    }
    std::istringstream in(*answer);
    int opened = 0, isFileSystem = 0;
    if (!(in >> opened >> result.found >> result.error >> isFileSystem) || in.get() != '\n') {
        result = MediumProbe();
        result.error = EIO;
        return;
    }
    result.opened = opened != 0;
    result.probe.isFileSystem = isFileSystem != 0;
    for (std::string* field : {&result.probe.type, &result.probe.label, &result.probe.uuid})
        std::getline(in, *field, '\0');
}

}  // namespace

bool SysfsDeviceSystem::probeFileSystem(const std::string& node, FileSystemProbe& probe) {
    probe = FileSystemProbe();
    // What the system already knows needs no access to the node (a normal user
    // has none); the node is read only for what it does not know.
    const bool known = probeFromUdev(node, probe);
    if (!probe.type.empty()) return true;
    const FileSystemProbe fromSystem = probe;
    // On a thread of its own: a medium that does not answer keeps it waiting.
    auto medium = std::make_shared<MediumProbe>();
    if (!runWithTimeLimit(node, [node, medium] { probeMedium(node, *medium); })) {
        probe.notAnswering = true;
        Platform::setLastError(Platform::Error::Timeout);
        return false;
    }
    if (!medium->opened) {
        if (known) return true;
        // The caller logs the last error; a failure without errno is still a failure.
        Platform::setLastErrorFromErrno(medium->error != 0 ? medium->error : EIO, node.c_str());
        return false;
    }
    const int found = medium->found;
    if (found == 0) {
        probe = medium->probe;
        if (probe.label.empty()) probe.label = fromSystem.label;
        if (probe.uuid.empty()) probe.uuid = fromSystem.uuid;
    }
    // -2: several file systems claim the node; an answer all the same.
    if (found >= 0 || found == -2 || known) return true;
    Platform::setLastErrorFromErrno(medium->error != 0 ? medium->error : EIO, node.c_str());
    return false;
}

bool SysfsDeviceSystem::isNotAnswering(const std::string& node) { return Linux::isNotAnswering(node); }

bool SysfsDeviceSystem::readSpace(const std::string& mountPoint, SpaceInfo& space) {
    struct statvfs info {};
    if (::statvfs(mountPoint.c_str(), &info) != 0) {
        Platform::setLastErrorFromErrno(errno, mountPoint.c_str());
        return false;
    }
    space.totalBytes = static_cast<uint64_t>(info.f_blocks) * info.f_frsize;
    space.freeBytes = static_cast<uint64_t>(info.f_bfree) * info.f_frsize;
    space.availableBytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    return true;
}

std::string SysfsDeviceSystem::volumeName(const std::string& node) {
    const std::string resolved = canonical(node);
    return resolved.empty() ? node : resolved;
}

MediaBeneath SysfsDeviceSystem::mediaBeneath(const std::string& path) {
    return makeWalk(scanBlockDevices()).walk(path);
}

MediaBeneath SysfsDeviceSystem::mediumStorage(const std::string& node) {
    return makeWalk(scanBlockDevices()).storage(node);
}

MediaWalk SysfsDeviceSystem::makeWalk(const std::vector<BlockEntry>& entries) {
    WinError mountError = Platform::Error::Success;
    const std::vector<MountEntry> mounts = parseMountInfo(readMountInfo(mountError));
    // Without the table the numbers still lead down, past FUSE and overlays
    // only as far as their numbers do.
    if (mountError != Platform::Error::Success)
        KX_LOG(Log::llWarning) << "Could not read " << m_mountInfoPath << ": " << mountError;
    std::vector<BlockRecord> records;
    for (const BlockEntry& entry : entries) {
        const std::optional<uint64_t> device = MediaWalk::parseDeviceNumber(entry.dev);
        if (!device) continue;
        BlockRecord record;
        record.device = *device;
        record.node = entry.node;
        if (entry.parent >= 0) record.parent = MediaWalk::parseDeviceNumber(entries[entry.parent].dev);
        for (const std::string& slave : entry.slaves)
            for (const BlockEntry& other : entries)
                if (other.name == slave)
                    if (const std::optional<uint64_t> number = MediaWalk::parseDeviceNumber(other.dev))
                        record.slaves.push_back(*number);
        record.loop = isNameWithNumber(entry.name, "loop");
        if (record.loop) record.backingFile = readAttribute(entry.dir + "/loop/backing_file");
        records.push_back(std::move(record));
    }
    // A described machine's paths lie on the mount that covers them: the one
    // whose point is their longest leading folder path, among those no other
    // mount hides.
    const auto coveringMount = [mounts, entries](const std::string& resolved) -> std::optional<uint64_t> {
        const MountEntry* holder = nullptr;
        for (size_t i = 0; i < mounts.size(); ++i) {
            const std::string& point = mounts[i].mountPoint;
            if (!coversPath(point, resolved) || !isReachable(mounts, i)) continue;
            if (holder == nullptr || point.size() > holder->mountPoint.size()) holder = &mounts[i];
        }
        if (holder == nullptr) return std::nullopt;
        // Its source node, else its number ("/dev/root" names no node).
        const std::string source =
            !holder->volumeName.empty() && holder->volumeName[0] == '/' ? canonical(holder->volumeName) : std::string();
        for (const BlockEntry& entry : entries)
            if (!source.empty() && canonical(entry.node) == source) return MediaWalk::parseDeviceNumber(entry.dev);
        return MediaWalk::parseDeviceNumber(holder->deviceNumber);
    };
    return MediaWalk(std::move(records), mounts, m_procRoot, coveringMount);
}

namespace {

// Whether the walk from `path` could not tell where some bytes go; each place
// is logged.
bool isUntold(const std::string& path, const MediaBeneath& media) {
    for (const std::string& place : media.untold)
        KX_LOG(Log::llWarning) << "Where the bytes of " << path << " go cannot be told: " << place;
    return !media.untold.empty();
}

}  // namespace

std::set<std::string> SysfsDeviceSystem::devicesHoldingPath(const std::string& path) {
    std::set<std::string> result;
    if (path.empty()) return result;
    const std::vector<BlockEntry> entries = scanBlockDevices();
    MediaWalk walk = makeWalk(entries);
    const MediaBeneath media = walk.walk(path);
    // Beneath a place the walk cannot see through, any device may lie; and
    // a device whose own bytes come from such a place (a loop device over a
    // file a FUSE server keeps where it cannot be told) may lie beneath any
    // path.
    const bool untold = isUntold(path, media);
    for (const BlockEntry& entry : entries)
        if (const std::optional<uint64_t> device = MediaWalk::parseDeviceNumber(entry.dev))
            if (untold || media.devices.count(*device) != 0 || isUntold(entry.node, walk.storage(entry.node)))
                result.insert(entry.instance);
    return result;
}

bool SysfsDeviceSystem::pathReachesImage(const std::string& path, const std::string& image) {
    if (path.empty() || image.empty()) return false;
    MediaWalk walk = makeWalk(scanBlockDevices());
    const MediaBeneath storage = walk.storage(image);
    const MediaBeneath media = walk.walk(path);
    return media.meets(storage) || isUntold(path, media) || isUntold(image, storage);
}

std::unique_ptr<DevOp::DeviceOperationManager> SysfsDeviceSystem::openCommandChannel(
    const std::string& node) {
    // Commands go to device nodes only, never to a file standing in for one.
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISCHR(st.st_mode))) return nullptr;
    return std::make_unique<DevOp::DeviceOperationManager>(node);
}

}  // namespace Devices::Linux
