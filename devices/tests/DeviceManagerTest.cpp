/*
 * Drives the device manager over a fake system and checks what a refresh reads, how mount points
 * are assigned and how image files are registered. The fake and the test share one state object:
 * the test writes mount points into it and reads back which classes were enumerated and how often
 * mounts were listed. Drives, volumes and mount points come from the system on refresh, while
 * image devices are added and removed by path and outlast refreshes. The last test uses the real
 * system instead, and so checks only what does not depend on the machine's drives.
 */
#include "devices/linux/DeviceManagerImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeDeviceSystem.h"
#include "TempDir.h"
#include "devices/BlockReader.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/VirtualDevice.h"

namespace {

using Devices::Linux::DeviceManagerImpl;
using Devices::Linux::EInterfaceClass;
using DevicesTest::FakeDeviceSystem;
using DevicesTest::patternBytes;
using DevicesTest::TempDir;
namespace L = Devices::Linux;

// The manager takes a fake that keeps using m_system, so m_system has to be declared before
// m_manager: it is then built first and destroyed last. A test may change it at any point, and the
// next refresh sees the change.
class DeviceManagerTest : public ::testing::Test {
protected:
    DeviceManagerTest() : m_manager(std::make_unique<FakeDeviceSystem>(m_system)) {
        // Each image is 4096 bytes, or eight blocks of 512, and the geometry test counts on that
        // size.
        m_imageA = m_dir.writeFile("a.img", patternBytes(4096, 1));
        m_imageB = m_dir.writeFile("b.img", patternBytes(4096, 2));
    }

    FakeDeviceSystem::State m_system;
    DeviceManagerImpl m_manager;
    TempDir m_dir;
    std::string m_imageA;
    std::string m_imageB;
};

// An index equal to the count gives null, and so does an unknown or null identifier.
TEST_F(DeviceManagerTest, FreshManagerListsNothing) {
    EXPECT_EQ(0u, m_manager.getPhysicalDeviceCount());
    EXPECT_EQ(0u, m_manager.getLogicalDeviceCount());
    EXPECT_EQ(0u, m_manager.getVirtualDeviceCount());
    EXPECT_EQ(nullptr, m_manager.getPhysicalDevice(0));
    EXPECT_EQ(nullptr, m_manager.getLogicalDevice(0));
    EXPECT_EQ(nullptr, m_manager.getVirtualDevice(0));
    EXPECT_EQ(nullptr, m_manager.findPhysicalDevice("PD:x"));
    EXPECT_EQ(nullptr, m_manager.findVirtualDevice(nullptr));
    EXPECT_EQ(0, m_system.mountListings) << "nothing is read from the system before a refresh";
}

// Comparing the whole vector checks order and repetition as well as membership: drives come first,
// then volumes, then hidden volumes. Mounts are listed once per refresh, not once per class.
TEST_F(DeviceManagerTest, RefreshEnumeratesTheClassesTheSwitchesAllow) {
    struct SwitchCase {
        const char* name;
        bool floppies, optical;
        std::vector<EInterfaceClass> expected;
    } cases[] = {
        {"defaults", false, true, {L::icDisk, L::icCDROM, L::icWriteOnceDisk, L::icVolume, L::icHiddenVolume}},
        {"with floppies", true, true,
         {L::icDisk, L::icCDROM, L::icWriteOnceDisk, L::icFloppy, L::icVolume, L::icHiddenVolume}},
        {"without optical", false, false, {L::icDisk, L::icVolume, L::icHiddenVolume}},
        {"floppies only", true, false, {L::icDisk, L::icFloppy, L::icVolume, L::icHiddenVolume}},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDeviceSystem::State state;
        DeviceManagerImpl manager(std::make_unique<FakeDeviceSystem>(state));
        // The setters are called only where a case departs from the defaults, so the first case
        // tests the manager's built-in switch values.
        if (c.floppies) manager.setIncludeFloppies(true);
        if (!c.optical) manager.setIncludeOptical(false);
        EXPECT_EQ(resOK, manager.refresh());
        EXPECT_EQ(c.expected, state.enumerated);
        EXPECT_EQ(1, state.mountListings);
    }
}

TEST_F(DeviceManagerTest, MountPointsAreMatchedPerVolumeInAscendingOrder) {
    // The entries stand in mount order and are deliberately unsorted. A later mount on the same
    // directory takes it over, so /media/card belongs to sdc1, and sdb1 keeps the other two,
    // sorted.
    m_system.mountPoints = {
        {"/dev/sdb1", "/srv/x"},
        {"/dev/sdb1", "/media/card"},
        {"/dev/sda2", "/"},
        {"/dev/sdb1", "/home/u/card"},
        {"/dev/sdc1", "/media/card"},  // mounted over sdb1 there: hides it
    };
    m_manager.refresh();
    // The list starts with a stale entry to show that each call replaces the contents. A device
    // without mounts therefore ends with an empty list, not with the previous answer.
    std::vector<std::string> points{"stale"};
    m_manager.matchMountPoints("/dev/sdb1", points);
    EXPECT_EQ((std::vector<std::string>{"/home/u/card", "/srv/x"}), points);
    m_manager.matchMountPoints("/dev/sdc1", points);
    EXPECT_EQ((std::vector<std::string>{"/media/card"}), points);
    m_manager.matchMountPoints("/dev/sda2", points);
    EXPECT_EQ((std::vector<std::string>{"/"}), points);
    m_manager.matchMountPoints("/dev/sdX", points);
    EXPECT_TRUE(points.empty());

    // The next refresh starts the map afresh.
    m_system.mountPoints = {{"/dev/sdb1", "/mnt"}};
    m_manager.refresh();
    m_manager.matchMountPoints("/dev/sdb1", points);
    EXPECT_EQ(std::vector<std::string>{"/mnt"}, points);
}

// Image devices do not come from the system's records, so a refresh must neither drop nor reorder
// them. Lookup by index and by identifier has to return the same object.
TEST_F(DeviceManagerTest, ImageDevicesAreKeptInOrderAcrossRefreshes) {
    ASSERT_EQ(resOK, m_manager.addVirtualDevice(m_imageA.c_str(), 0, 0, 512));
    ASSERT_EQ(resOK, m_manager.addVirtualDevice(m_imageB.c_str(), 0, 0, 512));
    m_manager.refresh();
    m_manager.refresh();
    ASSERT_EQ(2u, m_manager.getVirtualDeviceCount());
    EXPECT_STREQ(m_imageA.c_str(), m_manager.getVirtualDevice(0)->getIdentifier());
    EXPECT_STREQ(m_imageB.c_str(), m_manager.getVirtualDevice(1)->getIdentifier());
    EXPECT_EQ(nullptr, m_manager.getVirtualDevice(2));
    EXPECT_EQ(m_manager.getVirtualDevice(1), m_manager.findVirtualDevice(m_imageB.c_str()));
    EXPECT_EQ(&m_manager, m_manager.getVirtualDevice(0)->getManager());
}

TEST_F(DeviceManagerTest, ImagePathsAreNormalisedAndListedOnce) {
    const std::string spelled = m_dir.path() + "//a.img";
    ASSERT_EQ(resOK, m_manager.addVirtualDevice(spelled.c_str(), 0, 0, 512));
    const Devices::VirtualDevice* device = m_manager.getVirtualDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_STREQ(m_imageA.c_str(), device->getIdentifier());
    EXPECT_STREQ(m_imageA.c_str(), device->getImagePath());

    // Another spelling of the same path, and even another range, is refused.
    EXPECT_EQ(resInvalidParameter, m_manager.addVirtualDevice(m_imageA.c_str(), 0, 0, 512));
    EXPECT_EQ(resInvalidParameter, m_manager.addVirtualDevice((m_dir.path() + "///a.img").c_str(), 512, 1024, 512));
    // The literal holds two backslashes. They count as separators too, so this spelling normalises
    // to the path already listed.
    EXPECT_EQ(resInvalidParameter, m_manager.addVirtualDevice((m_dir.path() + "\\\\a.img").c_str(), 0, 0, 512));
    EXPECT_EQ(1u, m_manager.getVirtualDeviceCount());

    // Lookups take the identifier as given: an unnormalised spelling finds nothing.
    EXPECT_EQ(nullptr, m_manager.findVirtualDevice(spelled.c_str()));
}

// Removal normalises its argument, unlike findVirtualDevice. A null path is reported as not found
// here, while addVirtualDevice calls it an invalid parameter.
TEST_F(DeviceManagerTest, RemoveTakesAnyEquallyNormalisingSpelling) {
    ASSERT_EQ(resOK, m_manager.addVirtualDevice(m_imageA.c_str(), 0, 0, 512));
    ASSERT_EQ(resOK, m_manager.addVirtualDevice(m_imageB.c_str(), 0, 0, 512));
    EXPECT_EQ(resOK, m_manager.removeVirtualDevice((m_dir.path() + "//a.img").c_str()));
    EXPECT_EQ(resNotFound, m_manager.removeVirtualDevice(m_imageA.c_str()));
    ASSERT_EQ(1u, m_manager.getVirtualDeviceCount());
    EXPECT_STREQ(m_imageB.c_str(), m_manager.getVirtualDevice(0)->getIdentifier()) << "later entries move up";
    EXPECT_EQ(resNotFound, m_manager.removeVirtualDevice(nullptr));
}

// An end of 0 or equal to the start selects the rest of the file, and any other end below the
// start is refused. The manager is shared by the cases, so a refused add must leave the list
// empty.
TEST_F(DeviceManagerTest, RefusesGeometryWithoutBlocks) {
    struct AddCase {
        const char* name;
        uint64_t start, end;
        uint32_t blockSize;
        ResultCode expected;
    } cases[] = {
        {"block size 0", 0, 0, 0, resInvalidParameter},
        {"end before start", 1024, 512, 512, resInvalidParameter},
        {"end 1 before start", 1024, 1023, 512, resInvalidParameter},
        {"end equal to start means the file's end", 1024, 1024, 512, resOK},
        {"end 0 means the file's end", 1024, 0, 512, resOK},
        {"inner range", 512, 1024, 512, resOK},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, m_manager.addVirtualDevice(m_imageA.c_str(), c.start, c.end, c.blockSize));
        if (c.expected != resOK) {
            EXPECT_EQ(0u, m_manager.getVirtualDeviceCount());
            continue;
        }
        const Devices::VirtualDevice* device = m_manager.getVirtualDevice(0);
        ASSERT_NE(nullptr, device);
        EXPECT_EQ(c.start, device->getStartOffset());
        EXPECT_EQ(c.end > c.start ? c.end : 4096u, device->getEndOffset());
        // The block count rounds up. From 1024 to 4096 there are 3072 bytes, and (3072 + 511) /
        // 512 gives 6; the inner range of 512 bytes gives 1.
        EXPECT_EQ((device->getEndOffset() - c.start + 511) / 512, device->getBlockCount());
        // A path can be listed only once, so the image must go before the next case adds it again.
        ASSERT_EQ(resOK, m_manager.removeVirtualDevice(m_imageA.c_str()));
    }
    EXPECT_EQ(resInvalidParameter, m_manager.addVirtualDevice(nullptr, 0, 0, 512));
    EXPECT_EQ(resInvalidParameter, m_manager.addVirtualDevice("", 0, 0, 512));
}

// The device creates the reader, but it is handed back through the manager, which deletes it. Null
// is accepted for readers and writers alike.
TEST_F(DeviceManagerTest, ReleasedReadersAreDeletedAndNoneIsIgnored) {
    ASSERT_EQ(resOK, m_manager.addVirtualDevice(m_imageA.c_str(), 0, 0, 512));
    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(resOK, m_manager.getVirtualDevice(0)->createBlockReader(reader));
    m_manager.releaseBlockReader(reader);  // the leak checker of sanitised builds sees a missed delete
    m_manager.releaseBlockReader(nullptr);
    m_manager.releaseBlockWriter(nullptr);
}

// The result of the refresh is checked but not the number of drives or volumes, since that depends
// on the host. Images exist only once added, so their count is 0 everywhere.
TEST(DeviceManagerCreateTest, CreatesAManagerOverTheMachine) {
    std::unique_ptr<Devices::DeviceManager> manager = Devices::DeviceManager::create();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(resOK, manager->refresh());
    EXPECT_EQ(0u, manager->getVirtualDeviceCount());
}

}  // namespace
