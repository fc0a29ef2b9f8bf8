// Whether a partition the kernel lists is still in its disk's table, read from
// the disk as it is now: on loop devices with DOS tables written by sfdisk.
// Needs root, losetup, sfdisk and partx.
#include <gtest/gtest.h>

#include <string>

#include "devices/PartitionPresence.h"
#include "testsupport/PartitionedLoopDevice.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using ShellCommand::quote;

// Writes the first MiB of a disk of `bytes` that the sfdisk script `table`
// makes (its table, empty when `table` is) over the first MiB of the disk
// `node`, as a wipe or a restore writes it: the kernel keeps the partitions it
// read before.
bool writeTable(const ScratchFolder& scratch, const std::string& node, size_t bytes, const std::string& table) {
    const std::string image = scratch.write("table.img", std::string(bytes, '\0'));
    if (!table.empty() &&
        ShellCommand::run("printf '%s' " + quote(table) + " | PATH=\"$PATH:/usr/sbin:/sbin\" sfdisk -q " + quote(image) +
                          " >/dev/null 2>&1")
                .exitCode != 0)
        return false;
    return ShellCommand::run("dd if=" + quote(image) + " of=" + quote(node) +
                             " bs=1M count=1 oflag=direct conv=notrunc status=none")
               .exitCode == 0;
}

TEST(PartitionPresenceTest, APartitionIsInItsDisksTableUntilTheTableChanges) {
    if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "needs root, losetup, sfdisk and partx";
    ScratchFolder scratch;
    const std::string image = scratch.write("card.img", std::string(8 << 20, '\0'));
    EXPECT_TRUE(Devices::isPartitionInDiskTable(image)) << "a file is no partition";

    struct Case {
        const char* name;
        const char* table;  // written over the disk's; empty: none
        bool first, second;
    };
    const Case cases[] = {
        {"as made", nullptr, true, true},
        {"another type, same place", "label: dos\nstart=2048, size=4096, type=83\nstart=6144, type=c\n", true, true},
        {"the second gone", "label: dos\nstart=2048, size=4096, type=c\n", true, false},
        {"the first moved", "label: dos\nstart=4096, size=2048, type=c\nstart=6144, type=c\n", false, true},
        {"the first shorter", "label: dos\nstart=2048, size=2048, type=c\nstart=6144, type=c\n", false, true},
        {"a GPT table, the first in place", "label: gpt\nstart=2048, size=4096\nstart=6144, size=8192\n", true, false},
        {"no table", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PartitionedLoopDevice card(image, "label: dos\nstart=2048, size=4096, type=c\nstart=6144, type=c\n", 2);
        ASSERT_TRUE(card.ok());
        EXPECT_TRUE(Devices::isPartitionInDiskTable(card.node())) << "a whole disk is no partition";
        if (c.table) ASSERT_TRUE(writeTable(scratch, card.node(), 8 << 20, c.table));
        EXPECT_EQ(Devices::isPartitionInDiskTable(card.partition(1)), c.first);
        EXPECT_EQ(Devices::isPartitionInDiskTable(card.partition(2)), c.second);
    }
}

}  // namespace
