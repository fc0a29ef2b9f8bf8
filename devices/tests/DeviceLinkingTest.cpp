// How a refresh turns the system's records into drives and volumes and links
// them, over records the test writes directly.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeDeviceSystem.h"
#include "testsupport/LogCapture.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/linux/DeviceManagerImpl.h"
#include "devices/linux/NaturalOrder.h"

namespace {

namespace L = Devices::Linux;
using DevicesTest::FakeDeviceSystem;

// Extents are given in bytes, and this constant keeps the cases readable in whole mebibytes.
const uint64_t MiB = 1024 * 1024;

// Builds a disk record with one extent per partition, each stamped with the disk's number. A
// volume is matched through that number, so a test that wants a link must repeat it in the
// volume's extents. The order of the partitions is kept, and the cases with an extended container
// depend on it.
L::DeviceInfo disk(const std::string& id, uint32_t number, std::vector<std::pair<uint64_t, uint64_t>> partitions) {
    L::DeviceInfo info;
    info.InterfaceClass = L::icDisk;
    info.InstanceID = id;
    info.DiskDIPaths = {"/dev/" + id};
    info.SizeSectors = 1024 * 1024;
    for (const auto& [offset, length] : partitions) info.Extents.push_back({number, offset, length});
    return info;
}

// Builds a volume record. Its extents may name several disk numbers, as for a spanning volume, or
// be left empty for a volume that lies on no numbered disk.
L::DeviceInfo volume(const std::string& id, std::vector<L::DiskExtent> extents) {
    L::DeviceInfo info;
    info.InterfaceClass = L::icVolume;
    info.InstanceID = id;
    info.VolumeDIPaths = {"/dev/" + id};
    info.SizeSectors = 2048;
    info.Extents = std::move(extents);
    return info;
}

// Builds an optical or floppy record. The number of paths is the caller's choice, so a drive with
// two device nodes can be made. A class other than icCDROM puts its paths into the floppy set.
L::DeviceInfo drive(L::EInterfaceClass interfaceClass, const std::string& id, std::set<std::string> paths) {
    L::DeviceInfo info;
    info.InterfaceClass = interfaceClass;
    info.InstanceID = id;
    (interfaceClass == L::icCDROM ? info.CDROMDIPaths : info.FloppyDIPaths) = std::move(paths);
    return info;
}

// Holds both directions of the links, so a link made on one side only shows up as a difference.
// The vectors keep link order and duplicates, while the maps sort by identifier and therefore say
// nothing about the order in which the manager lists its devices.
struct Listing {
    std::map<std::string, std::vector<std::string>> drives;   // drive -> its volumes
    std::map<std::string, std::vector<std::string>> volumes;  // volume -> its drives
};

Listing listing(const L::DeviceManagerImpl& manager) {
    Listing result;
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i) {
        const Devices::PhysicalDevice* d = manager.getPhysicalDevice(i);
        // Indexing the map creates the entry even if the loop below adds nothing, so an unlinked
        // drive appears with an empty list instead of being absent. The volumes further down work
        // the same way.
        auto& linked = result.drives[d->getIdentifier()];
        for (uint32_t v = 0; v < d->getLogicalDeviceCount(); ++v) linked.push_back(d->getLogicalDeviceIdentifier(v));
    }
    for (uint32_t i = 0; i < manager.getLogicalDeviceCount(); ++i) {
        const Devices::LogicalDevice* v = manager.getLogicalDevice(i);
        auto& linked = result.volumes[v->getIdentifier()];
        for (uint32_t d = 0; d < v->getPhysicalDeviceCount(); ++d) linked.push_back(v->getPhysicalDeviceIdentifier(d));
    }
    return result;
}

// An extent links to a partition when the disk numbers agree and it lies wholly inside the
// partition. In the last case the extent runs from 4 to 9 MiB, past the partition's end at 8, so
// nothing links. A container, here 5 to 25 MiB, is dropped when the next partition starts inside
// it. Listed after its partition it stays, and c5 at 6 to 11 MiB then fits both entries and links
// twice.
TEST(DeviceLinkingTest, VolumesLinkToTheDisksTheirExtentsLieOn) {
    // The cases are filled by position, so the members must keep this order. Within an expected
    // listing the first brace group is the drives and the second the volumes.
    struct LinkCase {
        const char* name;
        std::vector<L::DeviceInfo> disks;
        std::vector<L::DeviceInfo> volumes;
        Listing expected;
    } cases[] = {
        {"two partitions, listed in volume order",
         {disk("a", 1, {{1 * MiB, 10 * MiB}, {11 * MiB, 10 * MiB}})},
         {volume("a2", {{1, 11 * MiB, 10 * MiB}}), volume("a1", {{1, 1 * MiB, 10 * MiB}})},
         {{{"PD:a", {"LD:a1", "LD:a2"}}}, {{"LD:a1", {"PD:a"}}, {"LD:a2", {"PD:a"}}}}},
        {"extended container before its logical partitions is dropped",
         {disk("b", 2, {{1 * MiB, 4 * MiB}, {5 * MiB, 20 * MiB}, {6 * MiB, 5 * MiB}, {12 * MiB, 5 * MiB}})},
         {volume("b1", {{2, 1 * MiB, 4 * MiB}}), volume("b5", {{2, 6 * MiB, 5 * MiB}}),
          volume("b6", {{2, 12 * MiB, 5 * MiB}})},
         {{{"PD:b", {"LD:b1", "LD:b5", "LD:b6"}}},
          {{"LD:b1", {"PD:b"}}, {"LD:b5", {"PD:b"}}, {"LD:b6", {"PD:b"}}}}},
        {"container after its partitions stays",
         {disk("c", 3, {{6 * MiB, 5 * MiB}, {5 * MiB, 20 * MiB}})},
         {volume("c5", {{3, 6 * MiB, 5 * MiB}})},
         {{{"PD:c", {"LD:c5", "LD:c5"}}}, {{"LD:c5", {"PD:c", "PD:c"}}}}},
        {"a volume spanning two disks links to both",
         {disk("d", 4, {{0, 8 * MiB}}), disk("e", 5, {{0, 8 * MiB}})},
         {volume("dm", {{4, 0, 8 * MiB}, {5, 0, 8 * MiB}})},
         {{{"PD:d", {"LD:dm"}}, {"PD:e", {"LD:dm"}}}, {{"LD:dm", {"PD:d", "PD:e"}}}}},
        {"two extents inside one partition link twice",
         {disk("f", 6, {{0, 8 * MiB}})},
         {volume("f1", {{6, 0, 1 * MiB}, {6, 2 * MiB, 1 * MiB}})},
         {{{"PD:f", {"LD:f1", "LD:f1"}}}, {{"LD:f1", {"PD:f", "PD:f"}}}}},
        {"a disk without partitions and a volume on another disk number",
         {disk("g", 7, {})},
         {volume("h1", {{8, 0, 1 * MiB}})},
         {{{"PD:g", {}}}, {{"LD:h1", {}}}}},
        {"an extent reaching past its partition does not link",
         {disk("i", 9, {{0, 8 * MiB}})},
         {volume("i1", {{9, 4 * MiB, 5 * MiB}})},
         {{{"PD:i", {}}}, {{"LD:i1", {}}}}},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake goes on using this state after it is built, so the state is declared before the
        // manager and outlives it. A new pair for each case keeps records from leaking into the
        // next one.
        FakeDeviceSystem::State state;
        state.devices[L::icDisk] = c.disks;
        state.devices[L::icVolume] = c.volumes;
        L::DeviceManagerImpl manager(std::make_unique<FakeDeviceSystem>(state));
        manager.refresh();
        const Listing got = listing(manager);
        EXPECT_EQ(c.expected.drives, got.drives);
        EXPECT_EQ(c.expected.volumes, got.volumes);
    }
}

// Runs of digits compare as numbers and the rest character by character, so sdb does not come
// before sdaa although it is shorter. Equal numbers spelled differently still get a fixed order:
// loop02 precedes loop2, and the reverse is false. An equal pair must give false, as sorting needs
// a strict order. The last pair starts at 2 to the power 64, so converting the digits to a 64-bit
// integer would not be enough.
TEST(DeviceLinkingTest, NaturalOrderComparesNumbersByValue) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"loop2", "loop10", true},    {"loop10", "loop2", false}, {"loop1", "loop1", false},
        {"loop1", "loop1p1", true},   {"loop1p1", "loop1", false}, {"loop9p10", "loop10p1", true},
        {"sda", "sdb", true},         {"sdb", "sdaa", false},     {"sdb2", "sdb10", true},
        {"md0", "md0p1", true},       {"loop", "loop0", true},    {"loop02", "loop2", true},
        {"loop2", "loop02", false},   {"loop007", "loop10", true}, {"nvme0n1p2", "nvme0n1p10", true},
        {"18446744073709551616", "18446744073709551617", true},  // past 64 bits
    };
    for (const auto& c : cases) EXPECT_EQ(L::naturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Numbers in names count as numbers: loop2 before loop10, sdb2 before sdb10.
TEST(DeviceLinkingTest, DisksAndVolumesAreListedInNaturalOrder) {
    // The records arrive shuffled, without extents and with the same disk number, so the names
    // alone can decide the order.
    FakeDeviceSystem::State state;
    for (const char* name : {"loop10", "loop1", "sdb", "loop2", "loop0", "sda"})
        state.devices[L::icDisk].push_back(disk(name, 0, {}));
    for (const char* name : {"sdb10", "loop10p1", "sdb2", "loop2p1", "loop0p12", "loop0p2"})
        state.devices[L::icVolume].push_back(volume(name, {}));
    L::DeviceManagerImpl manager(std::make_unique<FakeDeviceSystem>(state));
    manager.refresh();
    // The identifiers are read by index into vectors, because the maps of a Listing would sort
    // them as plain text and hide the manager's own order.
    std::vector<std::string> disks;
    for (uint32_t i = 0; i < manager.getPhysicalDeviceCount(); ++i)
        disks.push_back(manager.getPhysicalDevice(i)->getIdentifier());
    std::vector<std::string> volumes;
    for (uint32_t i = 0; i < manager.getLogicalDeviceCount(); ++i)
        volumes.push_back(manager.getLogicalDevice(i)->getIdentifier());
    EXPECT_EQ(disks, (std::vector<std::string>{"PD:loop0", "PD:loop1", "PD:loop2", "PD:loop10", "PD:sda", "PD:sdb"}));
    EXPECT_EQ(volumes, (std::vector<std::string>{"LD:loop0p2", "LD:loop0p12", "LD:loop2p1", "LD:loop10p1", "LD:sdb2",
                                                 "LD:sdb10"}));
}

// These volumes have no extents, so their links cannot come from disk numbers. Each linked drive
// shares its instance ID and device path with its volume. sr1 has no such volume and sr2 has two
// paths, so neither may be listed.
TEST(DeviceLinkingTest, OpticalAndFloppyDrivesNeedTheirOneVolume) {
    FakeDeviceSystem::State state;
    state.devices[L::icCDROM] = {drive(L::icCDROM, "sr0", {"/dev/sr0"}), drive(L::icCDROM, "sr1", {"/dev/sr1"}),
                                 drive(L::icCDROM, "sr2", {"/dev/sr2", "/dev/sr2b"})};
    state.devices[L::icFloppy] = {drive(L::icFloppy, "fd0", {"/dev/fd0"})};
    // The class text gives the volume its device type. It does so without a linked drive as well:
    // fd0 is expected to be ldtFloppy in both rounds, even in the one that leaves the floppy drive
    // out.
    L::DeviceInfo disc = volume("sr0", {});
    disc.Class = "cdrom";
    L::DeviceInfo floppy = volume("fd0", {});
    floppy.Class = "floppy";
    state.devices[L::icVolume] = {disc, floppy};

    for (const bool floppies : {false, true}) {
        SCOPED_TRACE(floppies ? "with floppies" : "without floppies");
        // A capture for each round keeps the messages of the first from satisfying the checks of
        // the second.
        LogCapture log;
        L::DeviceManagerImpl manager(std::make_unique<FakeDeviceSystem>(state));
        // The switch has to be set before the refresh, which uses it to choose the classes to
        // enumerate.
        manager.setIncludeFloppies(floppies);
        manager.refresh();
        Listing expected;
        expected.drives = {{"PD:sr0", {"LD:sr0"}}};
        // Volumes are enumerated whatever the switch says, so fd0 stays listed as a volume and
        // merely has no drive.
        expected.volumes = {{"LD:sr0", {"PD:sr0"}}, {"LD:fd0", {}}};
        if (floppies) {
            expected.drives["PD:fd0"] = {"LD:fd0"};
            expected.volumes["LD:fd0"] = {"PD:fd0"};
        }
        const Listing got = listing(manager);
        EXPECT_EQ(expected.drives, got.drives);
        EXPECT_EQ(expected.volumes, got.volumes);
        EXPECT_EQ(Devices::ldtCDDVD, manager.findLogicalDevice("LD:sr0")->getDeviceType());
        EXPECT_EQ(Devices::ldtFloppy, manager.findLogicalDevice("LD:fd0")->getDeviceType());
        EXPECT_EQ(Devices::pdtCDDVD, manager.findPhysicalDevice("PD:sr0")->getDeviceType());

        // The drive without a volume and the one with two nodes are left out, with their records logged.
        const std::vector<std::string> lines = log.texts();
        // Looks for the message with the dump of the given instance directly after it, which ties
        // the message to one record. Writing the bound as i + 1 < size keeps an empty log from
        // wrapping the unsigned subtraction.
        const auto follows = [&](const std::string& message, const std::string& instance) {
            for (size_t i = 0; i + 1 < lines.size(); ++i)
                if (lines[i] == message && lines[i + 1] == "### START DUMP InstanceID: " + instance + "####")
                    return true;
            return false;
        };
        EXPECT_TRUE(follows("Could not find volume for:", "sr1"));
        EXPECT_TRUE(follows("Unhandled number of CDROMDIPaths:", "sr2"));
        EXPECT_TRUE(log.contains(Log::llError, "Could not find volume for:"));
    }
}

// The removable flag is set on the volume's record only, and the disk takes it over through the
// link. The second pair has the same extents under another disk number and must stay fixed, which
// shows that the flag reaches only the linked disk.
TEST(DeviceLinkingTest, RemovableVolumeMakesItsDiskRemovable) {
    FakeDeviceSystem::State state;
    state.devices[L::icDisk] = {disk("a", 1, {{0, 1 * MiB}}), disk("b", 2, {{0, 1 * MiB}})};
    L::DeviceInfo card = volume("a1", {{1, 0, 1 * MiB}});
    card.Removable = true;
    state.devices[L::icVolume] = {card, volume("b1", {{2, 0, 1 * MiB}})};
    L::DeviceManagerImpl manager(std::make_unique<FakeDeviceSystem>(state));
    manager.refresh();
    EXPECT_EQ(Devices::ldtRemovableDisk, manager.findLogicalDevice("LD:a1")->getDeviceType());
    EXPECT_EQ(Devices::pdtRemovableDisk, manager.findPhysicalDevice("PD:a")->getDeviceType());
    EXPECT_EQ(Devices::ldtFixedDisk, manager.findLogicalDevice("LD:b1")->getDeviceType());
    EXPECT_EQ(Devices::pdtFixedDisk, manager.findPhysicalDevice("PD:b")->getDeviceType());
}

TEST(DeviceLinkingTest, DumpOfABareRecordHoldsOnlyIdentityAndDriverLines) {
    L::DeviceInfo info;
    info.InstanceID = "/devices/x/block/sdz";
    info.PhysicalDeviceObjectName = "/dev/sdz";
    info.EnumeratorName = "USBSTOR";
    info.Class = "disk";
    info.DriverName = "sd";
    LogCapture log;
    info.dump();
    // Empty driver fields still get their line, including the blank after the name, whereas the
    // empty path and extent lists print nothing. The comparison covers the whole log, so an
    // additional line would fail it.
    const std::vector<std::string> expected = {
        "### START DUMP InstanceID: /devices/x/block/sdz####",
        "  PhysicalDeviceObjectName /dev/sdz",
        "  EnumeratorName USBSTOR",
        "  Class disk",
        "  DriverName sd",
        "  ProviderName ",
        "  DriverDate ",
        "  DriverVersion ",
        "### END DUMP ####",
    };
    EXPECT_EQ(expected, log.texts());
    for (const auto& line : log.lines()) EXPECT_EQ(Log::llDebug, line.level);
}

}  // namespace
