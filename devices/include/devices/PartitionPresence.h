#pragma once
// Whether a partition the kernel lists is still in its disk's partition table.
// The kernel keeps a disk's partitions as it read them: a write over the disk
// (a wipe, a restore) can remove the table while the partition's node stays,
// now naming blocks that hold no volume.
#include <string>

namespace Devices {

// Reads the partition table that the disk holding the partition node `node`
// stores now, and tells whether an entry there starts and ends where the
// partition does. True for a node that is no partition (a whole disk, an image
// file) and when the disk cannot be read (the operation that follows then
// meets the error itself); `sysfsRoot` is for tests.
bool isPartitionInDiskTable(const std::string& node, const std::string& sysfsRoot = "/sys");

}  // namespace Devices
