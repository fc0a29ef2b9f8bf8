/*
 * Checks which named text variables a device's properties turn into, for image files, disks and
 * volumes. A common set is written for an image, and disks and volumes add entries of their own,
 * with numbered names for lists. The image test needs a real file and therefore the real manager;
 * the others plug made-up devices into a fake one and refresh it before the lookup. Values are
 * compared as text, so numbers, flags and enum names are checked in their printed form.
 */
#include "devices/DeviceProperties.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/VirtualDevice.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/TranslationVariables.h"
#include "testsupport/ScratchFolder.h"

namespace {

using EngineTesting::FakeDeviceManager;
using EngineTesting::FakeDeviceSetup;
using Entries = Translation::Variables::Entries;

// The image test compares the size of this list with the number of variables, so a new common
// property has to be added here too.
const char* const kCommonNames[] = {"BlockCount", "BlockSize", "Identifier", "DeviceClass",
                                    "OptimalBlockCount", "PropertyIdentifier", "ReadOnly", "Ready", "Answering",
                                    "ReadAccess", "WriteAccess", "UniquePath"};

// Cuts the three characters of the LD: prefix to form the path, so LD:a becomes /dev/a. An
// identifier shorter than three characters would make substr throw. Free and used blocks add up to
// the total of 1000.
FakeDeviceSetup mountedVolume(const std::string& id, std::vector<std::string> mountPoints) {
    FakeDeviceSetup setup;
    setup.identifier = id;
    setup.uniquePath = "/dev/" + id.substr(3);
    setup.mountPoints = std::move(mountPoints);
    setup.physicalIds = {"PD:disk"};
    setup.volumeLabel = "CARD";
    setup.volumeSerial = "1234:ABCD";
    setup.blockCount = 1000;
    setup.freeBlocks = 600;
    setup.usedBlocks = 400;
    return setup;
}

TEST(DevicePropertiesTest, ImageFileGivesOnlyTheCommonProperties) {
    ScratchFolder scratch;
    // 64 blocks of 512 zero bytes, which gives the BlockCount expected below.
    const std::string image = scratch.write("card.img", std::string(64 * 512, '\0'));
    std::unique_ptr<Devices::DeviceManager> manager = Devices::DeviceManager::create();
    ASSERT_EQ(resOK, manager->addVirtualDevice(image.c_str(), 0, 0, 512));
    Translation::Variables variables;
    Devices::dumpDeviceProperties(*manager->getVirtualDevice(0), variables);

    // An equal count together with the presence of every name proves that there are no further
    // variables.
    EXPECT_EQ(std::size(kCommonNames), variables.getEntries().size());
    for (const char* name : kCommonNames) EXPECT_TRUE(variables.has(name)) << name;
    const std::map<std::string, std::string> expected = {
        {"DeviceClass", "dcVirtual"}, {"ReadOnly", "true"}, {"WriteAccess", "false"},
        {"OptimalBlockCount", "512"}, {"BlockCount", "64"},  {"BlockSize", "512"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(value, variables.get(name)) << name;
}

// LD:b is named by the disk but never plugged in. The count stays 3 and LD:c keeps index 2, so the
// numbered names have a gap at 1. MountPoints joins the mounts of the volumes that were found.
TEST(DevicePropertiesTest, DiskListsTheVolumesTheManagerStillFinds) {
    FakeDeviceManager manager;
    FakeDeviceSetup disk;
    disk.identifier = "PD:disk";
    disk.uniquePath = "/dev/sdx";
    disk.model = " Card Reader \t";
    disk.vendor = "\tMaker  ";
    disk.serial = "  0042";
    disk.mediaSerial = " M1 ";  // not trimmed
    // The value 9 lies past the last named bus type, so BusType is present but empty.
    disk.busType = static_cast<Devices::EBusType>(9);
    disk.logicalIds = {"LD:a", "LD:b", "LD:c"};
    manager.plugPhysical(disk);
    manager.plugLogical(mountedVolume("LD:a", {"/media/a", "/srv/a"}));
    manager.plugLogical(mountedVolume("LD:c", {"/media/c"}));
    ASSERT_EQ(resOK, manager.refresh());

    Translation::Variables variables;
    // A variable that already has a value is left alone by the dump.
    variables.assign("Ready", "kept");
    Devices::dumpDeviceProperties(*manager.findPhysicalDevice("PD:disk"), variables);
    const std::map<std::string, std::string> expected = {
        {"DeviceClass", "dcPhysical"}, {"Ready", "kept"},           {"BusType", ""},
        {"PhysicalDeviceType", "pdtRemovableDisk"},                  {"HardwareModel", "Card Reader"},
        {"HardwareVendor", "Maker"},   {"HardwareSerial", "0042"},  {"MediaSerial", " M1 "},
        {"LogicalDeviceCount", "3"},   {"LogicalDevice0", "LD:a"},  {"LogicalDevice2", "LD:c"},
        {"MountPoints", "/media/a /srv/a /media/c"},                 {"DevicePresent", "true"},
        {"MediaPresent", "true"},      {"PortNumber", "0"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(value, variables.get(name)) << name;
    EXPECT_FALSE(variables.has("LogicalDevice1"));
    EXPECT_FALSE(variables.has("DeviceType"));
    EXPECT_FALSE(variables.has("VolumeLabel"));
}

// The disk PD:disk is not plugged in here, yet it is still listed: a volume gives the identifiers
// of its disks without needing the disks to be found.
TEST(DevicePropertiesTest, VolumeListsEveryMountPointAndDisk) {
    FakeDeviceManager manager;
    FakeDeviceSetup setup = mountedVolume("LD:a", {"/media/card", "/home/user/card"});
    setup.logicalType = Devices::ldtFixedDisk;
    manager.plugLogical(setup);
    manager.plugLogical(mountedVolume("LD:b", {}));
    ASSERT_EQ(resOK, manager.refresh());

    Translation::Variables variables;
    Devices::dumpDeviceProperties(*manager.findLogicalDevice("LD:a"), variables);
    const std::map<std::string, std::string> expected = {
        {"DeviceClass", "dcLogical"},     {"LogicalDeviceType", "ldtFixedDisk"},
        {"MountCount", "2"},              {"MountPoint0", "/media/card"},
        {"MountPoint1", "/home/user/card"}, {"MountPoints", "/media/card /home/user/card"},
        {"PhysicalDeviceCount", "1"},     {"PhysicalDevice0", "PD:disk"},
        {"FreeBlockCount", "600"},        {"UsedBlockCount", "400"},
        {"FreeReservedBlockCount", "0"},  {"VolumeLabel", "CARD"},
        {"VolumeSerial", "1234:ABCD"},    {"Formatted", "true"},
        {"BlockCount", "1000"},           {"Identifier", "LD:a"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(value, variables.get(name)) << name;
    EXPECT_FALSE(variables.has("BusType"));

    Translation::Variables unmounted;
    Devices::dumpDeviceProperties(*manager.findLogicalDevice("LD:b"), unmounted);
    EXPECT_EQ("0", unmounted.get("MountCount"));
    // An unmounted volume still defines MountPoints, whereas the numbered names exist only for
    // actual mounts.
    EXPECT_TRUE(unmounted.has("MountPoints"));
    EXPECT_FALSE(unmounted.has("MountPoint0"));
}

}  // namespace
