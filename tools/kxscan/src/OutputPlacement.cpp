#include "OutputPlacement.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace KxScan {

namespace {

// The device's folder in sysfs, links resolved; empty when unknown.
std::string sysfsPath(dev_t device) {
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(device), minor(device));
    char* real = ::realpath(link, nullptr);
    if (!real) return {};
    std::string path(real);
    std::free(real);
    return path;
}

bool isWithin(const std::string& path, const std::string& disk) {
    return !disk.empty() && (path == disk || path.compare(0, disk.size() + 1, disk + "/") == 0);
}

// The device or one of the devices it is built from (recursively) is `disk`.
bool isBuiltOn(const std::string& device, const std::string& disk, int depth = 0) {
    if (isWithin(device, disk)) return true;
    if (depth > 8) return false;
    DIR* slaves = ::opendir((device + "/slaves").c_str());
    if (!slaves) return false;
    bool found = false;
    while (dirent* entry = ::readdir(slaves)) {
        if (entry->d_name[0] == '.') continue;
        char* real = ::realpath((device + "/slaves/" + entry->d_name).c_str(), nullptr);
        if (!real) continue;
        found = isBuiltOn(real, disk, depth + 1);
        std::free(real);
        if (found) break;
    }
    ::closedir(slaves);
    return found;
}

}  // namespace

bool isOnScannedDevice(const std::string& folder, const std::string& image) {
    struct stat scanned {};
    if (::stat(image.c_str(), &scanned) != 0 || !S_ISBLK(scanned.st_mode)) return false;
    std::string probe = folder.empty() ? "." : folder;
    struct stat st {};
    while (::stat(probe.c_str(), &st) != 0) {
        while (probe.size() > 1 && probe.back() == '/') probe.pop_back();
        const size_t slash = probe.find_last_of('/');
        if (slash == std::string::npos)
            probe = ".";
        else
            probe = slash == 0 ? "/" : probe.substr(0, slash);
        if (probe == "." || probe == "/") {
            if (::stat(probe.c_str(), &st) != 0) return false;
            break;
        }
    }
    if (st.st_dev == scanned.st_rdev) return true;
    const std::string disk = sysfsPath(scanned.st_rdev);
    const std::string volume = sysfsPath(st.st_dev);
    return !disk.empty() && !volume.empty() && isBuiltOn(volume, disk);
}

}  // namespace KxScan
