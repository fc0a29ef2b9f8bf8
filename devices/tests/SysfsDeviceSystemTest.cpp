/*
 * Hands mount table text straight to the static parser, so these checks need neither a device nor
 * a real mount table, and compares the entries that come back in the order of the lines. The last
 * test instead builds the system object with its default paths and checks how its description of
 * the running system begins.
 */
#include "devices/linux/SysfsDeviceSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(SysfsDeviceSystemTest, ParsesMountInfoLines) {
    // Five lines give three entries: the broken line and the line with nothing after its dash are
    // dropped.
    const std::string text =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "40 22 8:17 / /media/my\\040card rw,nosuid - vfat /dev/sdb1 rw,uid=1000\n"
        "41 22 0:5 / /dev rw - devtmpfs udev rw\n"
        "broken line\n"
        "42 22 8:18 / /mnt/x rw master:3 unbindable -\n";
    const std::vector<Devices::Linux::MountEntry> entries = Devices::Linux::SysfsDeviceSystem::parseMountInfo(text);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("/dev/sda2", entries[0].volumeName);
    EXPECT_EQ("/", entries[0].mountPoint);
    EXPECT_EQ("/dev/sdb1", entries[1].volumeName);
    EXPECT_EQ("/media/my card", entries[1].mountPoint);
    EXPECT_EQ("udev", entries[2].volumeName);
    EXPECT_EQ("/", entries[1].root);
    EXPECT_EQ("8:17", entries[1].deviceNumber);
}

TEST(SysfsDeviceSystemTest, KeepsTheFolderMountedAndDecodesEveryEscape) {
    // An escape takes exactly three octal digits, so \0402024 is a blank followed by 2024.
    const std::string text =
        "50 22 8:33 /photos\\0402024 /mnt/a\\011b\\134c rw - ext4 /dev/sdc1 rw\n"
        "51 22 8:33 / /mnt/end\\134040 rw - ext4 /dev/sdc1 rw\n";
    const std::vector<Devices::Linux::MountEntry> entries = Devices::Linux::SysfsDeviceSystem::parseMountInfo(text);
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("/photos 2024", entries[0].root);
    EXPECT_EQ("/mnt/a\tb\\c", entries[0].mountPoint);
    EXPECT_EQ("/mnt/end\\040", entries[1].mountPoint) << "a decoded backslash starts no other escape";
}

TEST(SysfsDeviceSystemTest, DescribesTheRunningSystem) {
    Devices::Linux::SysfsDeviceSystem system;
    EXPECT_EQ(0u, system.describeSystem().find("Linux "));
}

}  // namespace
