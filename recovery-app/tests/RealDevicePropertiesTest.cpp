// Exported properties of this machine's devices, of a loop device and of an image
// file, compared with lsblk, findmnt and blkid. Loop devices need root and
// losetup; tests skip with a message where a tool or the loop device is missing.
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "devices/DeviceProperties.h"
#include "engine/Kestrix.h"
#include "framework/TranslationVariables.h"
#include "recovery-app/DeviceProperties.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using ShellCommand::quote;

// One block device as lsblk -b -J -O reports it.
struct BlockDevice {
    // In bytes, since lsblk runs with -b: the 8 MiB loop device of this file is 8388608.
    uint64_t size = 0;
    bool readOnly = false;
    std::string label;
};

// Every device and partition of lsblk's JSON tree by path.
std::map<std::string, BlockDevice> listBlockDevices() {
    // Turns the device tree into one tab-separated line per node, a parent before its children,
    // for example /dev/loop0, 8388608, 0 and KXCARD. A null path or label becomes an empty field
    // and a null size becomes 0. The label stands last because it is free text.
    static const char* const kFlatten =
        "import json,sys\n"
        "def walk(ds):\n"
        "  for d in ds:\n"
        "    print('%s\\t%s\\t%d\\t%s' % (d.get('path') or '', d.get('size') or 0, 1 if d.get('ro') else 0,"
        " d.get('label') or ''))\n"
        "    walk(d.get('children') or [])\n"
        "walk(json.load(sys.stdin)['blockdevices'])\n";
    // Errors of both programs are dropped, so a failure shows only as empty output and so as an
    // empty map. Then compareWithTools finds no node and returns false.
    const ShellCommand::Result r =
        ShellCommand::run("lsblk -b -J -O 2>/dev/null | python3 -c " + quote(kFlatten) + " 2>/dev/null");
    std::map<std::string, BlockDevice> devices;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string path, size, ro, label;
        std::getline(fields, path, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, ro, '\t');
        // Read without a tab as delimiter, so a label that contains tabs is kept whole.
        std::getline(fields, label);
        // std::stoull throws on an empty string, hence the "0" for a line that has no size field.
        // A device below several parents is listed more than once; the path as key leaves one
        // entry for it.
        devices[path] = {std::stoull(size.empty() ? "0" : size), ro == "1", label};
    }
    return devices;
}

// A set, because one node can be mounted in several places and their order does not matter. A node
// that is not mounted gives no output and so an empty set, which is what mountPointsOf returns for
// a MountCount of 0.
std::set<std::string> findmntTargets(const std::string& node) {
    const ShellCommand::Result r = ShellCommand::run("findmnt -n -r -o TARGET --source " + quote(node) + " 2>/dev/null");
    std::set<std::string> targets;
    std::istringstream lines(r.output);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) targets.insert(line);
    return targets;
}

// The sbin folders are appended because an ordinary user's PATH may lack them. The tag goes into
// the command unquoted, so it must be a plain word such as LABEL or UUID.
std::string blkidValue(const std::string& node, const std::string& tag) {
    const ShellCommand::Result r = ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" blkid -o value -s " + tag + " " +
                                                     quote(node) + " 2>/dev/null");
    // Without a newline, find gives npos and substr takes the whole output. A missing tag thus
    // becomes an empty string, which compares equal to an empty VolumeLabel.
    return r.output.substr(0, r.output.find('\n'));
}

std::set<std::string> mountPointsOf(const Translation::Variables& variables) {
    std::set<std::string> points;
    // std::stoi throws when MountCount is absent or no number, so this is meant for the export of
    // a volume; an image's export has no MountCount. A count of 2 reads MountPoint0 and
    // MountPoint1.
    const int count = std::stoi(variables.get("MountCount"));
    for (int i = 0; i < count; ++i) points.insert(variables.get("MountPoint" + std::to_string(i)));
    return points;
}

// python3 belongs to the list because listBlockDevices reads lsblk's JSON through it.
bool haveOracles() {
    return ShellCommand::haveTool("lsblk") && ShellCommand::haveTool("findmnt") && ShellCommand::haveTool("blkid") &&
           ShellCommand::haveTool("python3");
}

// Compares what the export says of `source` with lsblk, findmnt and blkid; false
// when lsblk does not know the source's node.
bool compareWithTools(const KX::Kestrix& engine, const KX::Source& source,
                      const std::map<std::string, BlockDevice>& devices) {
    Translation::Variables variables;
    KXApp::exportDeviceProperties(variables, &source, engine);
    const std::string node = variables.get("UniquePath");
    const auto found = devices.find(node);
    // Returns before the first expectation, so a source that lsblk does not list counts as not
    // compared and not as a failure.
    if (found == devices.end()) return false;
    SCOPED_TRACE(node);
    EXPECT_EQ(source.getName(), variables.get("Identifier"));
    // The size is compared only for a device that reports itself ready. With 512-byte blocks,
    // 16384 blocks must match 8388608 bytes from lsblk.
    if (variables.get("Ready") == "true") {
        EXPECT_EQ(found->second.size,
                  std::stoull(variables.get("BlockCount")) * std::stoull(variables.get("BlockSize")));
    }
    if (source.getKind() == KX::Source::kindVolume) {
        EXPECT_EQ("dcLogical", variables.get("DeviceClass"));
        EXPECT_EQ(blkidValue(node, "LABEL"), variables.get("VolumeLabel"));
        // Compared as whole sets, so a mount point missing from the export fails just as one too
        // many does.
        EXPECT_EQ(findmntTargets(node), mountPointsOf(variables));
    } else {
        EXPECT_EQ("dcPhysical", variables.get("DeviceClass"));
    }

    // The device layer's own dump agrees on the names both write.
    Translation::Variables dumped;
    // This dump is filled from the device alone, without the engine, into its own variables, so
    // neither set can hide a gap in the other.
    Devices::dumpDeviceProperties(*source.getDevice(), dumped);
    // Names the dump does not write are passed over: the loop checks agreement, not presence.
    for (const char* name : {"BlockCount", "BlockSize", "Identifier", "DeviceClass", "ReadOnly", "UniquePath",
                             "PhysicalDeviceType", "LogicalDeviceType", "HardwareModel", "VolumeLabel", "BusType"})
        if (dumped.has(name)) {
            EXPECT_EQ(dumped.get(name), variables.get(name)) << name;
        }
    // True means the source was compared, not that it agreed. Disagreements are already recorded
    // by the expectations above.
    return true;
}

TEST(RealDevicePropertiesTest, ThisMachineAgreesWithLsblkFindmntAndBlkid) {
    if (!haveOracles()) GTEST_SKIP() << "lsblk, findmnt, blkid or python3 missing";
    std::unique_ptr<KX::Kestrix> engine = KX::Kestrix::create();
    ASSERT_EQ(resOK, engine->refreshSources());
    std::map<std::string, BlockDevice> devices = listBlockDevices();
    // Loop devices belong to tests running beside this one (attached, formatted
    // and detached while we look); the loop test below checks them.
    std::erase_if(devices, [](const auto& entry) { return entry.first.rfind("/dev/loop", 0) == 0; });
    int compared = 0;
    // The bool result adds 0 or 1, so the sum is the number of sources lsblk knows.
    for (uint32_t i = 0; i < engine->getDeviceCount(); ++i)
        compared += compareWithTools(*engine, *engine->getDeviceAt(i), devices);
    for (uint32_t i = 0; i < engine->getVolumeCount(); ++i)
        compared += compareWithTools(*engine, *engine->getVolumeAt(i), devices);
    // Without this a machine whose devices are all unknown to lsblk, as in a container, would pass
    // with nothing checked.
    if (compared == 0) GTEST_SKIP() << "no device of this machine is known to lsblk";
    std::cout << "compared " << compared << " sources with lsblk\n";
}

// A loop device over a FAT image, mounted in the test.
class LoopDevicePropertiesTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs. It therefore relies
    // on m_node and m_mounted, which are set only once the device is attached or the mount has
    // worked.
    void SetUp() override {
        if (::geteuid() != 0 || !ShellCommand::haveTool("losetup") || !ShellCommand::haveTool("mkfs.vfat"))
            GTEST_SKIP() << "loop devices need root, losetup and mkfs.vfat";
        if (!haveOracles()) GTEST_SKIP() << "lsblk, findmnt, blkid or python3 missing";
        // The file starts empty and truncate extends it to 8 MiB. The label KXCARD and the serial
        // 1a2b3c4d given to mkfs.vfat are the values the test later expects back, so they must be
        // changed together.
        m_image = m_scratch.write("card.img", "");
        ASSERT_EQ(0, ShellCommand::run("truncate -s 8M " + quote(m_image) + " && PATH=\"$PATH:/usr/sbin:/sbin\" "
                                       "mkfs.vfat -n KXCARD -i 1a2b3c4d " + quote(m_image) + " >/dev/null 2>&1")
                         .exitCode);
        // Held until SetUp returns, so it covers both the choice of a free node by losetup and the
        // mount.
        const LoopNodeLock nodeLock;
        const ShellCommand::Result r = ShellCommand::run("losetup -f --show " + quote(m_image) + " 2>/dev/null");
        if (r.exitCode != 0 || r.output.size() < 2) GTEST_SKIP() << "the kernel refused a loop device";
        m_node = r.output.substr(0, r.output.find('\n'));
        m_mountPoint = m_scratch / "mnt";
        ShellCommand::run("mkdir -p " + quote(m_mountPoint));
        // A refused mount is no failure: m_mounted then makes the test check the values of an
        // unmounted volume.
        m_mounted = ShellCommand::run("mount -t vfat " + quote(m_node) + " " + quote(m_mountPoint) + " 2>/dev/null")
                        .exitCode == 0;
    }
    void TearDown() override {
        // Unmounted first, because the mount keeps the loop device in use.
        if (m_mounted) ShellCommand::run("umount " + quote(m_mountPoint) + " 2>/dev/null");
        if (!m_node.empty()) ShellCommand::run("losetup -d " + quote(m_node) + " 2>/dev/null");
    }

    // Destroyed with the fixture and so after TearDown; the image and the mount point are still
    // there while the device is unmounted and detached.
    ScratchFolder m_scratch;
    std::string m_image;
    std::string m_node;
    std::string m_mountPoint;
    bool m_mounted = false;
};

TEST_F(LoopDevicePropertiesTest, LoopDiskAndItsVolumeAgreeWithTheTools) {
    std::unique_ptr<KX::Kestrix> engine = KX::Kestrix::create();
    ASSERT_EQ(resOK, engine->refreshSources());
    const std::map<std::string, BlockDevice> devices = listBlockDevices();
    // 8u << 20 is 8388608. at() throws when lsblk does not list the node, which also fails the
    // test.
    ASSERT_EQ(8u << 20, devices.at(m_node).size);

    // The FAT file system lies directly on the device without a partition table, so the disk and
    // its volume have the same node. They are looked up in separate lists for that reason.
    const KX::Source* disk = nullptr;
    const KX::Source* volume = nullptr;
    for (uint32_t i = 0; i < engine->getDeviceCount(); ++i)
        if (m_node == engine->getDeviceAt(i)->getUniquePath()) disk = engine->getDeviceAt(i);
    for (uint32_t i = 0; i < engine->getVolumeCount(); ++i)
        if (m_node == engine->getVolumeAt(i)->getUniquePath()) volume = engine->getVolumeAt(i);
    ASSERT_NE(nullptr, disk) << m_node << " is no disk source";
    // Unlike in the machine-wide test, false is a failure here: lsblk must know the loop node.
    EXPECT_TRUE(compareWithTools(*engine, *disk, devices));
    Translation::Variables fromDisk;
    KXApp::exportDeviceProperties(fromDisk, disk, *engine);
    EXPECT_FALSE(fromDisk.get("BusType").empty());
    // A disk's sort key starts with "0_", then "3_" for a fixed disk or "0_" for another type. A
    // volume's starts with "1_" and an image's with "2_", so the keys group by kind.
    EXPECT_EQ(std::string("0_") + (fromDisk.get("PhysicalDeviceType") == "pdtFixedDisk" ? "3_" : "0_"),
              KXApp::makeDeviceSortKey(*disk).substr(0, 4));

    ASSERT_NE(nullptr, volume) << m_node << " has no volume source";
    EXPECT_TRUE(compareWithTools(*engine, *volume, devices));
    Translation::Variables fromVolume;
    KXApp::exportDeviceProperties(fromVolume, volume, *engine);
    EXPECT_EQ("KXCARD", fromVolume.get("VolumeLabel"));
    // The same serial in two notations: the export puts a colon between its halves, blkid a
    // hyphen.
    EXPECT_EQ("1A2B:3C4D", fromVolume.get("VolumeSerial"));
    EXPECT_EQ(blkidValue(m_node, "UUID"), "1A2B-3C4D");
    EXPECT_EQ("true", fromVolume.get("Formatted"));
    // The disk's properties come along with the volume's.
    EXPECT_EQ(fromDisk.get("BusType"), fromVolume.get("BusType"));
    EXPECT_EQ(disk->getName(), fromVolume.get("PhysicalDevice0"));
    EXPECT_EQ(fromDisk.get("LogicalDeviceType"), fromVolume.get("LogicalDeviceType"));
    if (m_mounted) {
        EXPECT_EQ(m_mountPoint, fromVolume.get("MountPoint0"));
        // The third and fourth characters are taken from the key itself, so only the "1_" and the
        // mount point after them are checked.
        EXPECT_EQ("1_" + KXApp::makeDeviceSortKey(*volume).substr(2, 2) + m_mountPoint,
                  KXApp::makeDeviceSortKey(*volume));
    } else {
        EXPECT_EQ("", fromVolume.get("MountPoint0"));
        // With no mount point the key ends in "ZZZ". In byte order that comes after a path, since
        // '/' is lower than 'Z'.
        EXPECT_EQ("ZZZ", KXApp::makeDeviceSortKey(*volume).substr(4));
    }
}

TEST(ImageDevicePropertiesTest, PartitionOfAnImageFileAgreesWithSfdisk) {
    if (!ShellCommand::haveTool("sfdisk")) GTEST_SKIP() << "sfdisk missing";
    ScratchFolder scratch;
    const std::string image = scratch.write("disk.img", "");
    // Two partitions in a DOS table: one of 2 MiB, and one that takes the rest of the 6 MiB.
    ASSERT_EQ(0, ShellCommand::run("truncate -s 6M " + quote(image) + " && printf 'label: dos\\n,2MiB,c\\n,,83\\n' | "
                                   "PATH=\"$PATH:/usr/sbin:/sbin\" sfdisk -q " + quote(image) + " >/dev/null 2>&1")
                     .exitCode);
    // The second partition's start and size in sectors, as sfdisk lists them.
    const ShellCommand::Result dump = ShellCommand::run(
        "PATH=\"$PATH:/usr/sbin:/sbin\" sfdisk -d " + quote(image) +
        " | sed -n 's/.*2 : start= *\\([0-9]*\\), *size= *\\([0-9]*\\).*/\\1 \\2/p'");
    // The numbers are read back and not fixed in the test, because sfdisk aligns the partitions
    // itself. Without a second partition sed prints nothing and the assertion below stops the
    // test.
    std::istringstream fields(dump.output);
    uint64_t start = 0, size = 0;
    ASSERT_TRUE(fields >> start >> size) << dump.output;

    std::unique_ptr<KX::Kestrix> engine = KX::Kestrix::create();
    // Offsets are in bytes and the end is exclusive. A start and a size of 6144 sectors would give
    // 3145728 and 6291456, and a BlockCount of 6144 again. The image is added before
    // refreshSources and looked up after it.
    ASSERT_EQ(resOK, engine->addImageFile(image, 512, start * 512, (start + size) * 512));
    ASSERT_EQ(resOK, engine->refreshSources());
    ASSERT_EQ(1u, engine->getImageCount());
    const KX::Source* partition = engine->getImageAt(0);

    Translation::Variables variables;
    KXApp::exportDeviceProperties(variables, partition, *engine);
    const std::map<std::string, std::string> expected = {
        {"DeviceClass", "dcVirtual"}, {"BlockSize", "512"}, {"BlockCount", std::to_string(size)},
        {"BeginOffset", std::to_string(start * 512)}, {"EndOffset", std::to_string((start + size) * 512)},
        {"ReadOnly", "true"}, {"WriteAccess", "false"}, {"Ready", "true"}};
    for (const auto& [name, value] : expected) EXPECT_EQ(value, variables.get(name)) << name;
    EXPECT_EQ(partition->getName(), variables.get("FileName"));
    EXPECT_EQ("2_" + variables.get("FileName"), KXApp::makeDeviceSortKey(*partition));
    // An image has no mounts, so the variable is absent and not "0".
    EXPECT_FALSE(variables.has("MountCount"));

    Translation::Variables dumped;
    Devices::dumpDeviceProperties(*partition->getDevice(), dumped);
    // Pins the number of names the dump writes, so a new one has to be considered here. Each must
    // then be exported with the same value, except OptimalBlockCount.
    EXPECT_EQ(12u, dumped.getEntries().size());
    for (const auto& [name, value] : dumped.getEntries())
        if (name != "OptimalBlockCount") {
            EXPECT_EQ(value, variables.get(name)) << name;
        }
}

}  // namespace
