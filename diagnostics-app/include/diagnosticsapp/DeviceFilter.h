#pragma once
// Which devices the card program lists. A disk or volume is listed when the
// user shows its class and the OEM value "Settings/Devices/Include" +
// "Physical" or "Logical" + its type name without the "pdt"/"ldt" prefix
// (for example "IncludePhysicalRemovableDisk") is the boolean true. A missing
// value (logged as an error) or one of another type leaves it out, as does every
// image file and every device that holds the running system's root folder.
//
// A loop device (an image attached as a disk, and its partitions) counts as a
// removable disk: it stands for a card, whatever type the device layer gives it.
#include <string>

#include "devices/Device.h"

class Group;

namespace QZMDevices {

// The key below "Settings/Devices/", or empty for a class that is never listed.
std::string filterKey(const Devices::Device& device);

// True for a block node of the loop driver ("/dev/loop3", "/dev/loop3p1").
bool isLoopNode(const std::string& path);

bool isDeviceIncluded(const Devices::Device& device, const Group& oemRoot, bool showPhysical, bool showLogical);

}  // namespace QZMDevices
