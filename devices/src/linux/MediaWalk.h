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
        // Files held, with their file systems.
        std::vector<std::pair<FileId, uint64_t>> files;
        // Of those, the ones it holds and may serve reads from: not those held
        // only for writing or appending (a log its starter handed it).
        std::vector<std::pair<FileId, uint64_t>> readable;
        // Files named (places to look, never shown to be its storage).
        std::vector<std::pair<FileId, uint64_t>> named;
        std::vector<uint64_t> blocks;  // held or named
        std::set<uint64_t> folders;    // file systems of folders held or named on its command line
        std::set<uint64_t> mentioned;  // of folders its environment or its mount's source names
        std::set<uint64_t> places;     // of the servers' working and root folders
        // Of the held folders, the file systems whose size and counts the
        // volume reports.
        std::set<uint64_t> sizedFolders;
        // Whether what it holds shows where the volume's bytes go: a block
        // device, a file it may read from as large as the volume, or a folder
        // whose file system is as large as the volume. Names (on its command
        // line, in its configuration or environment, the mount's source) are
        // places to look, never where it writes; a file of its own (a state
        // file, a journal) shows one place it writes, not that it writes
        // nowhere else.
        bool shown = false;
        bool filesShow = false;  // shown by a held block device or file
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
    // A file a server only names: a place to look (MediaBeneath::named).
    void visitNamedFile(const FileId& file, uint64_t fileSystem, int depth);
    void visitFuseServers(uint64_t device, bool knownFuse, int depth);
    void visitOverlayUpper(const MountEntry& overlay, const std::string& upper, int depth);
    // Adds what every one of the file systems `layers` leads to; whether they
    // all lead into one of them (else it cannot be told which one it is).
    bool tiedLayers(const std::vector<uint64_t>& layers, int depth);
    // Loop devices whose storage the walk meets, with their partitions.
    void visitLoopsStoredBeneath();
    // The storage walk, into `into`.
    void storeBlock(uint64_t device, MediaBeneath& into, int depth);
    void storeFile(const FileId& file, uint64_t fileSystem, MediaBeneath& into, int depth);
    void storeFileSystem(uint64_t device, MediaBeneath& into, int depth);
    bool isFuseVolume(uint64_t device);
    const ServerStorage& fuseStorage(uint64_t device, bool knownFuse);
    // What a server's command line and environment name, resolved in its own
    // folders.
    void addNamedPaths(const std::string& process, uint64_t volume, ServerStorage& storage);
    // What the mount table's source field of the volume names.
    void addMountSource(uint64_t volume, ServerStorage& storage);
    // Sets `storage.shown` where a held file the server may read from
    // (`sizes`) is as large as the volume says it is, or a held folder (its
    // /proc link, its file system) lies on a file system of the volume's size
    // and counts.
    void showBySize(uint64_t volume, const std::vector<uint64_t>& sizes,
                    const std::vector<std::pair<std::string, uint64_t>>& folders, ServerStorage& storage);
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
