#pragma once
// Whether an output folder would put finds onto the medium being scanned.
#include <string>

namespace KxScan {

// True when `image` is a block device and `folder` (or, while it does not
// exist, its nearest existing ancestor) lies on it: on the device itself, on one
// of its partitions, or on a volume built over either (device mapper, RAID).
bool isOnScannedDevice(const std::string& folder, const std::string& image);

}  // namespace KxScan
