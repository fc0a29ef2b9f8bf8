#pragma once
// The walk behind findMediaBeneath (see devices/MediaBeneath.h), over the
// block devices and mounts the device system lists. One walk per question;
// not shared between threads.
//
// On this machine a path's place is its st_dev and inode. A machine that
// tests describe (a sysfs tree and mount table of their own, whose files all
// lie on one real file system) gives no such numbers: there a path's file
// system is the mount that covers it, `coveringMount` says which.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/MediaBeneath.h"
#include "devices/linux/DeviceSystem.h"

namespace Devices::Linux {

// One block device as sysfs lists it.
struct BlockRecord {
    uint64_t device = 0;  // makedev(major, minor)
    std::string node;     // its device node
    std::optional<uint64_t> parent;  // the disk of a partition
    std::vector<uint64_t> slaves;    // members of a mapped or RAID device
    bool loop = false;
    std::string backingFile;  // of a loop device, as sysfs names it
};

// The names in a folder but "." and "..", sorted; none when it cannot be read.
std::vector<std::string> folderNames(const std::string& path);
// The path with every link resolved; empty when it cannot be.
std::string canonical(const std::string& path);

class MediaWalk {
public:
    // `procRoot`: "/proc" on this machine; empty for a described machine,
    // whose FUSE servers are not asked. `coveringMount`: the device number of
    // the mount covering a resolved path, when the table has one.
    MediaWalk(std::vector<BlockRecord> blocks, std::vector<MountEntry> mounts, std::string procRoot,
              std::function<std::optional<uint64_t>(const std::string&)> coveringMount);

    MediaBeneath walk(const std::string& path);

    // "major:minor" as makedev; nullopt when it is not one.
    static std::optional<uint64_t> parseDeviceNumber(const std::string& text);

private:
    using FileId = std::pair<uint64_t, uint64_t>;
    // Where a path lies: the device its file system is walked by, and the
    // file's own (st_dev, st_ino).
    struct Place {
        uint64_t fileSystem = 0;
        FileId file{0, 0};
        bool regular = false;
        bool block = false;
        uint64_t blockDevice = 0;  // st_rdev of a block node
    };
    std::optional<Place> locate(const std::string& path);
    void visitFileSystem(uint64_t device, int depth);
    void visitBlock(uint64_t device, int depth);
    void visitFile(const FileId& file, uint64_t fileSystem, int depth);
    void visitFuseServers(uint64_t device, bool knownFuse, int depth);
    // The backing file of a loop device, and the device its file system is
    // walked by; nullopt when it cannot be told.
    std::optional<std::pair<FileId, uint64_t>> backingOf(const BlockRecord& loop);
    const BlockRecord* findBlock(uint64_t device) const;
    bool described() const { return m_procRoot.empty(); }

    std::vector<BlockRecord> m_blocks;
    std::vector<MountEntry> m_mounts;
    std::string m_procRoot;
    std::function<std::optional<uint64_t>(const std::string&)> m_coveringMount;
    std::map<uint64_t, std::optional<std::pair<FileId, uint64_t>>> m_backing;
    std::set<uint64_t> m_fileSystems;
    MediaBeneath m_result;
};

}  // namespace Devices::Linux
