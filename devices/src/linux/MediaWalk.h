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
    // What stores the medium at `node` (see findMediumStorage).
    MediaBeneath storage(const std::string& node);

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
    // What the servers of a FUSE volume hold and name.
    struct ServerStorage {
        bool found = false;  // a server of the volume was found
        // Files held or named, with their file systems.
        std::vector<std::pair<FileId, uint64_t>> files;
        // Of those, the ones it may serve reads from: not those held only
        // for writing or appending (a log its starter handed it).
        std::vector<std::pair<FileId, uint64_t>> readable;
        std::vector<uint64_t> blocks;
        std::set<uint64_t> folders;    // file systems of folders held or named
        std::set<uint64_t> mentioned;  // of folders its environment names
        std::set<uint64_t> places;     // of the servers' working and root folders
        // Whether what it holds or names shows where the volume's bytes go: a
        // block device, a folder, a file its command line names, or a held
        // file the size of the volume. A file of its own (a state file, a
        // journal) shows one place it writes, not that it writes nowhere else.
        bool shown = false;
        bool filesShow = false;  // shown by such a file
        std::string untold;  // why nothing shows, for the log
        bool told() const { return shown && untold.empty(); }
    };
    // A loop device's backing: its file, the device its file system is walked
    // by, and the block device a node names.
    struct Backing {
        FileId file;
        uint64_t fileSystem = 0;
        std::optional<uint64_t> block;
    };
    std::optional<Place> locate(const std::string& path);
    void visitFileSystem(uint64_t device, int depth);
    void visitBlock(uint64_t device, int depth);
    void visitFile(const FileId& file, uint64_t fileSystem, int depth);
    void visitFuseServers(uint64_t device, bool knownFuse, int depth);
    void visitOverlayUpper(const MountEntry& overlay, const std::string& upper, int depth);
    // Loop devices whose storage the walk meets, with their partitions.
    void visitLoopsStoredBeneath();
    // The storage walk, into `into`.
    void storeBlock(uint64_t device, MediaBeneath& into, int depth);
    void storeFile(const FileId& file, uint64_t fileSystem, MediaBeneath& into, int depth);
    void storeFileSystem(uint64_t device, MediaBeneath& into, int depth);
    bool isFuseVolume(uint64_t device);
    const ServerStorage& fuseStorage(uint64_t device, bool knownFuse);
    // What a server's command line and environment name, resolved in its own
    // folders; `held`: the files it holds open for reading.
    void addNamedPaths(const std::string& process, uint64_t volume, const std::set<FileId>& held,
                       ServerStorage& storage);
    // Whether a held file the server may read from is as large as the volume
    // says it is.
    bool holdsFileOfVolumeSize(uint64_t volume, const std::vector<uint64_t>& sizes);
    // The backing of a loop device; nullopt when it cannot be told.
    std::optional<Backing> backingOf(const BlockRecord& loop);
    const BlockRecord* findBlock(uint64_t device) const;
    bool described() const { return m_procRoot.empty(); }

    std::vector<BlockRecord> m_blocks;
    std::vector<MountEntry> m_mounts;
    std::string m_procRoot;
    std::function<std::optional<uint64_t>(const std::string&)> m_coveringMount;
    std::map<uint64_t, std::optional<Backing>> m_backing;
    std::map<uint64_t, ServerStorage> m_servers;
    // The processes serving FUSE connections, by connection (the kernel's
    // fdinfo); those whose connection it does not tell under nullopt. Read
    // once per walk.
    std::optional<std::map<std::optional<uint64_t>, std::vector<std::string>>> m_fuseProcesses;
    std::map<uint64_t, MediaBeneath> m_loopStorage;
    std::set<uint64_t> m_fileSystems;
    MediaBeneath m_result;
};

}  // namespace Devices::Linux
