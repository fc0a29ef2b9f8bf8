/*
 * Decides which devices the user gets to see. A device's class and type are turned into the name
 * of an OEM setting, and that setting must be present, boolean and true. Loop devices are looked
 * up as removable disks, whatever type they report. The answer is no in each doubtful case: an
 * unknown class, a missing value or a value of another type.
 */
#include "diagnosticsapp/DeviceFilter.h"

#include <cctype>
#include <sstream>

#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/Value.h"
#include "framework/Variant.h"

namespace QZMDevices {

namespace {

// Drops the first three characters of the name the writer prints. A name of three characters or
// fewer gives an empty suffix, so the key is then only its fixed part.
template <class Writer, class Enum>
std::string suffixOf(Writer writer, Enum value) {
    std::ostringstream name;
    writer(name, value);
    const std::string text = name.str();
    return text.size() > 3 ? text.substr(3) : std::string();
}

}  // namespace

// Accepts a whole loop device or a partition of one: /dev/loop0 and /dev/loop12p3 pass, while
// /dev/loop, /dev/loop-control and /dev/loop0p do not.
bool isLoopNode(const std::string& path) {
    const std::string prefix = "/dev/loop";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) return false;
    size_t i = prefix.size();
    while (i < path.size() && std::isdigit(static_cast<unsigned char>(path[i]))) ++i;
    if (i == prefix.size()) return false;
    if (i == path.size()) return true;
    // After the number only a `p` with at least one digit behind it is allowed.
    if (path[i] != 'p' || i + 1 == path.size()) return false;
    for (++i; i < path.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(path[i]))) return false;
    return true;
}

// An empty key means the class has no setting, and isDeviceIncluded then refuses the device.
std::string filterKey(const Devices::Device& device) {
    const char* uniquePath = device.getUniquePath();
    const bool loop = isLoopNode(uniquePath ? uniquePath : "");
    switch (device.getDeviceClass()) {
    case Devices::dcPhysical: {
        const auto type = loop ? Devices::pdtRemovableDisk
                               : static_cast<const Devices::PhysicalDevice&>(device).getDeviceType();
        return "IncludePhysical" + suffixOf(Devices::getPhysicalDeviceTypeName, type);
    }
    case Devices::dcLogical: {
        const auto type = loop ? Devices::ldtRemovableDisk
                               : static_cast<const Devices::LogicalDevice&>(device).getDeviceType();
        return "IncludeLogical" + suffixOf(Devices::getLogicalDeviceTypeName, type);
    }
    default:
        return std::string();
    }
}

bool isDeviceIncluded(const Devices::Device& device, const Group& oemRoot, bool showPhysical, bool showLogical) {
    const Devices::EDeviceClass deviceClass = device.getDeviceClass();
    if (deviceClass == Devices::dcPhysical && !showPhysical) return false;
    if (deviceClass == Devices::dcLogical && !showLogical) return false;
    const std::string key = filterKey(device);
    if (key.empty()) return false;
    const std::string path = "Settings/Devices/" + key;
    // The value is tested for before it is read; a setting that is absent hides the device and
    // leaves a trace in the log.
    if (!oemRoot.hasValue(path)) {
        KX_LOG(Log::llError) << "Missing OEM Value " << path;
        return false;
    }
    const Variant& value = oemRoot.getValue(path).getVariant();
    if (value.getType() != vtBool || !value.getBool()) return false;
    // Never offer to wipe or format the disk the system runs from.
    return !device.containsPath("/");
}

}  // namespace QZMDevices
