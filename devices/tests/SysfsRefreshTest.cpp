// A refresh of the real device system over a machine built in a temporary tree:
// an MBR disk with an extended partition, a card reader with a card formatted
// without partition table, an empty card reader, a mapped volume spanning two
// disks, an optical drive with a disc, and devices that must not be listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FakeSysTree.h"
#include "testsupport/LogCapture.h"
#include "TempDir.h"
#include "devices/BlockReader.h"
#include "devices/BlockWriter.h"
#include "devices/LogicalDevice.h"
#include "devices/PhysicalDevice.h"
#include "devices/linux/DeviceManagerImpl.h"
#include "devices/linux/NaturalOrder.h"
#include "devices/linux/SysfsDeviceSystem.h"
#include "devop/DeviceOperationManager.h"

namespace {

using Devices::Linux::DeviceManagerImpl;
using Devices::Linux::SysfsDeviceSystem;
using DevicesTest::FakeSysTree;
using DevicesTest::patternBytes;

// Paths below the sys folder, one for the hardware behind each disk. The bus a test expects
// follows from them: an ata part goes with btATAPI, a usb part with btUSB, a plain PCI host with
// btSCSI and the mmc slot with btOther. Changing a path can therefore change the expected bus or
// port number.
const char* const kAtaDisk = "devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0";
const char* const kUsbCard = "devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
const char* const kUsbEmpty = "devices/pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0";
const char* const kScsiD = "devices/pci0000:00/0000:00:10.0/host2/target2:0:0/2:0:0:0";
const char* const kScsiE = "devices/pci0000:00/0000:00:10.0/host2/target2:0:1/2:0:1:0";
const char* const kScsiF = "devices/pci0000:00/0000:00:10.0/host2/target2:0:2/2:0:2:0";
const char* const kOptical = "devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0";
const char* const kOpticalEmpty = "devices/pci0000:00/0000:00:1f.2/ata3/host4/target4:0:0/4:0:0:0";
const char* const kSdSlot = "devices/platform/soc/mmc_host/mmc0/mmc0:aaaa";

// A 1 MiB FAT image with a known serial and label, or an empty vector when the
// formatter is not installed.
std::vector<uint8_t> makeFatImage(const std::string& path) {
    // The bare name is tried first, then the two sbin folders, because a user's search path often
    // leaves them out.
    for (const char* tool : {"mkfs.vfat", "/usr/sbin/mkfs.vfat", "/sbin/mkfs.vfat"}) {
        // The size 1024 counts blocks of 1 KiB, so the image has 1024 * 1024 bytes, which are the
        // 2048 sectors of 512 bytes that the constructor gives to sdb. The path stands in single
        // quotes so that blanks in it do not split the command.
        const std::string command =
            std::string(tool) + " -C -i 1234ABCD -n KXCARD '" + path + "' 1024 >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            std::ifstream in(path, std::ios::binary);
            return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
    }
    // An empty result is no failure: the constructor then fills the card with pattern bytes, and
    // the test of label and serial is skipped.
    return {};
}

// Builds the whole machine anew for each test, then a manager that looks only at this tree. The
// tests call refresh themselves, which leaves them room to change attributes, udev records or the
// mount table first.
class SysfsRefreshTest : public ::testing::Test {
protected:
    SysfsRefreshTest() {
        // Sizes and partition starts count sectors of 512 bytes. On sda the partitions lie at 2 to
        // 41, 52 to 81 and 90 to 139, with the container stub at 50 and 51. The gaps matter: a
        // read with a wrong start or length does not land by chance at the start of a neighbour.
        FakeSysTree::Disk sda{"sda", kAtaDisk, "8:0", 200};
        sda.identity = {{"vendor", "ATA     "}, {"model", "Fixed Disk 1    "}, {"rev", "1.0 "}};
        m_tree.addDisk(sda, patternBytes(200 * 512, 1));
        m_tree.addPartition("sda", "sda1", "8:1", 1, 2, 40);
        m_tree.addPartition("sda", "sda2", "8:2", 2, 50, 2);  // extended container stub
        m_tree.addPartition("sda", "sda5", "8:5", 5, 52, 30);
        m_tree.addPartition("sda", "sda6", "8:6", 6, 90, 50);

        // The image has to exist before sdb is added, because its bytes become the content of that
        // disk.
        m_fat = makeFatImage(m_tree.root() + "/fat.img");
        FakeSysTree::Disk sdb{"sdb", kUsbCard, "8:16", 2048};
        sdb.removable = true;
        sdb.identity = {{"vendor", "Generic "}, {"model", "SD Reader       "}, {"rev", "0100"}};
        // Both choices are 2048 * 512 bytes long, so the expected block count of the card does not
        // depend on mkfs.vfat being installed.
        m_tree.addDisk(sdb, m_fat.empty() ? patternBytes(2048 * 512, 2) : m_fat);

        // A reader without a card is a removable disk of size 0. It is expected among the drives,
        // but not ready and without a volume.
        FakeSysTree::Disk sdc{"sdc", kUsbEmpty, "8:32", 0};
        sdc.removable = true;
        m_tree.addDisk(sdc, {});

        m_tree.addDisk({"sdd", kScsiD, "8:48", 100}, patternBytes(100 * 512, 3));
        m_tree.addPartition("sdd", "sdd1", "8:49", 1, 2, 60);
        m_tree.addDisk({"sde", kScsiE, "8:64", 100}, patternBytes(100 * 512, 4));
        m_tree.addPartition("sde", "sde1", "8:65", 1, 4, 40);
        // The mapped volume joins 60 sectors of sdd1 and 40 of sde1, in this order, to 100 blocks.
        // Its block 59 is the last one on sdd and block 60 the first one on sde; the seam test
        // relies on that.
        m_tree.addMapped("dm-0", "253:0", {"sdd1", "sde1"});
        // The mount table names this volume by its mapper link and not as dm-0, so the mount is
        // found only if the link or the device number is followed.
        FakeSysTree::link("../dm-0", m_tree.dev() + "/mapper/vg-data");
        // A RAID device with a partition table of its own.
        m_tree.addDisk({"sdf", kScsiF, "8:80", 64}, patternBytes(64 * 512, 7));
        m_tree.addPartition("sdf", "sdf1", "8:81", 1, 2, 60);
        // This makes a chain of four levels: md0p1 lies on md0, md0 on sdf1 and sdf1 on the disk
        // sdf. The tests expect sdf to be found as the drive at each of the upper levels.
        m_tree.addMapped("md0", "9:0", {"sdf1"});
        m_tree.addPartition("md0", "md0p1", "259:0", 1, 8, 20);

        FakeSysTree::Disk sr0{"sr0", kOptical, "11:0", 1000};
        // The size of a disk stays in 512-byte sectors whatever its block size: 1000 * 512 / 2048
        // gives the 250 blocks that the tests expect for the disc.
        sr0.logicalBlockSize = 2048;
        sr0.removable = true;
        m_tree.addDisk(sr0, patternBytes(1000 * 512, 5));

        // Without a disc the size is 0, and the tests then expect a block size of 0 too, although
        // 2048 is set here. Unlike the empty card reader, this drive does get a volume.
        FakeSysTree::Disk sr1{"sr1", kOpticalEmpty, "11:1", 0};
        sr1.logicalBlockSize = 2048;
        sr1.removable = true;
        m_tree.addDisk(sr1, {});

        // An SD card in a built-in slot: sysfs calls it fixed, the card type says otherwise.
        FakeSysTree::Disk sd{"mmcblk0", kSdSlot, "179:0", 64};
        sd.subsystem = "mmc";
        sd.identity = {{"name", "SD32G"}, {"serial", "0x1234abcd"}, {"type", "SD"}, {"fwrev", "0x2"}};
        m_tree.addDisk(sd, patternBytes(64 * 512, 6));
        m_tree.addPartition("mmcblk0", "mmcblk0p1", "179:1", 1, 8, 56);
        // The boot area sits at the same hardware path as the card but has no subsystem. It must
        // not turn up as a second drive.
        FakeSysTree::Disk boot{"mmcblk0boot0", kSdSlot, "179:8", 32};
        boot.subsystem = "";
        m_tree.addDisk(boot, {});

        // Of these four only loop1, with its 16 sectors, is expected among the drives. It gets no
        // volume as long as nothing is mounted from it.
        m_tree.addVirtualBlock("ram0", "1:0", 64);
        m_tree.addVirtualBlock("zram0", "252:0", 64);
        m_tree.addVirtualBlock("loop0", "7:0", 0);
        m_tree.addVirtualBlock("loop1", "7:1", 16, true);

        m_system = m_tree.mountFolder("mnt/system");
        m_alt = m_tree.mountFolder("mnt/alt");
        m_card = m_tree.mountFolder("mnt/my card");
        m_data = m_tree.mountFolder("mnt/data");
        m_bind = m_tree.mountFolder("mnt/bind");
        m_cdrom = m_tree.mountFolder("mnt/cdrom");
        m_sd = m_tree.mountFolder("mnt/sd");
        m_hidden = m_tree.mountFolder("mnt/over/inner");
        // The call above serves to make both folders, the outer and the inner one. The member then
        // keeps the outer path, and the mount table and the tests append /inner themselves.
        m_hidden = m_tree.root() + "/mnt/over";
        m_upper = m_tree.mountFolder("mnt/upper");
        m_overlay = m_tree.mountFolder("mnt/overlay");
        m_raid = m_tree.mountFolder("mnt/raid");
        // The table must name the temporary tree, not the real folders, so that its sources and
        // mount points match the nodes and folders made above.
        const std::string d = m_tree.dev();
        const std::string r = m_tree.root();
        // The root comes last, as some systems list it: the table's order does
        // not tell which mount hides which, the parent ids do.
        m_tree.setMountInfo("30 1 8:1 / " + m_system + " rw - ext4 " + d + "/sda1 rw\n"
                            "31 1 8:16 / " + r + "/mnt/my\\040card rw - vfat " + d + "/sdb rw\n"
                            "32 1 253:0 / " + m_data + " rw - ext4 " + d + "/mapper/vg-data rw\n"
                            "33 1 8:5 /photos " + m_bind + " rw - ext4 " + d + "/sda5 rw\n"
                            "34 1 11:0 / " + m_cdrom + " ro - iso9660 " + d + "/sr0 ro\n"
                            "35 1 8:1 / " + m_alt + " rw - ext4 " + d + "/sda1 rw\n"
                            // A source that names no node: the device number tells.
                            "36 1 179:1 / " + m_sd + " rw - vfat /dev/root rw\n"
                            // sdd1 over a folder above sde1, both on the root: sde1 is out of reach.
                            "38 1 8:49 / " + m_hidden + " rw - ext4 " + d + "/sdd1 rw\n"
                            "37 1 8:65 / " + m_hidden + "/inner rw - ext4 " + d + "/sde1 rw\n"
                            // A partition of the RAID device.
                            "41 1 259:0 / " + m_raid + " rw - ext4 " + d + "/md0p1 rw\n"
                            // An overlay whose written files land on sda6.
                            "39 1 8:6 / " + m_upper + " rw - ext4 " + d + "/sda6 rw\n"
                            "40 1 0:77 / " + m_overlay + " rw - overlay overlay rw,lowerdir=/usr,upperdir=" +
                            m_upper + "/up,workdir=" + m_upper + "/work\n"
                            "1 0 254:0 / / rw - ext4 /dev/notlisted rw\n");
        // The manager takes ownership of the system object. All four paths lead into the tree, so
        // the disks, mounts and udev records of the machine running the test do not get into the
        // lists.
        m_manager = std::make_unique<DeviceManagerImpl>(
            std::make_unique<SysfsDeviceSystem>(m_tree.sys(), m_tree.dev(), m_tree.mountInfo(), m_tree.udev()));
    }

    // Device identifiers are a prefix and the instance text of the tree. A disk without partition
    // table, such as sdb, has the same instance as drive and as volume, and only the prefix tells
    // the two apart.
    std::string pd(const std::string& name) const { return "PD:" + m_tree.instance(name); }
    std::string ld(const std::string& name) const { return "LD:" + m_tree.instance(name); }

    // Drives come first, then volumes, both in the manager's own order, so comparing two results
    // also notices a changed order.
    std::vector<std::string> identifiers() const {
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < m_manager->getPhysicalDeviceCount(); ++i)
            ids.push_back(m_manager->getPhysicalDevice(i)->getIdentifier());
        for (uint32_t i = 0; i < m_manager->getLogicalDeviceCount(); ++i)
            ids.push_back(m_manager->getLogicalDevice(i)->getIdentifier());
        return ids;
    }

    // The links are returned in the order the drive reports them and are not sorted, so the tables
    // in the tests must list them in that order: for sdd, its own partition comes before dm-0.
    static std::vector<std::string> linkedVolumes(const Devices::PhysicalDevice& drive) {
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < drive.getLogicalDeviceCount(); ++i) ids.push_back(drive.getLogicalDeviceIdentifier(i));
        return ids;
    }
    static std::vector<std::string> linkedDrives(const Devices::LogicalDevice& volume) {
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < volume.getPhysicalDeviceCount(); ++i)
            ids.push_back(volume.getPhysicalDeviceIdentifier(i));
        return ids;
    }
    // The order is kept here as well. For sda1 the tests expect the mount point mnt/alt before
    // mnt/system, although the mount table lists them the other way round.
    static std::vector<std::string> mountPoints(const Devices::LogicalDevice& volume) {
        std::vector<std::string> points;
        for (uint32_t i = 0; i < volume.getMountCount(); ++i) points.push_back(volume.getMountPoint(i));
        return points;
    }

    // Reads `count` blocks from `first` through a new reader of the device.
    static std::vector<uint8_t> readBlocks(Devices::Device& device, uint64_t first, uint32_t count) {
        // The reader starts as null so that a failed creation can be recognised. The expectation
        // alone would not stop this function, so the null check below returns an empty result,
        // which then fails the caller's comparison too.
        Utils::BlockReader* reader = nullptr;
        EXPECT_EQ(resOK, device.createBlockReader(reader));
        if (reader == nullptr) return {};
        // The caller owns the reader it was given; the unique_ptr releases it on return.
        std::unique_ptr<Utils::BlockReader> owned(reader);
        // The count is in blocks of the device, so one block of sr0 gives 2048 bytes and one of
        // sda 512. The cast comes before the multiplication, which is then done in size_t.
        std::vector<uint8_t> bytes(size_t(count) * device.getBlockSize());
        EXPECT_EQ(resOK, reader->read(first, count, bytes.data()));
        return bytes;
    }
    // Takes the expected bytes from the image of a whole disk. Offset and length are in bytes, not
    // blocks: the start of sda5 is 52 * 512 = 26624. There is no range check, so offset plus
    // length must not exceed the size of the image.
    std::vector<uint8_t> imageSlice(const std::string& name, uint64_t offset, size_t length) const {
        const std::vector<uint8_t>& image = m_tree.image(name);
        return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                    image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }

    // Members are destroyed in reverse order, so the manager goes before the tree whose files it
    // uses. Keep the tree declared ahead of it.
    FakeSysTree m_tree;
    std::vector<uint8_t> m_fat;
    std::string m_system, m_alt, m_card, m_data, m_bind, m_cdrom, m_sd, m_hidden, m_upper, m_overlay, m_raid;
    std::unique_ptr<DeviceManagerImpl> m_manager;
};

TEST_F(SysfsRefreshTest, ListsTheDrivesWithTheirKindsBusesSizesAndVolumes) {
    m_manager->refresh();
    // For a device that is not ready, both sizes are expected as 0. The block count is in blocks
    // of the given size, which is why the disc shows 250 and not 1000.
    struct DriveCase {
        const char* name;
        Devices::EPhysicalDeviceType type;
        Devices::EBusType bus;
        bool ready;
        uint32_t blockSize;
        uint64_t blockCount;
        std::vector<std::string> volumes;
    } cases[] = {
        {"sda", Devices::pdtFixedDisk, Devices::btATAPI, true, 512, 200, {ld("sda1"), ld("sda5"), ld("sda6")}},
        {"sdb", Devices::pdtRemovableDisk, Devices::btUSB, true, 512, 2048, {ld("sdb")}},
        {"sdc", Devices::pdtRemovableDisk, Devices::btUSB, false, 0, 0, {}},
        {"sdd", Devices::pdtFixedDisk, Devices::btSCSI, true, 512, 100, {ld("sdd1"), ld("dm-0")}},
        {"sde", Devices::pdtFixedDisk, Devices::btSCSI, true, 512, 100, {ld("sde1"), ld("dm-0")}},
        {"sdf", Devices::pdtFixedDisk, Devices::btSCSI, true, 512, 64, {ld("sdf1"), ld("md0"), ld("md0p1")}},
        {"sr0", Devices::pdtCDDVD, Devices::btATAPI, true, 2048, 250, {ld("sr0")}},
        {"sr1", Devices::pdtCDDVD, Devices::btATAPI, false, 0, 0, {ld("sr1")}},
        {"mmcblk0", Devices::pdtRemovableDisk, Devices::btOther, true, 512, 64, {ld("mmcblk0p1")}},
        {"loop1", Devices::pdtFixedDisk, Devices::btOther, true, 512, 16, {}},
    };
    ASSERT_EQ(std::size(cases), m_manager->getPhysicalDeviceCount())
        << "ram, zram, unused loops and eMMC boot areas are left out";
    // The drives are looked up by identifier, so the order of the table is free. Together with the
    // equal count above, finding each of them also proves that no other drive is listed.
    for (const DriveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Devices::PhysicalDevice* drive = m_manager->findPhysicalDevice(pd(c.name).c_str());
        ASSERT_NE(nullptr, drive);
        EXPECT_STREQ(m_tree.node(c.name).c_str(), drive->getUniquePath());
        EXPECT_EQ(c.type, drive->getDeviceType());
        EXPECT_EQ(c.bus, drive->getBusType());
        EXPECT_TRUE(drive->isDevicePresent());
        EXPECT_EQ(c.ready, drive->isReady());
        EXPECT_EQ(c.ready, drive->isMediaPresent());
        EXPECT_EQ(c.blockSize, drive->getBlockSize());
        EXPECT_EQ(c.blockCount, drive->getBlockCount());
        EXPECT_EQ(c.volumes, linkedVolumes(*drive));
        // The index one past the last link must give null, which for a drive without volumes is
        // index 0.
        EXPECT_EQ(nullptr, drive->getLogicalDeviceIdentifier(drive->getLogicalDeviceCount()));
        // A drive that is not ready counts as read-only, whatever its kind: sdc and sr1 for want
        // of a medium, sr0 because it is optical.
        EXPECT_EQ(!c.ready || c.type == Devices::pdtCDDVD, drive->isReadOnly());
    }
    // Listed in ascending identifier order, numbers by value.
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < m_manager->getPhysicalDeviceCount(); ++i)
        ids.push_back(m_manager->getPhysicalDevice(i)->getIdentifier());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), Devices::Linux::NaturalOrder()));

    // The loop has already ended the test if one of its drives was not found, so this pointer and
    // the one for the SD card are not null.
    const Devices::PhysicalDevice* card = m_manager->findPhysicalDevice(pd("sdb").c_str());
    EXPECT_STREQ("Generic ", card->getHardwareVendor()) << "identity texts keep their blanks";
    EXPECT_STREQ("SD Reader       ", card->getHardwareModel());
    EXPECT_STREQ("0100", card->getHardwareRevision());
    // The port is the host number in the hardware path, here the 6 of host6.
    EXPECT_EQ(6u, card->getPortNumber());
    const Devices::PhysicalDevice* sd = m_manager->findPhysicalDevice(pd("mmcblk0").c_str());
    EXPECT_STREQ("SD32G", sd->getHardwareModel());
    EXPECT_STREQ("0x1234abcd", sd->getHardwareSerial());
    // The mmc identity has no vendor attribute, and a missing one is reported as empty text, not
    // as null.
    EXPECT_STREQ("", sd->getHardwareVendor());
}

TEST_F(SysfsRefreshTest, ListsTheVolumesWithTheirDisksAndMountPoints) {
    m_manager->refresh();
    // A volume on several disks names all of them, so dm-0 has two drives. The RAID volumes name
    // the disk sdf and not the partition or array they lie on directly.
    struct VolumeCase {
        const char* name;
        bool ready;
        Devices::ELogicalDeviceType type;
        uint32_t blockSize;
        uint64_t blockCount;
        std::vector<std::string> drives;
        std::vector<std::string> mounts;
    } cases[] = {
        {"sda1", true, Devices::ldtFixedDisk, 512, 40, {pd("sda")}, {m_alt, m_system}},
        {"sda5", true, Devices::ldtFixedDisk, 512, 30, {pd("sda")}, {m_bind}},  // only a folder of it (bind)
        {"sda6", true, Devices::ldtFixedDisk, 512, 50, {pd("sda")}, {m_upper}},
        {"sdb", true, Devices::ldtRemovableDisk, 512, 2048, {pd("sdb")}, {m_card}},
        {"sdd1", true, Devices::ldtFixedDisk, 512, 60, {pd("sdd")}, {m_hidden}},
        {"sde1", true, Devices::ldtFixedDisk, 512, 40, {pd("sde")}, {}},  // hidden under sdd1
        {"dm-0", true, Devices::ldtFixedDisk, 512, 100, {pd("sdd"), pd("sde")}, {m_data}},
        {"sdf1", true, Devices::ldtFixedDisk, 512, 60, {pd("sdf")}, {}},
        {"md0", true, Devices::ldtFixedDisk, 512, 60, {pd("sdf")}, {}},
        {"md0p1", true, Devices::ldtFixedDisk, 512, 20, {pd("sdf")}, {m_raid}},
        {"sr0", true, Devices::ldtCDDVD, 2048, 250, {pd("sr0")}, {m_cdrom}},
        {"sr1", false, Devices::ldtCDDVD, 0, 0, {pd("sr1")}, {}},  // no disc: quietly not ready
        {"mmcblk0p1", true, Devices::ldtRemovableDisk, 512, 56, {pd("mmcblk0")}, {m_sd}},  // as /dev/root
    };
    ASSERT_EQ(std::size(cases), m_manager->getLogicalDeviceCount())
        << "no volume for the container stub, the empty reader or the unformatted loop";
    // A volume that could not be read would still have to appear here: sr1 is looked up like the
    // others and differs only in its values.
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Devices::LogicalDevice* volume = m_manager->findLogicalDevice(ld(c.name).c_str());
        ASSERT_NE(nullptr, volume);
        EXPECT_STREQ(m_tree.node(c.name).c_str(), volume->getUniquePath());
        EXPECT_EQ(c.type, volume->getDeviceType());
        EXPECT_EQ(c.ready, volume->isReady());
        // Only a volume that is not ready is both read-only and without blocks. sr0 is read-only
        // too, but has 250 blocks, so the right side is false for it, as it should be for a ready
        // volume.
        EXPECT_EQ(!c.ready, volume->isReadOnly() && volume->getBlockCount() == 0);
        EXPECT_TRUE(volume->hasReadAccess());
        EXPECT_EQ(c.blockSize, volume->getBlockSize());
        EXPECT_EQ(c.blockCount, volume->getBlockCount());
        EXPECT_EQ(c.drives, linkedDrives(*volume));
        EXPECT_EQ(c.mounts, mountPoints(*volume));
        // The node path serves as the only device name of a volume, so index 1 is already past the
        // end.
        ASSERT_EQ(1u, volume->getDosDeviceNameCount());
        EXPECT_STREQ(m_tree.node(c.name).c_str(), volume->getDosDeviceName(0));
        EXPECT_EQ(nullptr, volume->getDosDeviceName(1));
        EXPECT_EQ(nullptr, volume->getMountPoint(volume->getMountCount()));
        EXPECT_EQ(nullptr, volume->getPhysicalDeviceIdentifier(volume->getPhysicalDeviceCount()));
        // A mounted file system reporting more free space than the volume holds
        // (the test's folders live on a bigger disk) never gives a wrapped count.
        EXPECT_LE(volume->getUsedBlockCount(), volume->getBlockCount());
    }
    // The check in the loop cannot tell a read-only disc from a writable one, since it passes in
    // both cases as long as there are blocks.
    EXPECT_TRUE(m_manager->findLogicalDevice(ld("sr0").c_str())->isReadOnly());
    // Mounted only through a folder, the volume still shows the space of its file system.
    EXPECT_GT(m_manager->findLogicalDevice(ld("sda5").c_str())->getFreeBlockCount(), 0u);
}

// Type, label and UUID that udev recorded (its database, its by-label and by-uuid
// links) count before the node is read: the nodes here hold no file system, as a
// node the user may not read shows none. A mounted volume is formatted anyway.
TEST_F(SysfsRefreshTest, FileSystemFactsComeFromUdevWithoutReadingTheNode) {
    // The file name is b for block device and the device number, so 8:1 is sda1. The two label
    // entries differ on purpose: the plain one has an underscore where the encoded one has \x20,
    // and the expected label "my system" comes only from decoding the second.
    FakeSysTree::write(m_tree.udev() + "/b8:1", "S:disk/by-uuid/0a1b2c3d-1111-2222-3333-444455556666\n"
                                                "E:ID_FS_TYPE=ext4\nE:ID_FS_USAGE=filesystem\n"
                                                "E:ID_FS_UUID=0a1b2c3d-1111-2222-3333-444455556666\n"
                                                "E:ID_FS_LABEL=my_system\nE:ID_FS_LABEL_ENC=my\\x20system\n");
    // A slash cannot be part of a file name, so the link writes it as \x2f. It has to be decoded
    // to give SPARE/OLD.
    FakeSysTree::link("../../sde1", m_tree.dev() + "/disk/by-label/SPARE\\x2fOLD");
    FakeSysTree::link("../../sde1", m_tree.dev() + "/disk/by-uuid/5678-9ABC");
    // An unpartitioned fixed disk, not mounted: a volume only because udev knows
    // its file system.
    m_tree.addDisk({"sdg", "devices/pci0000:00/0000:00:11.0/host3/target3:0:0/3:0:0:0", "8:96", 64},
                   patternBytes(64 * 512, 8));
    FakeSysTree::write(m_tree.udev() + "/b8:96", "E:ID_FS_TYPE=vfat\nE:ID_FS_USAGE=filesystem\n"
                                                 "E:ID_FS_UUID=ABCD-0123\nE:ID_FS_LABEL_ENC=WHOLE\n");
    // The udev files, the links and the added disk must be in place before this call, as the facts
    // are collected during the refresh.
    m_manager->refresh();
    // A short identifier of two groups changes its dash to a colon, so 5678-9ABC becomes
    // 5678:9ABC. The long one of sda1 is passed on unchanged. Unknown labels and serials are empty
    // texts.
    struct Case {
        const char* name;
        bool formatted;
        const char* label;
        const char* serial;
    } cases[] = {
        {"sda1", true, "my system", "0a1b2c3d-1111-2222-3333-444455556666"},
        {"sde1", false, "SPARE/OLD", "5678:9ABC"},  // links only: no type, not mounted
        {"sdg", true, "WHOLE", "ABCD:0123"},
        {"sda6", true, "", ""},    // mounted: formatted, though nothing is known
        {"sdf1", false, "", ""},   // neither known nor mounted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Devices::LogicalDevice* volume = m_manager->findLogicalDevice(ld(c.name).c_str());
        ASSERT_NE(nullptr, volume);
        EXPECT_EQ(c.formatted, volume->isFormatted());
        EXPECT_STREQ(c.label, volume->getVolumeLabel());
        EXPECT_STREQ(c.serial, volume->getVolumeSerial());
    }
}

// Drive commands go to drives only: a used loop device is listed but never asked.
TEST_F(SysfsRefreshTest, VirtualBlockDevicesGetNoDriveCommands) {
    // Notes the node of each request and then lets the base class answer it, so the refresh runs
    // as it would without the recording.
    class RecordingSystem : public SysfsDeviceSystem {
    public:
        using SysfsDeviceSystem::SysfsDeviceSystem;
        std::unique_ptr<DevOp::DeviceOperationManager> openCommandChannel(const std::string& node) override {
            asked.push_back(node);
            return SysfsDeviceSystem::openCommandChannel(node);
        }
        std::vector<std::string> asked;
    };
    // The fixture's manager has a plain system, so this test builds its own over the same tree.
    auto owned = std::make_unique<RecordingSystem>(m_tree.sys(), m_tree.dev(), m_tree.mountInfo(), m_tree.udev());
    // The reference is taken before ownership moves to the manager. It stays valid because the
    // manager keeps the object alive until the end of the test.
    RecordingSystem& system = *owned;
    DeviceManagerImpl manager(std::move(owned));
    manager.refresh();
    // Without this check the count of 0 below would also hold if the loop device were missing from
    // the list altogether.
    ASSERT_NE(nullptr, manager.findPhysicalDevice(pd("loop1").c_str()));
    EXPECT_EQ(0, std::count(system.asked.begin(), system.asked.end(), m_tree.node("loop1")));
    // The count is for one refresh: asking a disk twice would fail here as well.
    EXPECT_EQ(1, std::count(system.asked.begin(), system.asked.end(), m_tree.node("sda"))) << "real disks are asked";
}

TEST_F(SysfsRefreshTest, TwoRefreshesGiveTheSameIdentifiers) {
    m_manager->refresh();
    // Identifiers are copied as strings, so the second refresh cannot change the first result.
    const std::vector<std::string> first = identifiers();
    m_manager->refresh();
    EXPECT_EQ(first, identifiers());
    // 10 drives and 13 volumes. A device added to the constructor changes this number as well as
    // the two tables above.
    EXPECT_EQ(23u, first.size());
}

TEST_F(SysfsRefreshTest, LogsTheDeviceMaps) {
    // The capture has to start before the refresh, since the maps are logged while it runs.
    LogCapture log;
    m_manager->refresh();
    const std::vector<std::string> lines = log.texts();
    // Finds the expected lines only as an unbroken run, so an additional line between two of them,
    // such as a mount point too many, makes the check fail.
    const auto sequence = [&](const std::vector<std::string>& expected) {
        return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
    };
    EXPECT_TRUE(sequence({"==END PHYSICAL DEVICE MAP==", "==BEGIN LOGICAL DEVICE MAP=="}));
    // The indentation shows the level: two blanks for the drive, four for its volumes, six for
    // their mount points. The run ends at sda6, whose own mount point is not checked here.
    EXPECT_TRUE(sequence({"  " + pd("sda"), "    " + ld("sda1"), "      " + m_alt, "      " + m_system,
                          "    " + ld("sda5"), "      " + m_bind, "    " + ld("sda6")}));
    // In the map of the volumes, mount points and drives share the indentation of four blanks,
    // mount points first.
    EXPECT_TRUE(sequence({"  " + ld("dm-0"), "    " + m_data, "    " + pd("sdd"), "    " + pd("sde")}));
    EXPECT_EQ("==END LOGICAL DEVICE MAP==", lines.back());
    // The empty reader and the drive without a disc are quietly not ready.
    EXPECT_FALSE(log.containsAtOrAbove(Log::llWarning, m_tree.node("sdc")));
    EXPECT_FALSE(log.containsAtOrAbove(Log::llWarning, m_tree.node("sr1")));
}

TEST_F(SysfsRefreshTest, UnreadableMountTableLeavesEveryVolumeWithoutMountPoints) {
    // Same tree, but the path of the mount table leads to a file that does not exist.
    DeviceManagerImpl manager(
        std::make_unique<SysfsDeviceSystem>(m_tree.sys(), m_tree.dev(), m_tree.root() + "/no-mountinfo",
                                            m_tree.udev()));
    LogCapture log;
    // A missing mount table is logged as an error but does not make the refresh fail, so the
    // devices themselves remain usable.
    EXPECT_EQ(resOK, manager.refresh());
    EXPECT_TRUE(log.contains(Log::llError, "GetLogicalDriveStrings: 2"));
    // The fixture's manager, which has the mount table, supplies the number of volumes to compare
    // with.
    m_manager->refresh();
    ASSERT_EQ(m_manager->getLogicalDeviceCount(), manager.getLogicalDeviceCount())
        << "the same volumes, the card without partition table included";
    // Equal counts alone would not show that the mounts are gone, so each volume is asked.
    for (uint32_t i = 0; i < manager.getLogicalDeviceCount(); ++i) {
        SCOPED_TRACE(manager.getLogicalDevice(i)->getIdentifier());
        EXPECT_EQ(0u, manager.getLogicalDevice(i)->getMountCount());
    }
}

// An attribute that opens but fails to read (as a removed device's does, with
// ENODEV; here a folder, with EISDIR) costs only its own value.
TEST_F(SysfsRefreshTest, AnAttributeThatFailsToReadCostsOnlyItsValue) {
    // One attribute belongs to the identity of the card reader, the other to the block device of a
    // disk, so both places where attributes are read get a failure.
    for (const std::string& attribute : {m_tree.sys() + "/" + kUsbCard + "/vendor",
                                         m_tree.sys() + "/" + kScsiD + "/block/sdd/uevent"}) {
        // The file has to go first, because a folder cannot be made under a name that is taken.
        std::filesystem::remove(attribute);
        std::filesystem::create_directory(attribute);
    }
    ASSERT_EQ(resOK, m_manager->refresh());
    const Devices::PhysicalDevice* card = m_manager->findPhysicalDevice(pd("sdb").c_str());
    ASSERT_NE(nullptr, card);
    EXPECT_STREQ("", card->getHardwareVendor());
    // The model lies beside the vendor and must survive its loss.
    EXPECT_STREQ("SD Reader       ", card->getHardwareModel());
    EXPECT_EQ(2048u, card->getBlockCount());
    // Finding the drive under its usual identifier shows that the broken uevent attribute does not
    // cost the disk its place in the list.
    const Devices::PhysicalDevice* disk = m_manager->findPhysicalDevice(pd("sdd").c_str());
    ASSERT_NE(nullptr, disk);
    EXPECT_EQ(100u, disk->getBlockCount());
}

TEST_F(SysfsRefreshTest, ReadersReadTheRightBytesAtTheRightOffsets) {
    m_manager->refresh();
    Devices::LogicalDevice* sda5 = m_manager->findLogicalDevice(ld("sda5").c_str());
    Devices::PhysicalDevice* sda = m_manager->findPhysicalDevice(pd("sda").c_str());
    Devices::LogicalDevice* mapped = m_manager->findLogicalDevice(ld("dm-0").c_str());
    Devices::LogicalDevice* disc = m_manager->findLogicalDevice(ld("sr0").c_str());
    // All four are checked at once, because readBlocks takes references and the pointers are
    // dereferenced below.
    ASSERT_TRUE(sda5 && sda && mapped && disc);

    // Block 0 of sda5 is block 52 of sda, so the volume and the drive must deliver the same 1024
    // bytes.
    EXPECT_EQ(imageSlice("sda", 52 * 512, 2 * 512), readBlocks(*sda5, 0, 2));
    EXPECT_EQ(imageSlice("sda", 52 * 512, 2 * 512), readBlocks(*sda, 52, 2));
    // Across the seam of the two disks of the mapped volume.
    std::vector<uint8_t> seam = imageSlice("sdd", (2 + 59) * 512, 512);
    // Block 59 of the mapped volume is sector 2 + 59 = 61 of sdd. The next two blocks are the
    // start of sde1, sectors 4 and 5 of sde.
    const std::vector<uint8_t> second = imageSlice("sde", 4 * 512, 2 * 512);
    seam.insert(seam.end(), second.begin(), second.end());
    // One request for three blocks has to be split: one block from the first disk, two from the
    // second.
    EXPECT_EQ(seam, readBlocks(*mapped, 59, 3));
    // Here a block has 2048 bytes, so block 1 starts at byte 2048. With a block of 512 bytes the
    // offset would be wrong.
    EXPECT_EQ(imageSlice("sr0", 2048, 2048), readBlocks(*disc, 1, 1));

    Utils::BlockReader* reader = nullptr;
    ASSERT_EQ(resOK, sda5->createBlockReader(reader));
    std::unique_ptr<Utils::BlockReader> owned(reader);
    std::vector<uint8_t> buffer(512);
    // sda5 has blocks 0 to 29, so 30 is the first one outside. The disk does go on there, at
    // sector 82, and the request must still be refused instead of reading past the volume.
    EXPECT_EQ(resOutOfBounds, reader->read(30, 1, buffer.data()));
}

TEST_F(SysfsRefreshTest, WritersAreRefusedWithoutAWritableMediumAndWriteAtTheirOffsets) {
    m_manager->refresh();
    // Starts as null, so that the check after the three refusals shows that none of them handed
    // out a writer.
    Utils::BlockWriter* writer = nullptr;
    EXPECT_EQ(resReadOnly, m_manager->findLogicalDevice(ld("sr0").c_str())->createBlockWriter(writer));
    EXPECT_EQ(resReadOnly, m_manager->findPhysicalDevice(pd("sr0").c_str())->createBlockWriter(writer));
    // The empty reader is refused with the same result as a disc, because a drive without a medium
    // counts as read-only.
    EXPECT_EQ(resReadOnly, m_manager->findPhysicalDevice(pd("sdc").c_str())->createBlockWriter(writer));
    EXPECT_EQ(nullptr, writer);

    ASSERT_EQ(resOK, m_manager->findLogicalDevice(ld("sda6").c_str())->createBlockWriter(writer));
    std::unique_ptr<Utils::BlockWriter> owned(writer);
    const std::vector<uint8_t> block(512, 0xA5);
    ASSERT_EQ(resOK, writer->write(3, 1, block.data()));
    // The writer is destroyed before the node is read, so the check does not depend on when the
    // writer passes its data on.
    owned.reset();
    std::ifstream node(m_tree.node("sda6"), std::ios::binary);
    // Block 3 starts at byte 1536 of the volume's own node, counted from the start of sda6 and not
    // from the start of the disk.
    node.seekg(3 * 512);
    std::vector<uint8_t> written(512);
    node.read(reinterpret_cast<char*>(written.data()), 512);
    EXPECT_EQ(block, written);
}

TEST_F(SysfsRefreshTest, ContainsPathFollowsTheDeviceThatHoldsThePath) {
    m_manager->refresh();
    // Paths are judged by where a file would land. The part with .. is resolved first, so the data
    // folder plays no role in that case. Below the outer folder of the hidden pair, sdd1 covers
    // the mount of sde1 and takes the file. The overlay counts as sda6, where its upperdir lies.
    // The folder name systemx only begins like a mount point and has no holder.
    struct PathCase {
        std::string path;
        std::vector<std::string> holders;  // every device whose containsPath is true
    } cases[] = {
        // A file not written yet, in folders not made yet.
        {m_system + "/DCIM/100/IMG_0001.JPG", {ld("sda1"), pd("sda")}},
        {m_alt, {ld("sda1"), pd("sda")}},
        {m_card + "/saved", {ld("sdb"), pd("sdb")}},
        // The mapped volume lies on partitions of two disks: all of them hold the file.
        {m_data + "/a.jpg", {ld("dm-0"), ld("sdd1"), ld("sde1"), pd("sdd"), pd("sde")}},
        // A folder of sda5 mounted elsewhere is still sda5.
        {m_bind + "/x.jpg", {ld("sda5"), pd("sda")}},
        {m_data + "/../system/x", {ld("sda1"), pd("sda")}},
        {m_sd + "/DCIM", {ld("mmcblk0p1"), pd("mmcblk0")}},
        {m_hidden + "/inner/x", {ld("sdd1"), pd("sdd")}},
        {m_overlay + "/home/x.jpg", {ld("sda6"), pd("sda")}},
        // A partition of the RAID device lies on the device and on its members.
        {m_raid + "/x.jpg", {ld("md0p1"), ld("md0"), ld("sdf1"), pd("sdf")}},
        // Text that resembles a mount point is not on it.
        {m_tree.root() + "/MNT/SYSTEM/x", {}},
        {m_system + "x/y", {}},
        {"", {}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> holders;
        // Volumes and drives are all asked, not just the expected ones, so a device that wrongly
        // claims the path fails the comparison too.
        for (uint32_t i = 0; i < m_manager->getLogicalDeviceCount(); ++i) {
            const Devices::LogicalDevice* volume = m_manager->getLogicalDevice(i);
            if (volume->containsPath(c.path.c_str())) holders.push_back(volume->getIdentifier());
        }
        for (uint32_t i = 0; i < m_manager->getPhysicalDeviceCount(); ++i) {
            const Devices::PhysicalDevice* drive = m_manager->getPhysicalDevice(i);
            if (drive->containsPath(c.path.c_str())) holders.push_back(drive->getIdentifier());
        }
        std::vector<std::string> expected = c.holders;
        // The tables name the holders from the volume down to the disk, which is not the order of
        // the lists, so both sides are sorted.
        std::sort(expected.begin(), expected.end());
        std::sort(holders.begin(), holders.end());
        EXPECT_EQ(expected, holders);
    }
}

// A loop device writes into its backing file: a path on the loop's volume
// lies on the devices that hold that file as well.
TEST_F(SysfsRefreshTest, APathOnALoopVolumeLiesAlsoWhereItsBackingFileLies) {
    // The backing file lies below mnt/system and so on sda1. The text ends with a line break,
    // which must not become part of the path.
    FakeSysTree::write(m_tree.sys() + "/devices/virtual/block/loop1/loop/backing_file", m_system + "/card.img\n");
    const std::string onLoop = m_tree.mountFolder("mnt/loopcard");
    // The whole table is read before it is written again. The new line is appended, so the mounts
    // that lead to the backing file stay in place.
    std::ifstream in(m_tree.mountInfo(), std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_tree.setMountInfo(table + "60 1 7:1 / " + onLoop + " rw - ext2 " + m_tree.node("loop1") + " rw\n");
    // The manager learns of the backing file and of the new mount only through this refresh.
    m_manager->refresh();
    std::vector<std::string> holders;
    for (uint32_t i = 0; i < m_manager->getPhysicalDeviceCount(); ++i) {
        const Devices::PhysicalDevice* drive = m_manager->getPhysicalDevice(i);
        if (drive->containsPath((onLoop + "/x.jpg").c_str())) holders.push_back(drive->getIdentifier());
    }
    std::sort(holders.begin(), holders.end());
    // The path leads from the mount to loop1, from there to its backing file and through the mount
    // of sda1 to the disk sda.
    std::vector<std::string> expected{pd("loop1"), pd("sda")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, holders);
    EXPECT_TRUE(m_manager->findLogicalDevice(ld("sda1").c_str())->containsPath((onLoop + "/x.jpg").c_str()));
    // sda5 is on the same disk but does not hold the backing file. Following the file must not
    // claim the other volumes of its disk.
    EXPECT_FALSE(m_manager->findLogicalDevice(ld("sda5").c_str())->containsPath((onLoop + "/x.jpg").c_str()));
}

TEST_F(SysfsRefreshTest, FatCardReportsItsLabelAndSerial) {
    // The skip also ends the test here, so the checks below run only with a real FAT image on the
    // card.
    if (m_fat.empty()) GTEST_SKIP() << "mkfs.vfat is not installed";
    m_manager->refresh();
    const Devices::LogicalDevice* card = m_manager->findLogicalDevice(ld("sdb").c_str());
    ASSERT_NE(nullptr, card);
    EXPECT_TRUE(card->isFormatted());
    // Label and serial are those passed to mkfs.vfat in makeFatImage. The serial 1234ABCD is
    // reported with a colon after the fourth digit.
    EXPECT_STREQ("KXCARD", card->getVolumeLabel());
    EXPECT_STREQ("1234:ABCD", card->getVolumeSerial());
    // For comparison, a partition that holds only pattern bytes and is not mounted: it counts as
    // unformatted, and its label and serial are empty texts.
    const Devices::LogicalDevice* raw = m_manager->findLogicalDevice(ld("sdf1").c_str());
    EXPECT_FALSE(raw->isFormatted());
    EXPECT_STREQ("", raw->getVolumeLabel());
    EXPECT_STREQ("", raw->getVolumeSerial());
}

}  // namespace
