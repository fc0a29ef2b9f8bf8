// The device filter, the wrapper lists across rescans, and what a wrapper
// answers for its device.
#include <gtest/gtest.h>

#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "diagnosticsapp/DeviceFilter.h"
#include "diagnosticsapp/QZMDeviceLists.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/Group.h"
#include "framework/TranslationVariables.h"
#include "framework/Variant.h"
#include "testsupport/LogCapture.h"

using EngineTesting::FakeDeviceManager;
using EngineTesting::FakeDeviceSetup;

namespace {

// Describes a disk called "PD:" plus the name, at the node "/dev/" plus the name. The volumes are
// given as full identifiers such as "LD:sdb1" and are not checked against the volumes plugged in,
// so a test can name one that does not exist.
FakeDeviceSetup disk(const std::string& name, Devices::EPhysicalDeviceType type = Devices::pdtRemovableDisk,
                     std::vector<std::string> volumes = {}) {
    FakeDeviceSetup setup;
    setup.identifier = "PD:" + name;
    setup.uniquePath = "/dev/" + name;
    setup.physicalType = type;
    setup.blockCount = 2048;
    setup.logicalIds = std::move(volumes);
    return setup;
}

// Describes a volume and links it to its disk by the disk's bare name: volume("sdb1", "sdb")
// becomes "LD:sdb1" on "PD:sdb". This is only the volume's side of the link; the disk must also
// list "LD:sdb1" to have it among its own volumes.
FakeDeviceSetup volume(const std::string& name, const std::string& diskName,
                       std::vector<std::string> mountPoints = {}) {
    FakeDeviceSetup setup;
    setup.identifier = "LD:" + name;
    setup.uniquePath = "/dev/" + name;
    setup.logicalType = Devices::ldtRemovableDisk;
    setup.blockCount = 1024;
    setup.physicalIds = {"PD:" + diskName};
    setup.mountPoints = std::move(mountPoints);
    return setup;
}

// The shipped rules: removable disks and volumes only.
Group& filterRules(Group& root) {
    Group* devices = root.addGroup("Settings")->addGroup("Devices");
    for (const char* cls : {"Physical", "Logical"}) {
        for (const char* type : {"Unknown", "FixedDisk", "CDDVD", "Other"})
            devices->addValue(std::string("Include") + cls + type, Variant(false));
        devices->addValue(std::string("Include") + cls + "RemovableDisk", Variant(true));
    }
    return root;
}

}  // namespace

TEST(DeviceFilterTest, KeysAndValuesDecide) {
    Group root;
    filterRules(root);
    Group& devices = root.getGroup("Settings/Devices");
    devices.addValue("IncludePhysicalFloppy", Variant(int32_t(1)));  // not a boolean
    struct Case {
        const char* what;
        FakeDeviceSetup setup;
        bool showPhysical;
        bool included;
    };
    // The same name and type as the plain removable disk, so the contained path "/" alone turns
    // the answer from included to left out.
    FakeDeviceSetup systemDisk = disk("sdb");
    systemDisk.containedPaths = {"/"};
    const Case cases[] = {
        {"removable disk", disk("sdb"), true, true},
        {"fixed disk", disk("sda", Devices::pdtFixedDisk), true, false},
        {"disks hidden by the user", disk("sdb"), false, false},
        {"non-boolean value", disk("fd0", Devices::pdtFloppy), true, false},
        {"the disk the system runs from", systemDisk, true, false},
        {"a loop device counts as removable", disk("loop7", Devices::pdtFixedDisk), true, true},
        {"not a loop node", disk("loopy", Devices::pdtFixedDisk), true, false},
    };
    // The two loop cases are both fixed disks, whose key is false. "/dev/loop7" is let in because
    // it is judged as a removable disk, while "/dev/loopy" has no number after "loop" and stays a
    // fixed disk.
    for (const Case& c : cases) {
        // A new manager for each case, so that the device under test is the only one and stands at
        // index 0.
        FakeDeviceManager manager;
        manager.plugPhysical(c.setup);
        manager.refresh();
        EXPECT_EQ(QZMDevices::isDeviceIncluded(*manager.getPhysicalDevice(0), root, c.showPhysical, true), c.included)
            << c.what;
    }
}

TEST(DeviceFilterTest, MissingValueIsLoggedAndLeavesTheDeviceOut) {
    Group root;  // no rules at all
    FakeDeviceManager manager;
    manager.plugPhysical(disk("sdc"));
    manager.plugLogical(volume("sdc1", "sdc"));
    manager.refresh();
    // Starts capturing just before the two calls. Each must log the full path of the key it looked
    // for, which also pins down how the key is put together from class and type.
    LogCapture log;
    EXPECT_FALSE(QZMDevices::isDeviceIncluded(*manager.getPhysicalDevice(0), root, true, true));
    EXPECT_FALSE(QZMDevices::isDeviceIncluded(*manager.getLogicalDevice(0), root, true, true));
    EXPECT_TRUE(log.contains("Missing OEM Value Settings/Devices/IncludePhysicalRemovableDisk"));
    EXPECT_TRUE(log.contains("Missing OEM Value Settings/Devices/IncludeLogicalRemovableDisk"));
}

TEST(DeviceFilterTest, LoopNodes) {
    // A loop node is "/dev/loop" and a number, optionally followed by "p" and a partition number.
    // The whole path must fit: "/dev/loop1p" lacks the second number, and "/dev/loop1q2" has the
    // wrong letter.
    for (const char* yes : {"/dev/loop0", "/dev/loop12", "/dev/loop3p1"}) EXPECT_TRUE(QZMDevices::isLoopNode(yes)) << yes;
    for (const char* no : {"/dev/loop", "/dev/loopx", "/dev/loop1p", "/dev/loop1q2", "/dev/sda", ""})
        EXPECT_FALSE(QZMDevices::isLoopNode(no)) << no;
}

// Runs the wrapper lists against a fake manager, with a filter of two flags in place of the OEM
// rules. A test plugs or unplugs devices or flips a flag, and sees the effect after the next
// refresh().
class DeviceListsTest : public ::testing::Test {
protected:
    void refresh() { lists.refresh(manager, [this](const Devices::Device& d) { return include(d); }); }
    bool include(const Devices::Device& device) {
        if (device.getDeviceClass() == Devices::dcLogical && !showLogical) return false;
        return device.getDeviceClass() == Devices::dcLogical || showPhysical;
    }
    // Declared before the lists and so destroyed after them: the wrappers refer to device objects
    // that belong to the manager.
    FakeDeviceManager manager;
    QZMDeviceLists lists;
    bool showPhysical = true;
    bool showLogical = true;
};

TEST_F(DeviceListsTest, TheSameWrapperSurvivesARescan) {
    manager.plugPhysical(disk("sdb", Devices::pdtRemovableDisk, {"LD:sdb1"}));
    manager.plugLogical(volume("sdb1", "sdb", {"/media/card"}));
    manager.plugPhysical(disk("sdc"));
    refresh();
    ASSERT_EQ(lists.getDeviceCount(), 3);
    QZMPhysicalDevice* card = lists.findPhysicalDevice("PD:sdb");
    QZMLogicalDevice* cardVolume = lists.findLogicalDevice("LD:sdb1");
    // Kept only as an address to compare. After the next refresh() the wrapper refers to another
    // object, so this pointer must not be read through.
    Devices::Device* before = &card->getDevice();

    manager.unplug("PD:sdc");
    refresh();
    EXPECT_EQ(lists.findPhysicalDevice("PD:sdb"), card);  // same object
    EXPECT_EQ(lists.findLogicalDevice("LD:sdb1"), cardVolume);
    EXPECT_NE(&card->getDevice(), before);                 // re-pointed at the new device object
    EXPECT_EQ(&card->getDevice(), manager.findPhysicalDevice("PD:sdb"));
    EXPECT_EQ(lists.findPhysicalDevice("PD:sdc"), nullptr);
    EXPECT_EQ(lists.getDevice(1), cardVolume);  // volumes after the disks
    // One disk and one volume are left, so 2 is just past the end. An index out of range gives
    // null at either end.
    EXPECT_EQ(lists.getDevice(2), nullptr);
    EXPECT_EQ(lists.getDevice(-1), nullptr);

    showPhysical = false;
    refresh();
    EXPECT_EQ(lists.getPhysicalDeviceCount(), 0);
    showPhysical = true;
    refresh();
    ASSERT_EQ(lists.getPhysicalDeviceCount(), 1);
    // The disk is looked up anew by its identifier; the old `card` pointer is not used once the
    // filter has dropped the disk from the list.
    EXPECT_EQ(lists.getPhysicalDevice(0)->getIdentifier(), "PD:sdb");
}

// A card that arrives between two rescans takes its place in the manager's
// order (which counts numbers by value), not the end of the list.
TEST_F(DeviceListsTest, ARescanKeepsTheManagersOrder) {
    manager.plugPhysical(disk("sdc"));
    manager.plugLogical(volume("sdc2", "sdc"));
    refresh();
    QZMPhysicalDevice* kept = lists.findPhysicalDevice("PD:sdc");
    manager.plugPhysical(disk("sdb"));
    manager.plugLogical(volume("sdc1", "sdc"));
    manager.plugPhysical(disk("sdd"));
    refresh();
    std::vector<std::string> listed;
    for (int i = 0; i < lists.getDeviceCount(); ++i) listed.push_back(lists.getDevice(i)->getIdentifier());
    // Disks come first and volumes after them, each in the manager's order. "PD:sdb" was plugged
    // after "PD:sdc" yet stands before it, and "LD:sdc1" likewise goes ahead of "LD:sdc2".
    EXPECT_EQ(listed, (std::vector<std::string>{"PD:sdb", "PD:sdc", "PD:sdd", "LD:sdc1", "LD:sdc2"}));
    EXPECT_EQ(lists.findPhysicalDevice("PD:sdc"), kept);  // still the same wrapper
}

// A disk reaches its volumes through the identifiers it names, not through the filtered list. Each
// identifier keeps its slot, so the unknown "LD:gone" counts among the three and answers null at
// index 1, and "LD:sdb2" stays at index 2.
TEST_F(DeviceListsTest, ADiskOwnsAdaptersOfItsVolumesEvenWhenVolumesAreHidden) {
    manager.plugPhysical(disk("sdb", Devices::pdtRemovableDisk, {"LD:sdb1", "LD:gone", "LD:sdb2"}));
    // The paths are 20, 4 and 4 characters long: the tie between the last two goes to "/m/x",
    // which is listed first.
    manager.plugLogical(volume("sdb1", "sdb", {"/media/a/long/folder", "/m/x", "/m/y"}));
    manager.plugLogical(volume("sdb2", "sdb"));
    showLogical = false;
    refresh();
    ASSERT_EQ(lists.getLogicalDeviceCount(), 0);
    QZMPhysicalDevice* card = lists.findPhysicalDevice("PD:sdb");
    ASSERT_EQ(card->getLogicalDeviceCount(), 3u);
    ASSERT_NE(card->getLogicalDevice(0), nullptr);
    EXPECT_EQ(card->getLogicalDevice(0)->getDevicePath(), "/dev/sdb1");
    EXPECT_EQ(card->getLogicalDevice(0)->getMountPoint(), "/m/x");  // shortest, first of equals
    EXPECT_EQ(card->getLogicalDevice(1), nullptr);                  // named by the disk, not listed
    EXPECT_EQ(card->getLogicalDevice(2)->getMountPoint(), "");
    EXPECT_EQ(card->getLogicalDevice(3), nullptr);
    refresh();  // the adapters follow the new device objects
    EXPECT_EQ(card->getLogicalDevice(2)->getDevicePath(), "/dev/sdb2");
    // The disk's adapter for this volume does not make it a listed device; the filter still hides
    // it there.
    EXPECT_EQ(lists.findLogicalDevice("LD:sdb1"), nullptr);
}

TEST_F(DeviceListsTest, WrappersExportTheirDevicesProperties) {
    FakeDeviceSetup card = disk("sdb", Devices::pdtRemovableDisk, {"LD:sdb1"});
    card.model = "Card Reader  ";
    card.mediaSerial = "M1 ";
    manager.plugPhysical(card);
    manager.plugLogical(volume("sdb1", "sdb"));
    refresh();
    // From here on the name hides the disk() helper within this test.
    Translation::Variables disk;
    // Set before the export to show that a variable already present is not overwritten: the
    // device's own count is 2048.
    Translation::setVariableValue(disk, "BlockCount", std::string("kept"));
    lists.findPhysicalDevice("PD:sdb")->exportProperties(disk);
    EXPECT_EQ(disk.get("BlockCount"), "kept");
    // The trailing spaces of the model are cut off, while those of the media serial are kept as
    // they came.
    EXPECT_EQ(disk.get("HardwareModel"), "Card Reader");
    EXPECT_EQ(disk.get("MediaSerial"), "M1 ");
    EXPECT_EQ(disk.get("DeviceClass"), "dcPhysical");
    EXPECT_FALSE(disk.has("MountPoint0"));
    Translation::Variables volumeVariables;
    lists.findLogicalDevice("LD:sdb1")->exportProperties(volumeVariables);
    EXPECT_EQ(volumeVariables.get("MountCount"), "0");
    // An unmounted volume still exports MountPoint0, as empty text, while the disk above exports
    // none. An icon rule with the pattern "^$" can therefore pick out such a volume without
    // matching disks.
    EXPECT_TRUE(volumeVariables.has("MountPoint0"));
    EXPECT_EQ(volumeVariables.get("MountPoint0"), "");
    EXPECT_EQ(volumeVariables.get("LogicalDeviceType"), "ldtRemovableDisk");
}
