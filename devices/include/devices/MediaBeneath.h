#pragma once
// The media beneath a file: every block device and every file whose bytes
// change when the file is written. Found from what the system itself holds,
// by device numbers and inodes, never from paths or command lines as written:
// - the file system's device (st_dev), and for a block device the disk of a
//   partition and the members of a mapped or RAID device;
// - for a loop device, its backing file (the loop status: device and inode),
//   and any other loop device of that file with its partitions; where the
//   file is a block device node, that device;
// - for a FUSE volume, the files, block devices and folders its server
//   process holds open, its working and root folders, and the paths its
//   command line, environment and mount's source field name, resolved
//   against its own working and root folders (the server found through the
//   volume's connection; looking them up is waited for only within a time
//   limit). What it holds shows one place it writes, not all: the volume
//   counts as told only where a block device it holds, a held file it may
//   read from as large as the volume, or a held folder whose file system has
//   the volume's size and counts shows where its bytes go. Files it only
//   names are places to look (`named`), never told; a server that left the
//   folder it was started in (libfuse moves to "/") has its relative
//   arguments taken in its environment's PWD too;
// - for an overlay, the mounted file system whose size and counts of blocks
//   and inodes the overlay reports (the kernel answers those from the upper
//   layer it holds); where several match and do not all lead into one of
//   them, only what all of them lead to, and it cannot be told; and its
//   upper folder as given where the kernel shows an absolute path (which may
//   lead elsewhere by now);
// - every loop device whose own storage (findMediumStorage) is met and
//   could be told, with its partitions;
// repeated down to the disks. A link or a bind mount on the way therefore
// changes nothing. Any thread.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Devices {

struct MediaBeneath {
    // Devices, as numbers (makedev): block devices, and the file systems on
    // the way that have none (tmpfs, FUSE).
    std::set<uint64_t> devices;
    // Files, as (st_dev, st_ino).
    std::set<std::pair<uint64_t, uint64_t>> files;
    // Files a FUSE server on the way only names (on its command line, in its
    // environment, as its mount's source): places to look, not shown to be
    // written. They meet the other side's `files`, not its `named`.
    std::set<std::pair<uint64_t, uint64_t>> named;
    // Places on the way whose storage could not be told, one line each for
    // the log: a FUSE volume whose server holds and names nothing that shows
    // where its files are stored (or was not found, or did not answer), an
    // overlay whose upper layer matches no mounted file system. What lies
    // beneath them may be any medium. Sorted, without repeats.
    std::set<std::string> untold;

    // Whether a byte of the medium at `node` (a block device node or an
    // image file) is among them: the medium's storage (findMediumStorage)
    // meets them. False when `node` cannot be asked.
    bool holds(const std::string& node) const;
    // Whether they share a device or a file with `storage` (a named file
    // meets a file of the other side).
    bool meets(const MediaBeneath& storage) const;
};

// The media beneath `path` on this machine. A path not made yet counts as its
// nearest existing folder; a relative one is taken from the working folder.
MediaBeneath findMediaBeneath(const std::string& path);

// What stores the bytes of the medium at `node` (a block device node or an
// image file), walked down from the medium: the medium itself; a mapped
// device's members; a loop device's backing file (or the block device whose
// node it is bound to); for a file on a FUSE volume, the files it may read
// from that it holds open, the files it names (as `named`), the block devices
// it holds or names, and (its bytes may lie anywhere there) where a held
// folder shows the volume, that folder's file system, and where nothing held
// shows it, those of the folders it holds or names and of its working and
// root folders, the volume told untold. A partition is stored in itself
// alone: writes elsewhere on its disk leave it (a partition of a loop device
// whose backing cannot be told cannot be told either). Any thread.
MediaBeneath findMediumStorage(const std::string& node);

}  // namespace Devices
