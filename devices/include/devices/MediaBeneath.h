#pragma once
// The media beneath a file: every block device and every file whose bytes
// change when the file is written. Found from what the system itself holds,
// by device numbers and inodes, never from paths or command lines as written:
// - the file system's device (st_dev), and for a block device the disk of a
//   partition and the members of a mapped or RAID device;
// - for a loop device, its backing file (the loop status: device and inode),
//   and any other loop device of that file with its partitions;
// - for a FUSE volume, the files, block devices and folders its server
//   process holds open (the server found through the volume's connection);
// - for an overlay, its upper folder;
// repeated down to the disks. A link or a bind mount on the way therefore
// changes nothing. Any thread.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace Devices {

struct MediaBeneath {
    // Devices, as numbers (makedev): block devices, and the file systems on
    // the way that have none (tmpfs, FUSE).
    std::set<uint64_t> devices;
    // Files, as (st_dev, st_ino).
    std::set<std::pair<uint64_t, uint64_t>> files;

    // Whether the medium at `node` (a block device node or an image file) is
    // among them. False when `node` cannot be asked.
    bool holds(const std::string& node) const;
};

// The media beneath `path` on this machine. A path not made yet counts as its
// nearest existing folder; a relative one is taken from the working folder.
MediaBeneath findMediaBeneath(const std::string& path);

}  // namespace Devices
