/*
 * Decides whether a path lies on a device, even when the path does not exist yet. The device and
 * its volumes are first reduced to a set of block device numbers and a list of mount points. The
 * path is then compared with the mounts by name, and after that with the device numbers through
 * stat.
 */
#include "diagnosticsapp/DeviceFileCheck.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "diagnosticsops/QZMDevice.h"

namespace {

namespace fs = std::filesystem;

// Recurses into the volumes, so a disk also answers for its partitions. A node that cannot be read
// adds no number, but its mounts still count.
void collect(const QZMDevice& device, std::set<dev_t>& nodes, std::vector<fs::path>& mounts) {
    struct stat info {};
    if (::stat(device.getDevicePath().c_str(), &info) == 0 && S_ISBLK(info.st_mode)) nodes.insert(info.st_rdev);
    for (uint32_t i = 0; i < device.getMountCount(); ++i) {
        const std::string mount = device.getMountPointAt(i);
        if (!mount.empty()) mounts.push_back(fs::weakly_canonical(mount));
    }
    for (uint32_t i = 0; i < device.getLogicalDeviceCount(); ++i)
        if (const QZMDevice* volume = device.getLogicalDevice(i)) collect(*volume, nodes, mounts);
}

// Compares whole path components: /media/card2 is not under /media/card, as a plain prefix test
// would claim.
bool isUnder(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

bool isPathOnDevice(const std::string& path, const QZMDevice& device) {
    if (path.empty()) return false;
    std::set<dev_t> nodes;
    std::vector<fs::path> mounts;
    collect(device, nodes, mounts);

    std::error_code error;
    // Symbolic links are resolved first, so a link in the home folder that leads to the card
    // counts as on the card.
    const fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
    for (const fs::path& mount : mounts)
        if (isUnder(target, mount)) return true;

    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && nodes.count(info.st_rdev) != 0) return true;
    // A file still to be made is judged by its nearest existing folder: for /media/card/new/a.IMG
    // without `new`, that is /media/card.
    for (fs::path folder = target; !folder.empty(); folder = folder.parent_path()) {
        if (::stat(folder.c_str(), &info) == 0) return nodes.count(info.st_dev) != 0;
        // The root is its own parent, so without this the loop would not end.
        if (folder == folder.parent_path()) break;
    }
    return false;
}
