// What a volume makes of the system's answers: size, file system, space,
// write protection and failures.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FakeDeviceSystem.h"
#include "testsupport/LogCapture.h"
#include "devices/BlockWriter.h"
#include "devices/LogicalDevice.h"
#include "devices/linux/DeviceManagerImpl.h"

namespace {

namespace L = Devices::Linux;
using DevicesTest::FakeDeviceSystem;

// Tests fill `m_state` and the members below it first, then call refreshWith(), which copies the
// members into the one device record. The fake system keeps a reference to `m_state`, which is
// therefore declared before `m_manager` and destroyed after it.
class LogicalDeviceTest : public ::testing::Test {
protected:
    // One volume "/dev/v" of `sectors` 512-byte units, mounted at /media/v when `mounted`.
    Devices::LogicalDevice* refreshWith(uint64_t sectors, bool mounted = true) {
        L::DeviceInfo info;
        info.InterfaceClass = L::icVolume;
        info.InstanceID = "v";
        info.VolumeDIPaths = {"/dev/v"};
        info.SizeSectors = sectors;
        info.LogicalBlockSize = m_blockSize;
        info.Class = m_class;
        info.ReadOnly = m_readOnly;
        m_state.devices[L::icVolume] = {info};
        // Without `mounted` the table is left as it is, not emptied; a test that needs an
        // unmounted volume must start from a fresh State.
        if (mounted) m_state.mountPoints = {{"/dev/v", "/media/v"}};
        m_manager = std::make_unique<L::DeviceManagerImpl>(std::make_unique<FakeDeviceSystem>(m_state));
        m_manager->refresh();
        // The identifier is "LD:" followed by the record's InstanceID. Tests check the result for
        // null before they rely on it.
        return m_manager->findLogicalDevice("LD:v");
    }

    FakeDeviceSystem::State m_state;
    std::unique_ptr<L::DeviceManagerImpl> m_manager;
    uint32_t m_blockSize = 512;
    std::string m_class = "partition";
    bool m_readOnly = false;
};

TEST_F(LogicalDeviceTest, FileSystemAndSpaceOfAMountedVolume) {
    m_state.fileSystems["/dev/v"] = {true, "vfat", "HOLIDAY", "0a1b-2c3d"};
    // More free space than the volume holds, 100 KiB of it reserved.
    m_state.space["/media/v"] = {1 << 30, 900 * 1024, 800 * 1024};
    // 1024 blocks of 512 bytes are 512 KiB, less than the 900 KiB reported free. Free is 900 *
    // 1024 / 512 = 1800 blocks and reserved is the 100 KiB difference, 200 blocks. Used would be
    // 1024 - 1800, which an unsigned count cannot hold, so 0 is expected.
    const Devices::LogicalDevice* volume = refreshWith(1024);
    ASSERT_NE(nullptr, volume);
    EXPECT_TRUE(volume->isReady());
    EXPECT_TRUE(volume->isFormatted());
    EXPECT_STREQ("HOLIDAY", volume->getVolumeLabel());
    EXPECT_STREQ("0A1B:2C3D", volume->getVolumeSerial());
    EXPECT_EQ(1800u, volume->getFreeBlockCount());
    EXPECT_EQ(200u, volume->getFreeReservedBlockCount());
    EXPECT_EQ(0u, volume->getUsedBlockCount()) << "no wrap-around below zero";
}

TEST_F(LogicalDeviceTest, UsedSpaceOfAnOrdinaryVolume) {
    // 128 KiB free are 256 blocks, which leaves 1024 - 256 = 768 used. Both free figures are
    // equal, so nothing is reserved.
    m_state.space["/media/v"] = {512 * 1024, 128 * 1024, 128 * 1024};
    const Devices::LogicalDevice* volume = refreshWith(1024);
    EXPECT_EQ(256u, volume->getFreeBlockCount());
    EXPECT_EQ(768u, volume->getUsedBlockCount());
    EXPECT_EQ(0u, volume->getFreeReservedBlockCount());
}

// A volume that cannot be used must still be found under its identifier, only not ready. The
// disc's 4 units of 512 bytes make a single block of 2048, which is refused with a warning. Zero
// sectors make the fake answer NotReady, an ordinary empty drive that must not raise a warning.
// For unreadable space no row fills `space`, so the volume stays ready but counts as unformatted.
TEST_F(LogicalDeviceTest, FailuresBecomeStateWithAWarning) {
    struct Case {
        const char* name;
        std::string cls;
        uint32_t blockSize;
        uint64_t sectors;
        bool openFails;
        bool ready;
        const char* warning;  // nullptr: nothing at warning level or above
    } cases[] = {
        {"a disc of one sector", "cdrom", 2048, 4, false, false, "GDGEX /dev/v GD: 2048, 2048"},
        {"no medium", "partition", 512, 0, false, false, nullptr},
        {"no disc", "cdrom", 2048, 0, false, false, nullptr},
        {"space not readable", "partition", 512, 64, false, true, "GDFSE /dev/v: "},
        {"node not there", "partition", 512, 64, true, false, "CreateFile(/dev/v): 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_state = FakeDeviceSystem::State();
        // Every case has a file system to find, so an empty label or an unformatted volume below
        // comes from the failure and not from a missing answer.
        m_state.fileSystems["/dev/v"] = {true, "vfat", "L", "1234-5678"};
        if (c.openFails) m_state.openErrors["/dev/v"] = Platform::Error::FileNotFound;
        m_class = c.cls;
        m_blockSize = c.blockSize;
        // Must exist before refreshWith(), since the warnings are made during the refresh.
        LogCapture log;
        const Devices::LogicalDevice* volume = refreshWith(c.sectors);
        ASSERT_NE(nullptr, volume);
        EXPECT_STREQ("LD:v", volume->getIdentifier());
        EXPECT_EQ(c.ready, volume->isReady());
        if (!c.ready) {
            EXPECT_TRUE(volume->isReadOnly());
            EXPECT_EQ(0u, volume->getBlockCount());
            EXPECT_STREQ("", volume->getVolumeLabel());
            EXPECT_FALSE(volume->isFormatted());
        } else {
            EXPECT_FALSE(volume->isFormatted()) << "space that cannot be read leaves it unformatted";
            EXPECT_EQ(0u, volume->getFreeBlockCount());
        }
        // Only a failed open leaves the path empty; a drive without a medium still has its node.
        EXPECT_STREQ(c.openFails ? "" : "/dev/v", volume->getUniquePath());
        if (c.warning != nullptr)
            EXPECT_TRUE(log.containsAtOrAbove(Log::llWarning, c.warning));
        else
            EXPECT_FALSE(log.containsAtOrAbove(Log::llWarning, ""));
    }
}

// The two refusals come from different places. Write protection is part of the device record and
// already shows after the refresh. A held volume looks writable, and only opening its node for
// writing fails, with the error the fake was given; reading it during the refresh still works.
TEST_F(LogicalDeviceTest, WritersAreRefusedForWriteProtectedAndHeldVolumes) {
    struct Case {
        const char* name;
        bool readOnly;
        bool held;
        ResultCode expected;
    } cases[] = {
        {"write-protected card", true, false, resReadOnly},
        {"mounted elsewhere", false, true, resSharingViolation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_state = FakeDeviceSystem::State();
        if (c.held) m_state.writeErrors["/dev/v"] = Platform::Error::SharingViolation;
        m_readOnly = c.readOnly;
        Devices::LogicalDevice* volume = refreshWith(64, false);
        ASSERT_NE(nullptr, volume);
        EXPECT_EQ(c.readOnly, volume->isReadOnly());
        EXPECT_EQ(!c.readOnly, volume->hasWriteAccess());
        Utils::BlockWriter* writer = nullptr;
        EXPECT_EQ(c.expected, volume->createBlockWriter(writer));
        // A refused request must leave the caller's pointer null.
        EXPECT_EQ(nullptr, writer);
    }
}

}  // namespace
