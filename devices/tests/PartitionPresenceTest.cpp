// Whether a partition the kernel lists is still in its disk's table, read from
// the disk as it is now: on loop devices with DOS tables written by sfdisk.
// Needs root, losetup, sfdisk and partx.
#include <gtest/gtest.h>

#include <fstream>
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
        if (c.table) {
            ASSERT_TRUE(writeTable(scratch, card.node(), 8 << 20, c.table));
        }
        EXPECT_EQ(Devices::isPartitionInDiskTable(card.partition(1)), c.first);
        EXPECT_EQ(Devices::isPartitionInDiskTable(card.partition(2)), c.second);
    }
}

// The first sectors of disk images made by the system's tools: a table where
// sfdisk wrote one, also over a FAT volume's boot sector (which still reads as
// FAT), and none on a volume without one.
TEST(PartitionPresenceTest, APartitionTableIsToldFromABootSector) {
    if (!ShellCommand::haveTool("sfdisk") || !ShellCommand::haveTool("mkfs.vfat"))
        GTEST_SKIP() << "sfdisk and mkfs.vfat are needed";
    ScratchFolder scratch;
    const std::string sbin = "export PATH=\"$PATH:/usr/sbin:/sbin\"; ";
    struct Case {
        const char* name;
        const char* make;  // run on the image $I
        bool table;
    };
    const Case cases[] = {
        {"zeros", "true", false},
        {"a FAT volume", "mkfs.vfat -F 16 $I", false},
        {"a FAT32 volume", "mkfs.vfat -F 32 $I", false},
        {"a DOS table", "printf 'label: dos\\nstart=2048, type=c\\n' | sfdisk -q $I", true},
        {"a GPT table", "printf 'label: gpt\\nstart=2048\\n' | sfdisk -q $I", true},
        {"a DOS table over a FAT volume", "mkfs.vfat -F 16 $I && printf 'label: dos\\nstart=2048, type=c\\n' | sfdisk -q $I",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string image = scratch / "disk.img";
        ASSERT_EQ(ShellCommand::run(sbin + "I=" + quote(image) + "; rm -f $I && truncate -s 40M $I && " + c.make +
                                    " >/dev/null 2>&1")
                      .exitCode,
                  0);
        std::string bytes(8192, '\0');
        std::ifstream(image, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(Devices::looksLikePartitionTable(data, bytes.size(), (40 << 20) / 512), c.table);
        if (std::string(c.name) == "a DOS table") {
            // An entry that starts past the disk's end, or a boot flag no
            // table has: no table.
            std::string bad = bytes;
            bad[446] = 0x12;
            EXPECT_FALSE(Devices::looksLikePartitionTable(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), 0));
            EXPECT_FALSE(Devices::looksLikePartitionTable(data, bytes.size(), 2048));
        }
    }
}

// A whole-card volume queued without a partition table is another volume once
// the card holds one, whoever wrote it; its file system alone may read as
// before.
TEST(PartitionPresenceTest, AWholeCardVolumeIsAnotherOnceItsCardHoldsATable) {
    Devices::VolumePlace queued;
    queued.fileSystemKnown = true;
    queued.fileSystemType = "vfat";
    queued.fileSystemUuid = "1234-ABCD";
    queued.tableKnown = true;
    Devices::VolumePlace now = queued;
    EXPECT_TRUE(Devices::maybeSameVolume(queued, now, true));
    now.holdsTable = true;
    EXPECT_FALSE(Devices::maybeSameVolume(queued, now, true));
    EXPECT_FALSE(Devices::maybeSameVolume(queued, now, false)) << "the run wrote the table itself";
    now.tableKnown = false;
    EXPECT_TRUE(Devices::maybeSameVolume(queued, now, true)) << "the card could not be read";
    queued.holdsTable = true;
    now = queued;
    EXPECT_TRUE(Devices::maybeSameVolume(queued, now, true)) << "a table both times";
}

}  // namespace
