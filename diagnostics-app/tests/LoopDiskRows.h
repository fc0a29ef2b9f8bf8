#pragma once
// Where a loop-device card's row stands in the card program's device list.
// Other tests attach and detach cards of their own meanwhile; the list shows
// disks first, in number order, so a test finds its own card's row from the
// loop disks attached, read before and after a scan.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/linux/NaturalOrder.h"

namespace LoopDiskRows {

constexpr int kFirstRowTop = 84;  // the device list's first row, in the main window
constexpr int kRowHeight = 58;

// The attached loop disks (those with a medium), in the list's order.
inline std::vector<std::string> loopDisks() {
    std::vector<std::string> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/block", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("loop", 0) != 0) continue;
        std::ifstream size(entry.path() / "size");
        unsigned long long sectors = 0;
        if (size >> sectors && sectors > 0) nodes.push_back("/dev/" + name);
    }
    std::sort(nodes.begin(), nodes.end(), Devices::Linux::NaturalOrder());
    return nodes;
}

// The middle of the row of `node` among `disks`; -1 when it is not listed.
inline int rowMiddle(const std::vector<std::string>& disks, const std::string& node) {
    const auto found = std::find(disks.begin(), disks.end(), node);
    if (found == disks.end()) return -1;
    return kFirstRowTop + static_cast<int>(found - disks.begin()) * kRowHeight + kRowHeight / 2;
}

}  // namespace LoopDiskRows
