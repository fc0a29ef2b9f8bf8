// Passes over real block devices: loop devices over image files. Needs root
// and losetup; skipped with a message otherwise. Every loop device is detached
// and every mount undone in tear-down.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationManager.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using ShellCommand::quote;

class LoopDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
        OperationPatternIO::setSettleMilliseconds(0);
    }
    void TearDown() override { OperationPatternIO::setSettleMilliseconds(100); }

    OperationStatus run(std::unique_ptr<Operation> operation) {
        return runAlone(finder, std::move(operation));
    }

    ScratchFolder scratch;
    TestFinder finder;
};

TEST_F(LoopDeviceTest, EveryPassOverA4096ByteSectorDevice) {
    constexpr uint32_t kBlockSize = 4096;
    constexpr uint64_t kBlocks = 512;
    const std::string image = scratch.write("card.img", std::string(kBlocks * kBlockSize, '\xFF'));
    LoopDevice loop(image, kBlockSize);
    ASSERT_TRUE(loop.ok()) << "losetup failed";
    ASSERT_EQ(ShellCommand::run("blockdev --getss " + quote(loop.node())).output, "4096\n");
    finder.add(std::make_unique<TestDevice>("PD:loop", Devices::dcPhysical, loop.node(), kBlockSize, kBlocks));
    const std::string untouched = ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=1M");
    ASSERT_FALSE(untouched.empty());

    for (int32_t kind = 0; kind < 12; ++kind) {
        SCOPED_TRACE(Operation::getKindName(kind));
        auto operation = makePatternOperation(kind, "PD:loop");
        operation->setBlocksPerOperation(8);
        operation->setMaxMB(64);
        const OperationStatus status = run(std::move(operation));
        EXPECT_EQ(status.state, osCompleted);
        EXPECT_EQ(status.result, resOK);
        EXPECT_EQ(status.ioByteCount, kBlocks * kBlockSize);
        if (!Operation::isWriteKind(kind)) {
            EXPECT_EQ(ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=1M"), untouched);
            continue;
        }
        // Every unit holds the same buffer of bytes 0..127: compare the device
        // with its first unit repeated.
        const std::string unitPath = scratch / "unit";
        ASSERT_EQ(ShellCommand::run("dd if=" + quote(loop.node()) + " of=" + quote(unitPath) +
                                    " bs=32768 count=1 iflag=direct status=none").exitCode, 0);
        const std::string unit = ScratchFolder::read(unitPath);
        for (char c : unit) ASSERT_LE(static_cast<unsigned char>(c), 127);
        std::string expected;
        for (uint64_t i = 0; i < kBlocks / 8; ++i) expected += unit;
        const std::string expectedPath = scratch.write("expected", expected);
        EXPECT_EQ(ShellCommand::run("cmp " + quote(expectedPath) + " " + quote(loop.node())).exitCode, 0);
        // Restore the marker bytes so the next write pass is seen as well.
        ShellCommand::run("tr '\\0' '\\377' < /dev/zero | dd of=" + quote(loop.node()) +
                          " bs=1M count=2 iflag=fullblock oflag=direct status=none");
    }
}

TEST_F(LoopDeviceTest, ReadOnlyDeviceRefusesWritePassesCleanly) {
    const std::string image = scratch.write("card.img", std::string(256 * 512, '\x11'));
    LoopDevice loop(image, 512, true);
    ASSERT_TRUE(loop.ok());
    const std::string node = loop.node();
    finder.add(std::make_unique<TestDevice>("PD:ro", Devices::dcPhysical, node, 512, 256));

    const OperationStatus write = run(makePatternOperation(okDiagnosticSequentialWrite, "PD:ro"));
    EXPECT_EQ(write.state, osFailed);
    EXPECT_EQ(write.result, resAccessDenied);
    const OperationStatus read = run(makePatternOperation(okDiagnosticRandomRead, "PD:ro"));
    EXPECT_EQ(read.state, osCompleted);
    EXPECT_EQ(ScratchFolder::read(image), std::string(256 * 512, '\x11'));
}

// A disk whose volume is mounted and kept busy: the write pass must not write
// under the mounted file system.
TEST_F(LoopDeviceTest, BusyMountedVolumeKeepsTheDiskUnwritten) {
    if (!ShellCommand::haveTool("mkfs.ext2") || !ShellCommand::haveTool("e2fsck")) {
        GTEST_SKIP() << "e2fsprogs is not installed";
    }
    const std::string image = scratch.write("disk.img", std::string(16 << 20, '\0'));
    LoopDevice disk(image, 512);
    ASSERT_TRUE(disk.ok());
    // The volume: a second loop device over the disk's bytes from 1 MiB on.
    ShellCommand::Result r = ShellCommand::run("losetup -f --show -o 1048576 " + quote(image));
    ASSERT_EQ(r.exitCode, 0);
    const std::string volumeNode = r.output.substr(0, r.output.find('\n'));
    const std::string mountPoint = scratch / "mnt";
    std::filesystem::create_directories(mountPoint);
    struct Teardown {
        std::string volume, point;
        int fd = -1;
        ~Teardown() {
            if (fd >= 0) ::close(fd);
            ShellCommand::run("umount " + quote(point) + " 2>/dev/null");
            ShellCommand::run("losetup -d " + quote(volume));
        }
    } teardown{volumeNode, mountPoint};
    ASSERT_EQ(ShellCommand::run("mkfs.ext2 -q " + quote(volumeNode)).exitCode, 0);
    if (ShellCommand::run("mount " + quote(volumeNode) + " " + quote(mountPoint) + " 2>/dev/null").exitCode != 0) {
        GTEST_SKIP() << "mounting is not allowed here";
    }
    teardown.fd = ::open((mountPoint + "/busy").c_str(), O_CREAT | O_RDWR, 0644);
    ASSERT_GE(teardown.fd, 0);
    ::sync();
    const std::string before = ShellCommand::md5sumOf(disk.node(), "iflag=direct bs=1M");

    TestDevice& volume = finder.add(
        std::make_unique<TestDevice>("LD:vol", Devices::dcLogical, volumeNode, 512, (15 << 20) / 512));
    volume.addMountPoint(mountPoint);
    TestDevice& device =
        finder.add(std::make_unique<TestDevice>("PD:disk", Devices::dcPhysical, disk.node(), 512, (16 << 20) / 512));
    device.addVolume(&volume);

    for (int32_t kind : {okDiagnosticSequentialWrite, okBenchmarkRandomWrite}) {
        auto operation = makePatternOperation(kind, "PD:disk");
        operation->setMaxMB(8);
        const OperationStatus status = run(std::move(operation));
        EXPECT_EQ(status.state, osFailed);
        EXPECT_EQ(status.result, resSharingViolation);
    }
    const OperationStatus direct = run(makePatternOperation(okDiagnosticSequentialWrite, "LD:vol"));
    EXPECT_EQ(direct.state, osFailed);
    EXPECT_EQ(direct.result, resSharingViolation);

    EXPECT_EQ(ShellCommand::md5sumOf(disk.node(), "iflag=direct bs=1M"), before);
    ::close(teardown.fd);
    teardown.fd = -1;
    ASSERT_EQ(ShellCommand::run("umount " + quote(mountPoint)).exitCode, 0);
    EXPECT_EQ(ShellCommand::run("e2fsck -fn " + quote(volumeNode) + " >/dev/null 2>&1").exitCode, 0);
}

// An unmounted volume of a written disk is held exclusively for the run, and
// a read pass of the same run shares the disk's write-through handle.
TEST_F(LoopDeviceTest, WrittenDiskHoldsItsVolumesExclusively) {
    const std::string image = scratch.write("disk.img", std::string(4 << 20, '\0'));
    LoopDevice disk(image, 512);
    LoopDevice volumeLoop(image, 512);
    ASSERT_TRUE(disk.ok() && volumeLoop.ok());
    TestDevice& volume =
        finder.add(std::make_unique<TestDevice>("LD:vol", Devices::dcLogical, volumeLoop.node(), 512, 8192));
    TestDevice& device =
        finder.add(std::make_unique<TestDevice>("PD:disk", Devices::dcPhysical, disk.node(), 512, 8192));
    device.addVolume(&volume);

    OperationManager manager(finder);
    RecordingListener listener;
    bool heldDuringRun = false;
    Operation* write = nullptr;
    listener.onProgress = [&](const std::string&) {
        if (write->getStatus().state != osRunning) return;
        const int fd = ::open(volumeLoop.node().c_str(), O_RDONLY | O_EXCL);
        if (fd >= 0) ::close(fd);
        else heldDuringRun = heldDuringRun || errno == EBUSY;
    };
    manager.addEventHandler(&listener);
    {
        auto op = makePatternOperation(okDiagnosticSequentialWrite, "PD:disk");
        op->setBlocksPerOperation(64);
        write = op.get();
        manager.addOperation(std::move(op));
        manager.addOperation(makePatternOperation(okDiagnosticSequentialRead, "PD:disk"));
    }
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(write->getStatus().state, osCompleted);
    EXPECT_TRUE(heldDuringRun);
    const int fd = ::open(volumeLoop.node().c_str(), O_RDONLY | O_EXCL);
    EXPECT_GE(fd, 0) << "released after the run";
    if (fd >= 0) ::close(fd);
}

}  // namespace
