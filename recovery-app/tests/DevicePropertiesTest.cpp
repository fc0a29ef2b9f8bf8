// Device properties and sort keys of scan sources over a fake device manager.
#include "recovery-app/DeviceProperties.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Kestrix.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/TranslationVariables.h"
#include "testsupport/LogCapture.h"

namespace {

using EngineTesting::FakeDeviceSetup;

// The path is the identifier without its three-character prefix: "PD:card" gives "/dev/card". A
// shorter identifier would make substr throw. The volume identifiers are only links; the volumes
// themselves have to be plugged separately. The block count differs from that of volume(), so a
// test can see whose count was exported.
FakeDeviceSetup disk(const std::string& id, Devices::EPhysicalDeviceType type, const std::string& model,
                     const std::string& serial, std::vector<std::string> volumes = {}) {
    FakeDeviceSetup setup;
    setup.identifier = id;
    setup.uniquePath = "/dev/" + id.substr(3);
    setup.physicalType = type;
    setup.model = model;
    setup.serial = serial;
    setup.logicalIds = std::move(volumes);
    setup.blockCount = 4096;
    return setup;
}

// The counterpart of disk() for volumes, with links pointing the other way. Both sides must name
// each other for the export to work from either one, and "LD:card" gets the same path as
// "PD:card".
FakeDeviceSetup volume(const std::string& id, Devices::ELogicalDeviceType type, std::vector<std::string> mountPoints,
                       std::vector<std::string> disks = {}) {
    FakeDeviceSetup setup;
    setup.identifier = id;
    setup.uniquePath = "/dev/" + id.substr(3);
    setup.logicalType = type;
    setup.mountPoints = std::move(mountPoints);
    setup.physicalIds = std::move(disks);
    setup.blockCount = 2048;
    return setup;
}

class DevicePropertiesTest : public ::testing::Test {
protected:
    // The assertion leaves only this helper when it fails; the test is marked as failed but runs
    // on.
    void refresh() { ASSERT_EQ(resOK, engine->refreshSources()); }
    Translation::Variables exportOf(const KX::Source* source) {
        Translation::Variables variables;
        KXApp::exportDeviceProperties(variables, source, *engine);
        return variables;
    }
    // Checks a subset: further entries in the set go unnoticed, so a test that expects a name to
    // be missing has to ask has() itself.
    static void expectEntries(const Translation::Variables& variables,
                              const std::map<std::string, std::string>& expected) {
        for (const auto& [name, value] : expected) {
            EXPECT_TRUE(variables.has(name)) << name;
            EXPECT_EQ(value, variables.get(name)) << name;
        }
    }

    EngineTesting::FakeDeviceManager manager;
    // Built from the manager above it, so the order of the two members matters for construction
    // and destruction.
    std::unique_ptr<KX::Kestrix> engine = KX::Kestrix::create(manager);
};

TEST_F(DevicePropertiesTest, VolumeAndItsDiskExportEachOther) {
    // The padding shows what gets trimmed: model, serial and vendor lose their blanks and tabs,
    // while the media serial further down keeps its own.
    FakeDeviceSetup card = disk("PD:card", Devices::pdtRemovableDisk, "  Reader\t", " 77 ", {"LD:card"});
    card.vendor = "Maker ";
    card.mediaSerial = " M ";
    card.busType = Devices::btUSB;
    manager.plugPhysical(card);
    FakeDeviceSetup part = volume("LD:card", Devices::ldtRemovableDisk, {"/media/card", "/mnt/c"}, {"PD:card"});
    part.volumeLabel = "CAMERA";
    part.volumeSerial = "1A2B:3C4D";
    part.freeBlocks = 100;
    part.usedBlocks = 1900;
    part.freeReservedBlocks = 8;
    manager.plugLogical(part);
    refresh();

    // Both maps are expected from the volume and from the disk alike, since each side adds the
    // properties of the device it is linked to.
    const std::map<std::string, std::string> volumeEntries = {
        {"LogicalDeviceType", "ldtRemovableDisk"}, {"Formatted", "true"}, {"FreeBlockCount", "100"},
        {"UsedBlockCount", "1900"}, {"FreeReservedBlockCount", "8"}, {"MountCount", "2"},
        {"MountPoint0", "/media/card"}, {"MountPoint1", "/mnt/c"}, {"PhysicalDeviceCount", "1"},
        {"PhysicalDevice0", "PD:card"}, {"VolumeLabel", "CAMERA"}, {"VolumeSerial", "1A2B:3C4D"}};
    // The revision was not set, so it is exported as an empty text rather than left out.
    const std::map<std::string, std::string> diskEntries = {
        {"BusType", "btUSB"}, {"DevicePresent", "true"}, {"MediaPresent", "true"},
        {"PhysicalDeviceType", "pdtRemovableDisk"}, {"HardwareModel", "Reader"}, {"HardwareSerial", "77"},
        {"HardwareVendor", "Maker"}, {"HardwareRevision", ""}, {"LogicalDeviceCount", "1"},
        {"MediaSerial", " M "}};

    const Translation::Variables fromVolume = exportOf(engine->findVolume("LD:card"));
    // Names that both devices have, such as BlockCount, describe the source asked for: 2048 here
    // is the volume's count, not the disk's 4096.
    expectEntries(fromVolume, {{"Identifier", "LD:card"}, {"DeviceClass", "dcLogical"}, {"BlockCount", "2048"},
                               {"BlockSize", "512"}, {"UniquePath", "/dev/card"}, {"ReadOnly", "true"},
                               {"Ready", "true"}, {"ReadAccess", "true"}, {"WriteAccess", "false"}});
    expectEntries(fromVolume, volumeEntries);
    expectEntries(fromVolume, diskEntries);
    EXPECT_FALSE(fromVolume.has("OptimalBlockCount"));
    EXPECT_FALSE(fromVolume.has("DeviceType"));

    const Translation::Variables fromDisk = exportOf(engine->findDevice("PD:card"));
    // The disk's own common properties come first and stay.
    expectEntries(fromDisk, {{"Identifier", "PD:card"}, {"DeviceClass", "dcPhysical"}, {"BlockCount", "4096"}});
    expectEntries(fromDisk, volumeEntries);
    expectEntries(fromDisk, diskEntries);
}

TEST_F(DevicePropertiesTest, LinkedDeviceTheEngineDoesNotListIsLoggedAndLeftOut) {
    // Each device links to an identifier that is not plugged, so the engine lists the source but
    // cannot find its partner.
    manager.plugPhysical(disk("PD:lonely", Devices::pdtFixedDisk, "Disk", "1", {"LD:gone"}));
    manager.plugLogical(volume("LD:orphan", Devices::ldtFixedDisk, {}, {"PD:gone"}));
    refresh();
    LogCapture log;

    const Translation::Variables fromVolume = exportOf(engine->findVolume("LD:orphan"));
    EXPECT_TRUE(log.contains(Log::llError, "LD LD:orphan PD PD:gone not present"));
    // The missing disk costs only its own entries; the volume's are still exported.
    EXPECT_FALSE(fromVolume.has("BusType"));
    // No mount point still gives the first one, empty.
    expectEntries(fromVolume, {{"MountCount", "0"}, {"MountPoint0", ""}});

    const Translation::Variables fromDisk = exportOf(engine->findDevice("PD:lonely"));
    EXPECT_TRUE(log.contains(Log::llError, "PD PD:lonely LD LD:gone not present"));
    EXPECT_FALSE(fromDisk.has("LogicalDeviceType"));
    // Mount entries belong to the volume part. A volume without mount points reports a count of 0,
    // but a disk whose volume is not found has no count at all.
    EXPECT_FALSE(fromDisk.has("MountCount"));
}

TEST_F(DevicePropertiesTest, UnnamedValuesImagesAndEmptySources) {
    // 7 is used as a type without a name. The property is then present but empty, unlike one left
    // out. disk() sets no bus type, so the btUSB expected below is what the setup starts with.
    manager.plugPhysical(disk("PD:odd", static_cast<Devices::EPhysicalDeviceType>(7), "X", "1"));
    FakeDeviceSetup image;
    image.identifier = "/images/card.img";
    image.blockCount = 300;
    manager.setImageSetup("/images/card.img", image);
    // The begin and end offsets expected below are the 1024 and 0 given here, while the block
    // count of 300 comes from the image setup and is not reduced by the offset.
    ASSERT_EQ(resOK, manager.addVirtualDevice("/images/card.img", 1024, 0, 512));
    refresh();

    const Translation::Variables odd = exportOf(engine->findDevice("PD:odd"));
    expectEntries(odd, {{"PhysicalDeviceType", ""}, {"BusType", "btUSB"}});

    const Translation::Variables fromImage = exportOf(engine->getImageAt(0));
    expectEntries(fromImage, {{"DeviceClass", "dcVirtual"}, {"FileName", "/images/card.img"},
                              {"BeginOffset", "1024"}, {"EndOffset", "0"}, {"BlockCount", "300"}});
    // An image is neither a disk nor a volume, so it brings no mount entries.
    EXPECT_FALSE(fromImage.has("MountCount"));

    // An empty source: only the common properties, read-only and not ready.
    const Translation::Variables none = exportOf(nullptr);
    expectEntries(none, {{"DeviceClass", "dcUnknown"}, {"Identifier", ""}, {"ReadOnly", "true"},
                         {"Ready", "false"}, {"BlockCount", "0"}});
    // The exact number guards against device-specific entries slipping in when there is no source.
    EXPECT_EQ(11u, none.getEntries().size());

    // Names the set holds keep their values.
    Translation::Variables kept;
    kept.assign("FileName", "mine");
    // The export fills in missing names only. The same rule keeps a disk's own block count in
    // place when its volume's properties are added.
    KXApp::exportDeviceProperties(kept, engine->getImageAt(0), *engine);
    EXPECT_EQ("mine", kept.get("FileName"));
}

// Keys are compared as plain text. The first digit puts disks (0) before volumes (1), the second
// orders the types: removable 0, floppy 1, fixed 3, and 9 for a type without a name. Model and
// serial follow for a disk, a mount point for a volume.
TEST_F(DevicePropertiesTest, SortKeysOrderTheDeviceList) {
    using P = Devices::EPhysicalDeviceType;
    using L = Devices::ELogicalDeviceType;
    manager.plugPhysical(disk("PD:reader1", Devices::pdtRemovableDisk, "Reader", "000"));
    manager.plugPhysical(disk("PD:reader2", Devices::pdtRemovableDisk, "Reader", "000"));
    // The model "Aaa" would come before "Reader" by name; the type digit 3 still puts this disk
    // after both readers.
    manager.plugPhysical(disk("PD:hdd", Devices::pdtFixedDisk, "Aaa", "9"));
    manager.plugPhysical(disk("PD:odd", static_cast<P>(0), "Odd", "1"));
    manager.plugLogical(volume("LD:both", Devices::ldtRemovableDisk, {"/media/card", "/home/u/card"}));
    // Without a mount point the key ends in "ZZZ", which sorts behind any path because "/" comes
    // before "Z". Such volumes thus follow the mounted ones of their type.
    manager.plugLogical(volume("LD:none", Devices::ldtRemovableDisk, {}));
    manager.plugLogical(volume("LD:floppy", Devices::ldtFloppy, {"/mnt/f"}));
    manager.plugLogical(volume("LD:root", Devices::ldtFixedDisk, {"/"}));
    manager.plugLogical(volume("LD:other", static_cast<L>(5), {"/"}));
    refresh();

    struct Case {
        const KX::Source* source;
        const char* key;
    };
    const Case cases[] = {
        {engine->findDevice("PD:reader1"), "0_0_Reader_000"},
        {engine->findDevice("PD:reader2"), "0_0_Reader_000"},  // identical readers: one key
        {engine->findDevice("PD:hdd"), "0_3_Aaa_9"},
        {engine->findDevice("PD:odd"), "0_9_Odd_1"},
        {engine->findVolume("LD:both"), "1_0_/home/u/card"},  // the smallest mount point
        {engine->findVolume("LD:none"), "1_0_ZZZ"},
        {engine->findVolume("LD:floppy"), "1_1_/mnt/f"},
        {engine->findVolume("LD:root"), "1_3_/"},
        {engine->findVolume("LD:other"), "1_9_/"},
    };
    // Starts empty, which is not greater than any key. The comparison below allows equal
    // neighbours because the two identical readers share "0_0_Reader_000".
    std::string previous;
    for (const Case& c : cases) {
        // Stops the test before the null pointer is dereferenced for the key.
        ASSERT_NE(nullptr, c.source) << c.key;
        const std::string key = KXApp::makeDeviceSortKey(*c.source);
        EXPECT_EQ(c.key, key);
        // The table is in list order: removable before fixed, disks before volumes.
        EXPECT_LE(previous, key);
        previous = key;
    }
    EXPECT_LT(KXApp::makeDeviceSortKey(*engine->findVolume("LD:both")),
              KXApp::makeDeviceSortKey(*engine->findVolume("LD:none")));
}

TEST_F(DevicePropertiesTest, ImagesSortLastByPath) {
    // The hardest case for the order: an unnamed type and no mount point give the volume a key of
    // "1_9_ZZZ", yet the image's leading 2 still places it behind. An image key has no type digit,
    // just the path.
    manager.plugLogical(volume("LD:x", static_cast<Devices::ELogicalDeviceType>(5), {}));
    ASSERT_EQ(resOK, manager.addVirtualDevice("/a/card.img", 0, 0, 512));
    refresh();
    EXPECT_EQ("2_/a/card.img", KXApp::makeDeviceSortKey(*engine->getImageAt(0)));
    EXPECT_LT(KXApp::makeDeviceSortKey(*engine->findVolume("LD:x")),
              KXApp::makeDeviceSortKey(*engine->getImageAt(0)));
}

}  // namespace
