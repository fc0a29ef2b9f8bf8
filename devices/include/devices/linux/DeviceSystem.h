#pragma once
// The one object through which the Linux device layer reaches the system (sysfs,
// /dev, /proc/self/mountinfo). The device manager owns one; tests hand it a fake
// so that a refresh runs over any machine they describe.
//
// Calls come from the thread that uses the manager; implementations need no lock.
// Failures are logged by the implementation and give empty answers.
#include <string>
#include <vector>

#include "devices/linux/DeviceInfo.h"
#include "devices/linux/StorageInterfaceClasses.h"

namespace Devices::Linux {

// One mount point and the name of the volume mounted there.
struct MountEntry {
    std::string volumeName;  // the volume's device node, e.g. "/dev/sdb1"
    std::string mountPoint;  // e.g. "/media/card"
};

class DeviceSystem {
public:
    virtual ~DeviceSystem() = default;

    // One line naming the running system for the log (kernel, release, machine).
    virtual std::string describeSystem() = 0;

    // Every mount point of the machine, in any order.
    virtual std::vector<MountEntry> listMountPoints() = 0;

    // The present devices of one interface class, in enumeration order.
    virtual std::vector<DeviceInfo> enumerateClass(EInterfaceClass interfaceClass) = 0;
};

}  // namespace Devices::Linux
