// A refresh of this machine's own devices. Nothing machine-specific is asserted:
// only that the refresh completes, is repeatable, and that its links hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceManager.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"

namespace {

bool listsIdentifier(const Devices::PhysicalDevice& drive, const std::string& volume) {
    for (uint32_t i = 0; i < drive.getLogicalDeviceCount(); ++i)
        if (volume == drive.getLogicalDeviceIdentifier(i)) return true;
    return false;
}

bool listsIdentifier(const Devices::LogicalDevice& volume, const std::string& drive) {
    for (uint32_t i = 0; i < volume.getPhysicalDeviceCount(); ++i)
        if (drive == volume.getPhysicalDeviceIdentifier(i)) return true;
    return false;
}

// The block devices and partitions the kernel lists now, each with its size.
std::string blockDevicesNow() {
    namespace fs = std::filesystem;
    std::string state;
    std::error_code error;
    for (const auto& device : fs::directory_iterator("/sys/block", error)) {
        for (const auto& part : fs::directory_iterator(device.path(), error)) {
            std::ifstream size(part.path() / "size");
            std::string blocks;
            if (size >> blocks) state += part.path().string() + "=" + blocks + "\n";
        }
        std::ifstream size(device.path() / "size");
        std::string blocks;
        if (size >> blocks) state += device.path().string() + "=" + blocks + "\n";
        // A loop device attached and detached again in between leaves its
        // size as it was, but not its disk sequence number.
        std::ifstream sequence(device.path() / "diskseq");
        std::string number;
        if (sequence >> number) state += device.path().string() + " seq " + number + "\n";
    }
    return state;
}

TEST(RealDeviceSystemTest, RefreshOfThisMachineLinksResolveBothWays) {
    std::unique_ptr<Devices::DeviceManager> manager = Devices::DeviceManager::create();
    ASSERT_EQ(resOK, manager->refresh());

    std::vector<std::string> first;
    for (uint32_t i = 0; i < manager->getPhysicalDeviceCount(); ++i) {
        const Devices::PhysicalDevice* drive = manager->getPhysicalDevice(i);
        SCOPED_TRACE(drive->getIdentifier());
        first.push_back(drive->getIdentifier());
        EXPECT_EQ(0u, first.back().find("PD:/devices/"));
        EXPECT_TRUE(drive->isDevicePresent());
        if (drive->isReady()) {
            EXPECT_GT(drive->getBlockSize(), 0u);
        }
        for (uint32_t v = 0; v < drive->getLogicalDeviceCount(); ++v) {
            const Devices::LogicalDevice* volume = manager->findLogicalDevice(drive->getLogicalDeviceIdentifier(v));
            ASSERT_NE(nullptr, volume) << drive->getLogicalDeviceIdentifier(v);
            EXPECT_TRUE(listsIdentifier(*volume, drive->getIdentifier()));
        }
    }
    for (uint32_t i = 0; i < manager->getLogicalDeviceCount(); ++i) {
        const Devices::LogicalDevice* volume = manager->getLogicalDevice(i);
        SCOPED_TRACE(volume->getIdentifier());
        first.push_back(volume->getIdentifier());
        EXPECT_EQ(0u, first.back().find("LD:/devices/"));
        for (uint32_t d = 0; d < volume->getPhysicalDeviceCount(); ++d) {
            const Devices::PhysicalDevice* drive = manager->findPhysicalDevice(volume->getPhysicalDeviceIdentifier(d));
            ASSERT_NE(nullptr, drive) << volume->getPhysicalDeviceIdentifier(d);
            EXPECT_TRUE(listsIdentifier(*drive, volume->getIdentifier()));
        }
        // A path under any of its mount points lies on it, and on its disks.
        for (uint32_t m = 0; m < volume->getMountCount(); ++m) {
            const std::string path = std::string(volume->getMountPoint(m)) + "/kx-not-there/file.jpg";
            EXPECT_TRUE(volume->containsPath(path.c_str())) << path;
            for (uint32_t d = 0; d < volume->getPhysicalDeviceCount(); ++d) {
                const char* driveId = volume->getPhysicalDeviceIdentifier(d);
                EXPECT_TRUE(manager->findPhysicalDevice(driveId)->containsPath(path.c_str()));
            }
        }
        EXPECT_LE(volume->getUsedBlockCount(), volume->getBlockCount());
    }

    // Two refreshes of an unchanged machine list the same devices in the same
    // order. Loop devices attached or detached meanwhile (by tests beside this
    // one, or by a person) change the machine: then it is looked at again.
    const auto identifiers = [&] {
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < manager->getPhysicalDeviceCount(); ++i)
            listed.push_back(manager->getPhysicalDevice(i)->getIdentifier());
        for (uint32_t i = 0; i < manager->getLogicalDeviceCount(); ++i)
            listed.push_back(manager->getLogicalDevice(i)->getIdentifier());
        return listed;
    };
    bool unchanged = false;
    for (int attempt = 0; attempt < 50 && !unchanged; ++attempt) {
        const std::string before = blockDevicesNow();
        ASSERT_EQ(resOK, manager->refresh());
        first = identifiers();
        ASSERT_EQ(resOK, manager->refresh());
        const std::vector<std::string> second = identifiers();
        unchanged = blockDevicesNow() == before;
        if (unchanged) { EXPECT_EQ(first, second); }
    }
    EXPECT_TRUE(unchanged) << "the machine's block devices never held still for two refreshes";
}

}  // namespace
