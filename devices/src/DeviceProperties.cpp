#include "devices/DeviceProperties.h"

#include <string>
#include <vector>

#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "framework/TextUtils.h"
#include "framework/TranslationVariables.h"

namespace Devices {

namespace {

using Translation::setVariable;
using Translation::setVariableBool;
using Translation::setVariableValue;

std::string text(const char* value) { return value ? value : ""; }

// The texts separated by single blanks.
std::string joinMountPoints(const std::vector<std::string>& points) {
    std::string joined;
    for (size_t i = 0; i < points.size(); ++i) joined += (i ? " " : "") + points[i];
    return joined;
}

void dumpCommon(const Device& device, Translation::Variables& variables) {
    setVariableValue(variables, "BlockCount", device.getBlockCount());
    setVariableValue(variables, "BlockSize", device.getBlockSize());
    setVariable("Identifier", variables, text(device.getIdentifier()));
    setVariable("DeviceClass", variables, getPropertyText(device.getDeviceClass()));
    setVariableValue(variables, "OptimalBlockCount", device.getOptimalBlockCount());
    setVariable("PropertyIdentifier", variables, text(device.getPropertyIdentifier()));
    setVariableBool(variables, "ReadOnly", device.isReadOnly());
    setVariableBool(variables, "Ready", device.isReady());
    setVariableBool(variables, "Answering", device.isAnswering());
    setVariableBool(variables, "ReadAccess", device.hasReadAccess());
    setVariableBool(variables, "WriteAccess", device.hasWriteAccess());
    setVariable("UniquePath", variables, text(device.getUniquePath()));
}

void dumpPhysical(const PhysicalDevice& disk, Translation::Variables& variables) {
    setVariable("BusType", variables, getPropertyText(disk.getBusType()));
    setVariableBool(variables, "DevicePresent", disk.isDevicePresent());
    setVariable("PhysicalDeviceType", variables, getPropertyText(disk.getDeviceType()));
    setVariable("HardwareModel", variables, Utils::trim(text(disk.getHardwareModel())));
    setVariable("HardwareRevision", variables, Utils::trim(text(disk.getHardwareRevision())));
    setVariable("HardwareSerial", variables, Utils::trim(text(disk.getHardwareSerial())));
    setVariable("HardwareVendor", variables, Utils::trim(text(disk.getHardwareVendor())));
    setVariableValue(variables, "LogicalDeviceCount", disk.getLogicalDeviceCount());
    setVariableValue(variables, "PortNumber", disk.getPortNumber());
    std::vector<std::string> mountPoints;
    const DeviceManager* manager = disk.getManager();
    for (uint32_t index = 0; index < disk.getLogicalDeviceCount(); ++index) {
        const char* identifier = disk.getLogicalDeviceIdentifier(index);
        const LogicalDevice* volume = manager && identifier ? manager->findLogicalDevice(identifier) : nullptr;
        if (!volume) continue;  // gone since the disk was read: its number stays unused
        setVariable("LogicalDevice" + std::to_string(index), variables, identifier);
        for (uint32_t m = 0; m < volume->getMountCount(); ++m) mountPoints.push_back(text(volume->getMountPoint(m)));
    }
    setVariable("MountPoints", variables, joinMountPoints(mountPoints));
    setVariableBool(variables, "MediaPresent", disk.isMediaPresent());
    setVariable("MediaSerial", variables, text(disk.getMediaSerial()));
}

void dumpLogical(const LogicalDevice& volume, Translation::Variables& variables) {
    setVariable("LogicalDeviceType", variables, getPropertyText(volume.getDeviceType()));
    setVariableBool(variables, "Formatted", volume.isFormatted());
    setVariableValue(variables, "FreeBlockCount", volume.getFreeBlockCount());
    setVariableValue(variables, "FreeReservedBlockCount", volume.getFreeReservedBlockCount());
    setVariableValue(variables, "MountCount", volume.getMountCount());
    std::vector<std::string> mountPoints;
    for (uint32_t index = 0; index < volume.getMountCount(); ++index) {
        mountPoints.push_back(text(volume.getMountPoint(index)));
        setVariable("MountPoint" + std::to_string(index), variables, mountPoints.back());
    }
    setVariable("MountPoints", variables, joinMountPoints(mountPoints));
    setVariableValue(variables, "PhysicalDeviceCount", volume.getPhysicalDeviceCount());
    for (uint32_t index = 0; index < volume.getPhysicalDeviceCount(); ++index)
        setVariable("PhysicalDevice" + std::to_string(index), variables,
                    text(volume.getPhysicalDeviceIdentifier(index)));
    setVariableValue(variables, "UsedBlockCount", volume.getUsedBlockCount());
    setVariable("VolumeLabel", variables, text(volume.getVolumeLabel()));
    setVariable("VolumeSerial", variables, text(volume.getVolumeSerial()));
}

}  // namespace

void dumpDeviceProperties(const Device& device, Translation::Variables& variables) {
    dumpCommon(device, variables);
    switch (device.getDeviceClass()) {
    case dcPhysical:
        dumpPhysical(static_cast<const PhysicalDevice&>(device), variables);
        break;
    case dcLogical:
        dumpLogical(static_cast<const LogicalDevice&>(device), variables);
        break;
    default:
        break;
    }
}

}  // namespace Devices
