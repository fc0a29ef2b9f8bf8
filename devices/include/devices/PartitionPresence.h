#pragma once
// Whether a partition the kernel lists is still in its disk's partition table.
// The kernel keeps a disk's partitions as it read them: a write over the disk
// (a wipe, a restore) can remove the table while the partition's node stays,
// now naming blocks that hold no volume.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Devices {

// Reads the partition table that the disk holding the partition node `node`
// stores now, and tells whether an entry there starts and ends where the
// partition does. True for a node that is no partition (a whole disk, an image
// file) and when the disk cannot be read (the operation that follows then
// meets the error itself); `sysfsRoot` is for tests.
bool isPartitionInDiskTable(const std::string& node, const std::string& sysfsRoot = "/sys");

// Where a partition lies on its disk as the kernel lists it now, and the file
// system it holds: what tells the volume chosen from another that a
// re-partitioned card put under the same node. Plain value.
struct VolumePlace {
    // Both in 512-byte sectors; size 0 when unknown (the node is no partition).
    uint64_t start = 0;
    uint64_t size = 0;
    // The file system's type and UUID as blkid finds them; both empty when it
    // finds none. fileSystemKnown false when the probe failed.
    bool fileSystemKnown = false;
    std::string fileSystemType;
    std::string fileSystemUuid;
    // A block device that is no partition (a whole-card volume): whether it
    // holds a partition table, as its first sectors read (a DOS table whose
    // entries are all sound, or a GPT header) or as the kernel lists
    // partitions of it. tableKnown false for a partition, a file, or when the
    // sectors could not be read.
    bool tableKnown = false;
    bool holdsTable = false;

    bool isKnown() const { return size != 0; }
};

// Reads the place of the partition node `node` and probes its file system;
// a block device that is no partition (a card without a partition table) has
// its file system probed only, and a file nothing at all.
VolumePlace readVolumePlace(const std::string& node, const std::string& sysfsRoot = "/sys");

// Whether `now` can still be the volume `recorded`: false when both places are
// known and differ, when a whole-card volume recorded without a partition
// table now holds one (its old boot sector may still read as the file system;
// whoever wrote the table, the caller's own run too), or, with
// `compareFileSystem`, when both file systems are known and differ.
bool maybeSameVolume(const VolumePlace& recorded, const VolumePlace& now, bool compareFileSystem);

// Whether the first sectors of a disk (`bytes` of them, from its start) hold a
// partition table: a DOS table (0x55AA, every entry's boot flag 0 or 0x80, at
// least one entry in use, each in use with a start and a size inside
// `diskSectors` 512-byte sectors, 0 when unknown) or a GPT header ("EFI PART")
// in the second sector of 512 or 4096 bytes.
bool looksLikePartitionTable(const uint8_t* data, size_t bytes, uint64_t diskSectors);

}  // namespace Devices
