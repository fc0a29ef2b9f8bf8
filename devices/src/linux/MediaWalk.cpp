#include "MediaWalk.h"

#include "AnswerLimit.h"
#include "LoopBacking.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "devices/linux/SysfsDeviceSystem.h"

namespace Devices {

bool MediaBeneath::holds(const std::string& node) const {
    struct stat st {};
    if (node.empty() || ::stat(node.c_str(), &st) != 0 || !(S_ISBLK(st.st_mode) || S_ISREG(st.st_mode))) return false;
    return meets(findMediumStorage(node));
}

bool MediaBeneath::meets(const MediaBeneath& storage) const {
    for (uint64_t device : storage.devices)
        if (devices.count(device) != 0) return true;
    for (const auto& file : storage.files)
        if (files.count(file) != 0 || named.count(file) != 0) return true;
    for (const auto& file : storage.named)
        if (files.count(file) != 0) return true;
    return false;
}

MediaBeneath findMediaBeneath(const std::string& path) { return Linux::SysfsDeviceSystem().mediaBeneath(path); }

MediaBeneath findMediumStorage(const std::string& node) { return Linux::SysfsDeviceSystem().mediumStorage(node); }

}  // namespace Devices

namespace Devices::Linux {

namespace {

// Deep enough for a file on a loop on a file on FUSE ..., shallow enough to end
// on any table.
constexpr int kMaxWalkDepth = 32;

// The FUSE device's number: its holders are the servers of FUSE volumes.
const uint64_t kFuseDeviceNumber = makedev(10, 229);

bool isFuseMount(const MountEntry& mount) {
    return mount.fileSystemType == "fuse" || mount.fileSystemType == "fuseblk" ||
           mount.fileSystemType.compare(0, 5, "fuse.") == 0;
}

bool isProcessNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// What an open file of another process is, through its /proc link, from the
// inode the link holds: never a request to the server of a FUSE volume (that
// server may not answer) and never a walk of the path as written.
bool statHeldFile(const std::string& link, struct statx& info) {
    return ::statx(AT_FDCWD, link.c_str(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_SIZE,
                   &info) == 0;
}

// The FUSE connection a /dev/fuse descriptor serves, from its fdinfo; nullopt
// where the kernel does not tell.
std::optional<uint64_t> fuseConnectionOf(const std::string& fdinfo) {
    FILE* file = std::fopen(fdinfo.c_str(), "re");
    if (file == nullptr) return std::nullopt;
    std::optional<uint64_t> connection;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long long value = 0;
        if (std::sscanf(line, "fuse_connection: %llu", &value) == 1) connection = value;
    }
    std::fclose(file);
    return connection;
}

// Whether a held file was opened so that reads may be served from it (its
// fdinfo's flags); true where the kernel does not tell.
bool mayServeReads(const std::string& fdinfo) {
    FILE* file = std::fopen(fdinfo.c_str(), "re");
    if (file == nullptr) return true;
    bool readable = true;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        unsigned long flags = 0;
        if (std::sscanf(line, "flags: %lo", &flags) == 1)
            readable = (flags & O_ACCMODE) != O_WRONLY && (flags & O_APPEND) == 0;
    }
    std::fclose(file);
    return readable;
}

// File systems that cannot hold an overlay's upper layer, or whose size is
// not asked (it may wait on a network or a FUSE server, or mount on demand).
bool mayHoldUpperLayer(const MountEntry& mount) {
    static const std::set<std::string> never{"overlay", "autofs", "nfs", "nfs4", "cifs", "smb3", "9p", "ceph",
                                             "proc", "sysfs", "cgroup", "cgroup2", "devpts", "mqueue", "debugfs",
                                             "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl",
                                             "binfmt_misc", "efivarfs", "nsfs", "hugetlbfs", "devtmpfs"};
    return !isFuseMount(mount) && never.count(mount.fileSystemType) == 0;
}

bool sameGeometry(const struct statvfs& a, const struct statvfs& b) {
    return a.f_bsize == b.f_bsize && a.f_frsize == b.f_frsize && a.f_blocks == b.f_blocks && a.f_files == b.f_files;
}

// The strings of a /proc file of NUL-ended strings.
std::vector<std::string> nulSeparated(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> strings;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        strings.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

// The values of a process's environment.
std::vector<std::string> environmentValues(const std::string& process) {
    std::vector<std::string> values;
    for (const std::string& entry : nulSeparated(process + "/environ"))
        if (const size_t equals = entry.find('='); equals != std::string::npos && equals + 1 < entry.size())
            values.push_back(entry.substr(equals + 1));
    return values;
}

// The value of a process's environment variable `name`; empty when unset.
std::string environmentValue(const std::string& process, const std::string& name) {
    for (const std::string& entry : nulSeparated(process + "/environ"))
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    return std::string();
}

// The arguments of a process's command line but its program's name, and the
// values of `name=value` options in them.
std::vector<std::string> namedPaths(const std::string& process) {
    const std::vector<std::string> arguments = nulSeparated(process + "/cmdline");
    std::vector<std::string> paths;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty()) continue;
        if (argument[0] != '-') paths.push_back(argument);
        std::istringstream options(argument);
        std::string option;
        while (std::getline(options, option, ','))
            if (const size_t equals = option.find('='); equals != std::string::npos && equals + 1 < option.size())
                paths.push_back(option.substr(equals + 1));
    }
    return paths;
}

// The paths that exist among `paths`, by index, with what they are. Looking
// them up may ask a FUSE server (one that may not answer): only for so long,
// as `asked`; nullopt when that ran out.
std::optional<std::vector<std::pair<size_t, struct statx>>> lookUp(const std::string& asked,
                                                                    const std::vector<std::string>& paths) {
    struct Found {
        std::vector<std::string> paths;
        std::vector<std::pair<size_t, struct statx>> found;
    };
    auto found = std::make_shared<Found>();
    found->paths = paths;
    const bool answered = runWithTimeLimit(asked, [found] {
        for (size_t i = 0; i < found->paths.size(); ++i) {
            struct statx info {};
            if (::statx(AT_FDCWD, found->paths[i].c_str(), AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT,
                        STATX_TYPE | STATX_INO, &info) == 0)
                found->found.emplace_back(i, info);
        }
    });
    if (!answered) return std::nullopt;
    return found->found;
}

}  // namespace

std::string canonical(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) == nullptr ? std::string() : std::string(buffer);
}

std::vector<std::string> folderNames(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

MediaWalk::MediaWalk(std::vector<BlockRecord> blocks, std::vector<MountEntry> mounts, std::string procRoot,
                     std::function<std::optional<uint64_t>(const std::string&)> coveringMount)
    : m_blocks(std::move(blocks)), m_mounts(std::move(mounts)), m_procRoot(std::move(procRoot)),
      m_coveringMount(std::move(coveringMount)) {}

std::optional<uint64_t> MediaWalk::parseDeviceNumber(const std::string& text) {
    unsigned major = 0, minor = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &major, &minor, &rest) != 2) return std::nullopt;
    return static_cast<uint64_t>(makedev(major, minor));
}

const BlockRecord* MediaWalk::findBlock(uint64_t device) const {
    for (const BlockRecord& record : m_blocks)
        if (record.device == device) return &record;
    return nullptr;
}

std::optional<MediaWalk::Place> MediaWalk::locate(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::string absolute = path;
    if (absolute[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
        absolute = std::string(cwd) + "/" + absolute;
    }
    // The nearest existing file or folder: what is missing below it would be
    // made there.
    std::string existing = absolute;
    std::vector<std::string> missing;
    struct stat st {};
    for (int links = 0; ::stat(existing.c_str(), &st) != 0;) {
        while (existing.size() > 1 && existing.back() == '/') existing.pop_back();
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || existing == "/") return std::nullopt;
        // A link to what is not there yet leads where it would be made.
        char target[PATH_MAX];
        const ssize_t length = ::readlink(existing.c_str(), target, sizeof target - 1);
        if (length > 0 && ++links <= kMaxWalkDepth) {
            const std::string to(target, size_t(length));
            existing = to[0] == '/' ? to : existing.substr(0, slash + 1) + to;
            continue;
        }
        missing.push_back(existing.substr(slash + 1));
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    Place place;
    place.file = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    place.fileSystem = static_cast<uint64_t>(st.st_dev);
    place.regular = S_ISREG(st.st_mode);
    place.block = S_ISBLK(st.st_mode);
    place.blockDevice = static_cast<uint64_t>(st.st_rdev);
    if (!described()) {
        // A mount point on the way that does not answer as a folder (a FUSE
        // view whose source is gone, a server that has ended) is still where
        // what lies below it would go.
        std::string below = missing.empty() ? std::string() : canonical(existing);
        for (auto it = missing.rbegin(); !below.empty() && it != missing.rend(); ++it) {
            if (it->empty()) continue;
            below += (below == "/" ? "" : "/") + *it;
            for (const MountEntry& mount : m_mounts) {
                const std::optional<uint64_t> number = parseDeviceNumber(mount.deviceNumber);
                if (mount.mountPoint != below || !number) continue;
                place = Place();
                place.fileSystem = *number;
            }
        }
        return place;
    }
    std::string resolved = canonical(existing);
    if (resolved.empty()) return std::nullopt;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!it->empty()) resolved += (resolved == "/" ? "" : "/") + *it;
    const std::optional<uint64_t> mount = m_coveringMount(resolved);
    if (!mount) return std::nullopt;
    place.fileSystem = *mount;
    // The described machine's nodes are image files.
    place.block = false;
    return place;
}

MediaBeneath MediaWalk::walk(const std::string& path) {
    m_result = MediaBeneath();
    m_fileSystems.clear();
    const std::optional<Place> place = locate(path);
    if (!place) return m_result;
    // A device node written is its device.
    if (place->block) visitBlock(place->blockDevice, 0);
    if (place->regular)
        visitFile(place->file, place->fileSystem, 0);
    else
        visitFileSystem(place->fileSystem, 0);
    if (!described()) visitLoopsStoredBeneath();
    return m_result;
}

MediaBeneath MediaWalk::storage(const std::string& node) {
    MediaBeneath into;
    const std::optional<Place> place = locate(node);
    if (!place) return into;
    if (place->block) storeBlock(place->blockDevice, into, 0);
    if (place->regular) storeFile(place->file, place->fileSystem, into, 0);
    return into;
}

void MediaWalk::visitFileSystem(uint64_t device, int depth) {
    if (depth > kMaxWalkDepth || !m_fileSystems.insert(device).second) return;
    // The file system's own number counts, a block device's or not.
    const BlockRecord* block = findBlock(device);
    visitBlock(device, depth + 1);
    bool listed = false, fuse = false;
    for (const MountEntry& mount : m_mounts) {
        if (parseDeviceNumber(mount.deviceNumber) != device) continue;
        listed = true;
        if (mount.fileSystemType == "overlay") {
            // An overlay writes into its upper folder.
            std::istringstream options(mount.superOptions);
            std::string option;
            while (std::getline(options, option, ','))
                if (option.compare(0, 9, "upperdir=") == 0) visitOverlayUpper(mount, option.substr(9), depth + 1);
            continue;
        }
        if (isFuseMount(mount)) {
            fuse = true;
            continue;
        }
        // A file system with a number of its own (btrfs) names its device as
        // the mount's source.
        if (block != nullptr || mount.volumeName.empty() || mount.volumeName[0] != '/') continue;
        if (described()) {
            const std::string source = canonical(mount.volumeName);
            for (const BlockRecord& record : m_blocks)
                if (!source.empty() && canonical(record.node) == source) visitBlock(record.device, depth + 1);
        } else {
            struct stat st {};
            if (::stat(mount.volumeName.c_str(), &st) == 0 && S_ISBLK(st.st_mode))
                visitBlock(static_cast<uint64_t>(st.st_rdev), depth + 1);
        }
    }
    // A volume of a number no mount here lists (another namespace's) may
    // still be served through FUSE: its server tells.
    if (!described() && (fuse || (!listed && block == nullptr && major(device) == 0)))
        visitFuseServers(device, fuse, depth + 1);
}

void MediaWalk::visitOverlayUpper(const MountEntry& overlay, const std::string& upper, int depth) {
    // The kernel shows the folder as it was given: a relative one was read
    // against the working folder of the program that mounted it, which is
    // gone, and an absolute one may lead elsewhere by now (a bind mount on
    // the way taken away since). The overlay's size and counts, which the
    // kernel answers from the upper layer it holds, name the file systems it
    // may be; the path is taken as well where its file system agrees, or is
    // one whose size is not asked.
    std::optional<uint64_t> given;
    if (!upper.empty() && upper[0] == '/')
        if (const std::optional<Place> place = locate(upper)) given = place->fileSystem;
    if (described()) {
        if (given) visitFileSystem(*given, depth);
        return;
    }
    // Asked on a thread of their own: a file system may read its medium to
    // answer (FAT counts its free clusters), and that medium may hang.
    struct Sizes {
        std::vector<std::pair<uint64_t, std::string>> candidates;
        std::vector<uint64_t> matching;
    };
    auto sizes = std::make_shared<Sizes>();
    std::set<uint64_t> asked;
    for (const MountEntry& mount : m_mounts) {
        const std::optional<uint64_t> device = parseDeviceNumber(mount.deviceNumber);
        if (device && mayHoldUpperLayer(mount) && asked.insert(*device).second)
            sizes->candidates.emplace_back(*device, mount.mountPoint);
    }
    const bool answered = runWithTimeLimit("overlay " + overlay.mountPoint, [point = overlay.mountPoint, sizes] {
        struct statvfs own {};
        if (::statvfs(point.c_str(), &own) != 0) return;
        for (const auto& [device, mountPoint] : sizes->candidates) {
            struct statvfs other {};
            if (::statvfs(mountPoint.c_str(), &other) == 0 && sameGeometry(own, other))
                sizes->matching.push_back(device);
        }
    });
    bool found = false;
    if (answered && sizes->matching.size() == 1) {
        visitFileSystem(sizes->matching.front(), depth);
        found = true;
    } else if (answered && !sizes->matching.empty()) {
        // File systems of one size and counts (cards of one model formatted
        // alike) tie: only what all of them lead to is shown (a second mount
        // of the same bytes leads where the first does).
        found = tiedLayers(sizes->matching, depth);
        if (!found)
            m_result.untold.insert("the overlay at " + overlay.mountPoint + ": " +
                                   std::to_string(sizes->matching.size()) +
                                   " mounted file systems match its upper layer's size and counts");
    }
    if (given) {
        visitFileSystem(*given, depth);
        if (asked.count(*given) == 0) found = true;
    }
    if (!found && (!answered || sizes->matching.empty()))
        m_result.untold.insert("the overlay at " + overlay.mountPoint + ": its upper folder \"" + upper + "\" " +
                               (given ? "now leads to a file system other than its upper layer's" : "is relative") +
                               (answered ? ", and no mounted file system matches that layer"
                                         : ", and the overlay did not tell its size in time"));
}

bool MediaWalk::tiedLayers(const std::vector<uint64_t>& layers, int depth) {
    std::optional<MediaBeneath> common;
    const MediaBeneath before = m_result;
    const std::set<uint64_t> visited = m_fileSystems;
    for (uint64_t layer : layers) {
        m_result = MediaBeneath();
        m_fileSystems.clear();
        visitFileSystem(layer, depth);
        if (!common) {
            common = m_result;
            continue;
        }
        std::set<uint64_t> devices;
        std::set<FileId> files, named;
        std::set_intersection(common->named.begin(), common->named.end(), m_result.named.begin(),
                              m_result.named.end(), std::inserter(named, named.end()));
        common->named = std::move(named);
        std::set_intersection(common->devices.begin(), common->devices.end(), m_result.devices.begin(),
                              m_result.devices.end(), std::inserter(devices, devices.end()));
        std::set_intersection(common->files.begin(), common->files.end(), m_result.files.begin(),
                              m_result.files.end(), std::inserter(files, files.end()));
        common->devices = std::move(devices);
        common->files = std::move(files);
        common->untold.insert(m_result.untold.begin(), m_result.untold.end());
    }
    m_result = before;
    m_fileSystems = visited;
    // Each is another name of one of them (a second mount of the same
    // image): that one is where the bytes go, whichever it is.
    const bool same = common && std::any_of(layers.begin(), layers.end(), [&](uint64_t layer) {
                          return common->devices.count(layer) != 0;
                      });
    if (common) {
        m_result.devices.insert(common->devices.begin(), common->devices.end());
        m_result.files.insert(common->files.begin(), common->files.end());
        m_result.named.insert(common->named.begin(), common->named.end());
        m_result.untold.insert(common->untold.begin(), common->untold.end());
    }
    return same;
}

void MediaWalk::visitLoopsStoredBeneath() {
    for (bool grown = true; grown;) {
        grown = false;
        for (const BlockRecord& record : m_blocks) {
            if (!record.loop || m_result.devices.count(record.device) != 0) continue;
            auto known = m_loopStorage.find(record.device);
            if (known == m_loopStorage.end()) {
                MediaBeneath storage;
                storeBlock(record.device, storage, 0);
                known = m_loopStorage.emplace(record.device, std::move(storage)).first;
            }
            // A loop whose own storage cannot be told (its server shows
            // nothing) would meet every folder on its server's file systems:
            // such a loop is not taken to lie beneath anything here (the
            // medium's side asks, see SysfsDeviceSystem::devicesHoldingPath).
            if (!known->second.untold.empty() || !m_result.meets(known->second)) continue;
            grown = true;
            visitBlock(record.device, 1);
            for (const BlockRecord& partition : m_blocks)
                if (partition.parent == record.device) visitBlock(partition.device, 1);
        }
    }
}

void MediaWalk::storeBlock(uint64_t device, MediaBeneath& into, int depth) {
    if (depth > kMaxWalkDepth || !into.devices.insert(device).second) return;
    const BlockRecord* record = findBlock(device);
    if (record == nullptr) return;
    for (uint64_t slave : record->slaves) storeBlock(slave, into, depth + 1);
    // A partition of a loop device lies in its disk's backing: where that
    // cannot be told, neither can the partition's storage.
    if (record->parent)
        if (const BlockRecord* disk = findBlock(*record->parent); disk != nullptr && disk->loop) {
            MediaBeneath whole;
            storeBlock(disk->device, whole, depth + 1);
            into.untold.insert(whole.untold.begin(), whole.untold.end());
        }
    // A loop device over a block device node stores into that device.
    if (record->loop)
        if (const auto backing = backingOf(*record)) {
            if (backing->block)
                storeBlock(*backing->block, into, depth + 1);
            else
                storeFile(backing->file, backing->fileSystem, into, depth + 1);
        }
}

void MediaWalk::storeFile(const FileId& file, uint64_t fileSystem, MediaBeneath& into, int depth) {
    if (depth > kMaxWalkDepth || !into.files.insert(file).second) return;
    // A file of a disk's file system is stored in itself; one served through
    // FUSE in what its server stores it in.
    if (described() || !isFuseVolume(fileSystem)) return;
    const ServerStorage& server = fuseStorage(fileSystem, true);
    for (const auto& [held, on] : server.readable) storeFile(held, on, into, depth + 1);
    for (uint64_t block : server.blocks) storeBlock(block, into, depth + 1);
    // What it names may hold the medium's bytes too: places to look.
    for (const auto& [name, on] : server.named)
        if (into.files.count(name) == 0) into.named.insert(name);
    // Where a held device or file shows the volume's storage, that is all;
    // where a held folder does, its file system (it stands for every file
    // there); else the file systems of every folder it holds or names, and
    // of its working and root folders, the volume told untold.
    if (server.told() && server.filesShow) return;
    if (server.told()) {
        for (uint64_t folder : server.sizedFolders) storeFileSystem(folder, into, depth + 1);
        return;
    }
    for (uint64_t folder : server.folders) storeFileSystem(folder, into, depth + 1);
    for (uint64_t folder : server.mentioned) storeFileSystem(folder, into, depth + 1);
    for (uint64_t place : server.places) storeFileSystem(place, into, depth + 1);
    into.untold.insert(server.untold);
}

void MediaWalk::storeFileSystem(uint64_t device, MediaBeneath& into, int depth) {
    if (findBlock(device) != nullptr)
        storeBlock(device, into, depth);
    else
        into.devices.insert(device);
}

bool MediaWalk::isFuseVolume(uint64_t device) {
    bool listed = false;
    for (const MountEntry& mount : m_mounts) {
        if (parseDeviceNumber(mount.deviceNumber) != device) continue;
        if (isFuseMount(mount)) return true;
        listed = true;
    }
    return !listed && major(device) == 0 && fuseStorage(device, false).found;
}

void MediaWalk::visitBlock(uint64_t device, int depth) {
    if (depth > kMaxWalkDepth || !m_result.devices.insert(device).second) return;
    // The records stay where they are for the walk's life.
    const BlockRecord* record = findBlock(device);
    if (record == nullptr) return;
    // A partition lies on its disk, a mapped or RAID device on its members.
    if (record->parent) visitBlock(*record->parent, depth + 1);
    for (uint64_t slave : record->slaves) visitBlock(slave, depth + 1);
    // A loop device writes into its backing file, or into the block device
    // whose node it was bound to.
    if (record->loop)
        if (const auto backing = backingOf(*record)) {
            if (backing->block)
                visitBlock(*backing->block, depth + 1);
            else
                visitFile(backing->file, backing->fileSystem, depth + 1);
        }
}

void MediaWalk::visitFile(const FileId& file, uint64_t fileSystem, int depth) {
    if (depth > kMaxWalkDepth || !m_result.files.insert(file).second) return;
    // Every loop device of the file is another name of its bytes, with its
    // partitions.
    std::vector<uint64_t> loops;
    for (const BlockRecord& record : m_blocks) {
        if (!record.loop) continue;
        const auto backing = backingOf(record);
        if (backing && !backing->block && backing->file == file) loops.push_back(record.device);
    }
    for (uint64_t loop : loops) {
        visitBlock(loop, depth + 1);
        for (const BlockRecord& record : m_blocks)
            if (record.parent == loop) visitBlock(record.device, depth + 1);
    }
    visitFileSystem(fileSystem, depth + 1);
}

void MediaWalk::visitNamedFile(const FileId& file, uint64_t fileSystem, int depth) {
    if (depth > kMaxWalkDepth || m_result.files.count(file) != 0 || !m_result.named.insert(file).second) return;
    // Its loop devices and its file system are where it lies, as for a
    // file written.
    for (const BlockRecord& record : m_blocks) {
        if (!record.loop) continue;
        const auto backing = backingOf(record);
        if (!backing || backing->block || backing->file != file) continue;
        visitBlock(record.device, depth + 1);
        for (const BlockRecord& partition : m_blocks)
            if (partition.parent == record.device) visitBlock(partition.device, depth + 1);
    }
    visitFileSystem(fileSystem, depth + 1);
}

std::optional<MediaWalk::Backing> MediaWalk::backingOf(const BlockRecord& loop) {
    if (const auto known = m_backing.find(loop.device); known != m_backing.end()) return known->second;
    std::optional<Backing> backing;
    if (described()) {
        if (!loop.backingFile.empty())
            if (const std::optional<Place> place = locate(loop.backingFile))
                backing = Backing{place->file, place->fileSystem, std::nullopt};
    } else if (const auto found = loopBacking(loop.node, loop.backingFile)) {
        backing = Backing{found->file, found->file.first, found->blockDevice};
    }
    m_backing[loop.device] = backing;
    return backing;
}

void MediaWalk::visitFuseServers(uint64_t device, bool knownFuse, int depth) {
    const ServerStorage& server = fuseStorage(device, knownFuse);
    for (const auto& [file, on] : server.files) visitFile(file, on, depth + 1);
    for (const auto& [file, on] : server.named) visitNamedFile(file, on, depth + 1);
    for (uint64_t block : server.blocks) visitBlock(block, depth + 1);
    // A server passing requests on to a folder, or opening by name per
    // request, writes where its folders lie.
    for (uint64_t folder : server.folders) visitFileSystem(folder, depth + 1);
    for (uint64_t folder : server.mentioned) visitFileSystem(folder, depth + 1);
    for (uint64_t place : server.places) visitFileSystem(place, depth + 1);
    if ((knownFuse || server.found) && !server.told()) m_result.untold.insert(server.untold);
}

const MediaWalk::ServerStorage& MediaWalk::fuseStorage(uint64_t device, bool knownFuse) {
    if (const auto known = m_servers.find(device); known != m_servers.end()) return known->second;
    ServerStorage& storage = m_servers[device];
    // The kernel numbers a FUSE connection by its volume's device.
    const uint64_t connection = (uint64_t(major(device)) << 20) | minor(device);
    if (!m_fuseProcesses) {
        m_fuseProcesses.emplace();
        const std::string self = std::to_string(::getpid());
        for (const std::string& pid : folderNames(m_procRoot)) {
            if (!isProcessNumber(pid) || pid == self) continue;
            const std::string process = m_procRoot + "/" + pid;
            std::set<std::optional<uint64_t>> serves;
            for (const std::string& fd : folderNames(process + "/fd")) {
                struct statx info {};
                if (statHeldFile(process + "/fd/" + fd, info) && S_ISCHR(info.stx_mode) &&
                    makedev(info.stx_rdev_major, info.stx_rdev_minor) == kFuseDeviceNumber)
                    serves.insert(fuseConnectionOf(process + "/fdinfo/" + fd));
            }
            for (const std::optional<uint64_t>& served : serves) (*m_fuseProcesses)[served].push_back(process);
        }
    }
    std::vector<std::string> servers;
    if (const auto known = m_fuseProcesses->find(connection); known != m_fuseProcesses->end()) servers = known->second;
    // Where the kernel does not tell connections, every server of a FUSE
    // volume may be this volume's. (Where it does, a device without one was
    // opened by a server that has not mounted its volume yet.)
    // (nullopt sorts first: the last connection is a known one if any is.)
    const bool connectionsTold = !m_fuseProcesses->empty() && m_fuseProcesses->rbegin()->first.has_value();
    if (const auto unknown = m_fuseProcesses->find(std::nullopt);
        knownFuse && !connectionsTold && unknown != m_fuseProcesses->end())
        for (const std::string& process : unknown->second)
            if (std::find(servers.begin(), servers.end(), process) == servers.end()) servers.push_back(process);
    storage.found = !servers.empty();
    const std::string volume = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    addMountSource(device, storage);
    if (servers.empty()) {
        storage.untold = "the FUSE volume " + volume + ": its server was not found";
        return storage;
    }
    std::vector<uint64_t> readableSizes;
    std::vector<std::pair<std::string, uint64_t>> heldFolders;  // (its /proc link, its file system)
    bool heldBlock = false;
    for (const std::string& process : servers) {
        for (const std::string& fd : folderNames(process + "/fd")) {
            struct statx info {};
            if (!statHeldFile(process + "/fd/" + fd, info)) continue;
            const uint64_t on = makedev(info.stx_dev_major, info.stx_dev_minor);
            if (S_ISREG(info.stx_mode)) {
                storage.files.push_back({{on, info.stx_ino}, on});
                if (mayServeReads(process + "/fdinfo/" + fd)) {
                    storage.readable.push_back(storage.files.back());
                    readableSizes.push_back(info.stx_size);
                }
            } else if (S_ISBLK(info.stx_mode)) {
                storage.blocks.push_back(makedev(info.stx_rdev_major, info.stx_rdev_minor));
                heldBlock = true;
            } else if (S_ISDIR(info.stx_mode) && on != device) {
                storage.folders.insert(on);
                heldFolders.emplace_back(process + "/fd/" + fd, on);
            }
        }
        for (const char* place : {"/cwd", "/root"}) {
            struct statx info {};
            if (statHeldFile(process + place, info))
                storage.places.insert(makedev(info.stx_dev_major, info.stx_dev_minor));
        }
    }
    // What it holds shows places it writes, never that it writes nowhere
    // else; what its command line and environment name are places to look.
    for (const std::string& process : servers) addNamedPaths(process, device, storage);
    if (heldBlock) storage.shown = storage.filesShow = true;
    if (!storage.shown && storage.untold.empty()) showBySize(device, readableSizes, heldFolders, storage);
    if (!storage.shown && storage.untold.empty())
        storage.untold = "the FUSE volume " + volume +
                         ": its server holds and names no file or folder that shows where its files are stored"
                         " (what it names is no place it is known to write)" +
                         (readableSizes.empty() ? "" : " (the files it holds are smaller than the volume)");
    return storage;
}

void MediaWalk::showBySize(uint64_t volume, const std::vector<uint64_t>& sizes,
                           const std::vector<std::pair<std::string, uint64_t>>& folders, ServerStorage& storage) {
    if (sizes.empty() && folders.empty()) return;
    std::string point;
    for (const MountEntry& mount : m_mounts)
        if (parseDeviceNumber(mount.deviceNumber) == volume) point = mount.mountPoint;
    if (point.empty()) return;
    // Answered by the server, and by the file systems of the folders it
    // holds: only for so long.
    struct Sizes {
        struct statvfs own {};
        bool known = false;
        std::vector<std::pair<std::string, uint64_t>> folders;
        std::vector<uint64_t> matching;
    };
    auto asked = std::make_shared<Sizes>();
    asked->folders = folders;
    if (!runWithTimeLimit("FUSE volume " + point, [point, asked] {
            if (::statvfs(point.c_str(), &asked->own) != 0) return;
            asked->known = true;
            for (const auto& [link, on] : asked->folders) {
                struct statvfs other {};
                if (::statvfs(link.c_str(), &other) == 0 && sameGeometry(asked->own, other))
                    asked->matching.push_back(on);
            }
        }))
        return;
    if (!asked->known) return;
    const uint64_t size = uint64_t(asked->own.f_blocks) * asked->own.f_frsize;
    if (size > 0 && std::any_of(sizes.begin(), sizes.end(), [&](uint64_t held) { return held >= size; }))
        storage.shown = storage.filesShow = true;
    if (size > 0 && !asked->matching.empty()) {
        storage.shown = true;
        storage.sizedFolders.insert(asked->matching.begin(), asked->matching.end());
    }
}

void MediaWalk::addNamedPaths(const std::string& process, uint64_t volume, ServerStorage& storage) {
    // Taken as the server takes them: relative ones in its working folder,
    // absolute ones in its root.
    std::vector<std::string> paths;
    const auto add = [&](const std::string& path) {
        paths.push_back(process + (path[0] == '/' ? "/root" + path : "/cwd/" + path));
    };
    const std::vector<std::string> arguments = namedPaths(process);
    for (const std::string& path : arguments) add(path);
    const size_t commandLine = paths.size();
    for (const std::string& path : environmentValues(process)) add(path);
    // A server may have left the folder it was started in (libfuse moves to
    // "/" as it mounts): its relative arguments are also taken in the folder
    // the shell that started it was in (PWD).
    if (const std::string started = environmentValue(process, "PWD"); !started.empty() && started[0] == '/')
        for (const std::string& path : arguments)
            if (path[0] != '/') paths.push_back(process + "/root" + started + "/" + path);
    if (paths.empty()) return;
    const auto found = lookUp("FUSE server " + process, paths);
    if (!found) {
        storage.untold = "the FUSE server " + process + " did not answer";
        return;
    }
    for (const auto& [index, info] : *found) {
        const uint64_t on = makedev(info.stx_dev_major, info.stx_dev_minor);
        if (on == volume) continue;  // its mount point: the volume itself
        // A name is what it may read or write (its source, its image, or
        // only its own script, configuration, SHELL or HOME): a place to
        // look, never shown to be where the volume's bytes go.
        if (S_ISREG(info.stx_mode)) {
            storage.named.push_back({{on, info.stx_ino}, on});
        } else if (S_ISBLK(info.stx_mode)) {
            storage.blocks.push_back(makedev(info.stx_rdev_major, info.stx_rdev_minor));
        } else if (S_ISDIR(info.stx_mode)) {
            (index < commandLine ? storage.folders : storage.mentioned).insert(on);
        }
    }
}

void MediaWalk::addMountSource(uint64_t volume, ServerStorage& storage) {
    // A server may name the mount after its source (its fsname): a place to
    // look, as a name on its command line is.
    std::vector<std::string> paths;
    for (const MountEntry& mount : m_mounts)
        if (parseDeviceNumber(mount.deviceNumber) == volume && isFuseMount(mount) && !mount.volumeName.empty() &&
            mount.volumeName[0] == '/')
            paths.push_back(mount.volumeName);
    if (paths.empty()) return;
    const auto found = lookUp("the source of FUSE volume " + paths.front(), paths);
    if (!found) return;
    for (const auto& [index, info] : *found) {
        const uint64_t on = makedev(info.stx_dev_major, info.stx_dev_minor);
        if (on == volume) continue;
        if (S_ISREG(info.stx_mode)) {
            storage.named.push_back({{on, info.stx_ino}, on});
        } else if (S_ISBLK(info.stx_mode)) {
            storage.blocks.push_back(makedev(info.stx_rdev_major, info.stx_rdev_minor));
        } else if (S_ISDIR(info.stx_mode)) {
            storage.mentioned.insert(on);
        }
    }
}

}  // namespace Devices::Linux
