/*
 * Decides whether the bytes of a file path lie on a given device. The nodes and mount points of
 * the device and its volumes are gathered first; the path is compared with the mount points, then
 * the media beneath it with those beneath each node. A place that cannot be seen through gives a
 * third answer, untold, and whyPlaceUntold walks the same ground again to name such places.
 */
#include "diagnosticsops/DeviceFileCheck.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "devices/MediaBeneath.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/LogEntry.h"

namespace {

namespace fs = std::filesystem;

// Appends the device and then, by recursion, its volumes to the same two lists; a volume has no
// logical devices of its own, which ends the recursion.
void collect(const QZMDevice& device, std::vector<std::string>& nodes, std::vector<fs::path>& mounts) {
    nodes.push_back(device.getDevicePath());
    for (uint32_t i = 0; i < device.getMountCount(); ++i) {
        const std::string mount = device.getMountPointAt(i);
        // An empty folder has no components, so isUnder would accept every path as lying in it.
        if (!mount.empty()) mounts.push_back(fs::weakly_canonical(mount));
    }
    for (uint32_t i = 0; i < device.getLogicalDeviceCount(); ++i)
        if (const QZMDevice* volume = device.getLogicalDevice(i)) collect(*volume, nodes, mounts);
}

// Compares whole components, not text: /media/card2/x is not under /media/card, because card2
// differs from card. Links and dot-dot parts are not resolved here, so both paths must come in
// canonical form. The folder itself counts as under it.
bool isUnder(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

// Untold counts as on the device, so false means that the device was ruled out.
bool isPathOnDevice(const std::string& path, const QZMDevice& device) {
    return placeOfPath(path, device) != PathPlace::elsewhere;
}

PathPlace placeOfPath(const std::string& path, const QZMDevice& device) {
    if (path.empty()) return PathPlace::elsewhere;
    std::vector<std::string> nodes;
    std::vector<fs::path> mounts;
    collect(device, nodes, mounts);

    std::error_code error;
    // The weak form accepts a file that does not exist yet and resolves the part of its path that
    // does. With the error code a failure does not throw.
    const fs::path target = fs::weakly_canonical(fs::absolute(path, error), error);
    for (const fs::path& mount : mounts)
        if (isUnder(target, mount)) return PathPlace::onDevice;

    const Devices::MediaBeneath media = Devices::findMediaBeneath(path);
    std::set<std::string> untold = media.untold;
    for (const std::string& node : nodes) {
        const Devices::MediaBeneath storage = Devices::findMediumStorage(node);
        if (media.meets(storage)) return PathPlace::onDevice;
        // Nor can it be told where the card's own bytes lie (a loop device
        // over a file a FUSE server keeps where it cannot be told).
        untold.insert(storage.untold.begin(), storage.untold.end());
    }
    // Beneath a place the walk cannot see through, the card may lie.
    for (const std::string& place : untold)
        KX_LOG(Log::llWarning) << "Where the bytes of " << path << " go cannot be told: " << place;
    // A match has returned before this point, so untold places matter only when none was found.
    return untold.empty() ? PathPlace::elsewhere : PathPlace::untold;
}

// A null device limits the answer to the path's own side. The set drops places reported twice.
std::string whyPlaceUntold(const std::string& path, const QZMDevice* device) {
    std::string why;
    if (path.empty()) return why;
    std::set<std::string> untold = Devices::findMediaBeneath(path).untold;
    if (device != nullptr) {
        std::vector<std::string> nodes;
        std::vector<fs::path> mounts;
        collect(*device, nodes, mounts);
        for (const std::string& node : nodes) {
            const std::set<std::string> places = Devices::findMediumStorage(node).untold;
            untold.insert(places.begin(), places.end());
        }
    }
    for (const std::string& place : untold) why += (why.empty() ? "" : "; ") + place;
    return why;
}
