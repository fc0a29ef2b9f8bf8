#pragma once
// What tells one medium from another seen at the same device node, where the
// drive reports no serial of its own (a card in a reader, a loop device): the
// kernel's disk sequence number, which changes whenever a medium is inserted
// or a loop device is attached, and for a loop device the file behind it.
// Writes to the medium change neither. Plain value; no state: any thread may
// call readMediumIdentity.
#include <cstdint>
#include <string>

namespace Devices {

struct MediumIdentity {
    uint64_t sequence = 0;  // 0 when the kernel keeps none
    // A loop device's file: its name (for messages) and the file itself, which
    // stays the same when it is renamed or removed while attached.
    std::string backingFile;
    uint64_t backingDevice = 0;
    uint64_t backingInode = 0;

    bool isKnown() const { return sequence != 0 || backingInode != 0; }
    bool operator==(const MediumIdentity& other) const {
        return sequence == other.sequence && backingDevice == other.backingDevice &&
               backingInode == other.backingInode;
    }
    bool operator!=(const MediumIdentity& other) const { return !(*this == other); }
};

// Whether two readings can be the same medium: false only when both are known
// and differ.
bool mayBeSameMedium(const MediumIdentity& a, const MediumIdentity& b);

// Reads the identity of the medium in the disk holding the block device node
// `node` (a disk or one of its partitions) now. The node of a real disk is
// opened for reading first, so that a reader notices a changed card; that of
// a virtual one (loop, mapped) is not opened at all. Nothing known (isKnown()
// false) for a file that is no block device, or when sysfs lacks it; `sysfsRoot`
// is for tests.
MediumIdentity readMediumIdentity(const std::string& node, const std::string& sysfsRoot = "/sys");

}  // namespace Devices
