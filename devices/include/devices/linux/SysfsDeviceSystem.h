#pragma once
// The machine's own device system: uname for the description, the mount table
// of this process for the mount points. Device enumeration lists nothing yet:
// disks and volumes are not read from sysfs so far.
#include "devices/linux/DeviceSystem.h"

namespace Devices::Linux {

class SysfsDeviceSystem : public DeviceSystem {
public:
    std::string describeSystem() override;
    std::vector<MountEntry> listMountPoints() override;
    std::vector<DeviceInfo> enumerateClass(EInterfaceClass interfaceClass) override;

    // Parses the text of a mountinfo file; lines it cannot read are skipped.
    static std::vector<MountEntry> parseMountInfo(const std::string& text);
};

}  // namespace Devices::Linux
