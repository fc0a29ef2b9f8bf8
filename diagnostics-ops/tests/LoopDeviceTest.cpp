// Passes over real block devices: loop devices over image files. Needs root
// and losetup; skipped with a message otherwise. Every loop device is detached
// and every mount undone in tear-down.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <optional>
#include <vector>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationManager.h"
#include "diagnosticsops/OperationWipe.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableImage.h"

namespace {

using ShellCommand::quote;

// Fixture for passes over loop devices. A test makes an image in scratch, attaches it, registers
// the node in finder under an id such as "PD:loop", and runs operations that name that id.
// PartitionedCardTest builds on it.
class LoopDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!LoopDevice::available()) GTEST_SKIP() << "loop devices need root and losetup";
        // The settle time is a static setting shared by the whole process, so it is dropped to 0
        // for these runs and must be put back in TearDown.
        OperationPatternIO::setSettleMilliseconds(0);
    }
    // GoogleTest calls this even when SetUp skipped, so it may rely on nothing SetUp made.
    void TearDown() override { OperationPatternIO::setSettleMilliseconds(100); }

    // The operation is handed over and not seen again; tests judge it by the returned status
    // alone. The device it names has to be in finder before the call.
    OperationStatus run(std::unique_ptr<Operation> operation) {
        return runAlone(finder, std::move(operation));
    }

    ScratchFolder scratch;
    TestFinder finder;
};

TEST_F(LoopDeviceTest, EveryPassOverA4096ByteSectorDevice) {
    constexpr uint32_t kBlockSize = 4096;
    constexpr uint64_t kBlocks = 512;
    // 512 blocks of 4096 bytes make 2 MiB of 0xFF. Write passes put down only bytes 0 to 127, so a
    // block they missed stands out.
    const std::string image = scratch.write("card.img", std::string(kBlocks * kBlockSize, '\xFF'));
    LoopDevice loop(image, kBlockSize);
    ASSERT_TRUE(loop.ok()) << "losetup failed";
    // Makes sure the kernel really presents 4096-byte sectors; with 512-byte ones the test would
    // pass without covering its case.
    ASSERT_EQ(ShellCommand::run("blockdev --getss " + quote(loop.node())).output, "4096\n");
    finder.add(std::make_unique<TestDevice>("PD:loop", Devices::dcPhysical, loop.node(), kBlockSize, kBlocks));
    // Direct reads go past the page cache, so the sum is of what the device itself returns.
    const std::string untouched = ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=1M");
    ASSERT_FALSE(untouched.empty());

    // The pattern kinds are taken by number, 0 to 11, so this loop depends on their numbering and
    // on there being twelve of them.
    for (int32_t kind = 0; kind < 12; ++kind) {
        SCOPED_TRACE(Operation::getKindName(kind));
        auto operation = makePatternOperation(kind, "PD:loop");
        operation->setBlocksPerOperation(8);
        // The limit lies well above the 2 MiB card, so it cuts nothing and the byte count below
        // must be the full 2,097,152.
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
        // One unit is 8 blocks of 4096 bytes, hence the block size of 32768.
        ASSERT_EQ(ShellCommand::run("dd if=" + quote(loop.node()) + " of=" + quote(unitPath) +
                                    " bs=32768 count=1 iflag=direct status=none").exitCode, 0);
        const std::string unit = ScratchFolder::read(unitPath);
        // The cast matters where char is signed: a leftover 0xFF would read as -1 there and slip
        // under the limit of 127.
        for (char c : unit) ASSERT_LE(static_cast<unsigned char>(c), 127);
        std::string expected;
        // 512 / 8 gives 64 copies of 32768 bytes, the whole 2 MiB. As cmp also fails on a
        // difference in length, the comparison covers the device to its end.
        for (uint64_t i = 0; i < kBlocks / 8; ++i) expected += unit;
        const std::string expectedPath = scratch.write("expected", expected);
        EXPECT_EQ(ShellCommand::run("cmp " + quote(expectedPath) + " " + quote(loop.node())).exitCode, 0);
        // Restore the marker bytes so the next write pass is seen as well.
        ShellCommand::run("tr '\\0' '\\377' < /dev/zero | dd of=" + quote(loop.node()) +
                          " bs=1M count=2 iflag=fullblock oflag=direct status=none");
    }
}

// The program's own writes (and the partition table read again after a run)
// never make its card count as another one; a card of the same size attached
// at the same node afterwards is never written.
// A card whose block count is no multiple of the blocks per read or write:
// every pass reaches its last blocks. Write passes write them (the device is
// the buffer repeated, cut at its end); when they cannot be read, the read
// passes fail there and say so.
TEST_F(LoopDeviceTest, PassesReachTheLastBlocksOfACardCutShort) {
    // With 16 blocks to a unit, 4104 blocks make 256 whole units and a rest of 8 blocks, or 4096
    // bytes.
    constexpr uint32_t kBlockSize = 512, kPerUnit = 16;
    constexpr uint64_t kBlocks = 4104;  // a last unit of 8 blocks
    const std::string image = scratch.write("card.img", std::string(kBlocks * kBlockSize, '\xFF'));
    {
        // This device lives only inside the block, so it is gone before the same image is served
        // with unreadable blocks and attached a second time further down.
        LoopDevice loop(image);
        ASSERT_TRUE(loop.ok()) << "losetup failed";
        finder.add(std::make_unique<TestDevice>("PD:loop", Devices::dcPhysical, loop.node(), kBlockSize, kBlocks));
        for (int32_t kind : {okDiagnosticSequentialWrite, okDiagnosticRandomWrite, okDiagnosticButterflyWrite,
                             okDiagnosticSequentialRead, okDiagnosticRandomRead, okDiagnosticButterflyRead}) {
            SCOPED_TRACE(Operation::getKindName(kind));
            // The card is filled with 0xFF anew for each kind; otherwise the pattern of an earlier
            // write pass could hide that a later one left out the last blocks. Single 512-byte
            // blocks are used because the 2,101,248 bytes are no multiple of 1 MiB.
            ShellCommand::run("tr '\\0' '\\377' < /dev/zero 2>/dev/null | dd of=" + quote(loop.node()) + " bs=" +
                              std::to_string(kBlockSize) + " count=" + std::to_string(kBlocks) +
                              " iflag=fullblock oflag=direct status=none");
            const std::string before = ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=512");
            auto operation = makePatternOperation(kind, "PD:loop");
            operation->setBlocksPerOperation(kPerUnit);
            const OperationStatus status = run(std::move(operation));
            EXPECT_EQ(status.state, osCompleted);
            // The short unit counts with its real size: 4104 * 512 = 2,101,248 bytes. Rounded up
            // to a whole unit it would be 4096 bytes more.
            EXPECT_EQ(status.ioByteCount, kBlocks * kBlockSize);
            EXPECT_FLOAT_EQ(status.progress, 1.0f);
            if (!Operation::isWriteKind(kind)) {
                EXPECT_EQ(ShellCommand::md5sumOf(loop.node(), "iflag=direct bs=512"), before);
                continue;
            }
            const std::string unitPath = scratch / "unit";
            ASSERT_EQ(ShellCommand::run("dd if=" + quote(loop.node()) + " of=" + quote(unitPath) + " bs=" +
                                        std::to_string(kPerUnit * kBlockSize) + " count=1 iflag=direct status=none")
                          .exitCode,
                      0);
            const std::string unit = ScratchFolder::read(unitPath);
            std::string expected;
            for (uint64_t i = 0; i < kBlocks / kPerUnit; ++i) expected += unit;
            // The rest is 4104 % 16 = 8 blocks, so the expected content ends with the first 4096
            // bytes of the unit.
            expected += unit.substr(0, (kBlocks % kPerUnit) * kBlockSize);
            const std::string expectedPath = scratch.write("expected", expected);
            EXPECT_EQ(ShellCommand::run("cmp " + quote(expectedPath) + " " + quote(loop.node())).exitCode, 0)
                << "the last blocks were not written";
        }
        // The node is about to be given up, so its entry must not stay in the finder for the
        // second half.
        finder.remove("PD:loop");
    }

#ifndef UNREADABLE_IMAGE_FS
    // The passes above have already run here. A failure among them still fails the test, since
    // GoogleTest reports a skip only where nothing failed.
    GTEST_SKIP() << "built without the unreadable_image_fs helper";
#else
    // Integer division drops the rest: 4104 / 16 * 16 = 4096, the first block of the short unit.
    constexpr uint64_t kGoodBlocks = kBlocks / kPerUnit * kPerUnit;
    // The fault covers exactly the short unit: 4096 bytes from byte 2,097,152 on. Every whole unit
    // before it stays readable.
    UnreadableImage served(UNREADABLE_IMAGE_FS, image, kGoodBlocks * kBlockSize, (kBlocks - kGoodBlocks) * kBlockSize);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    LoopDevice failing(served.path(), kBlockSize, true);
    ASSERT_TRUE(failing.ok()) << "losetup failed";
    finder.add(std::make_unique<TestDevice>("PD:failing", Devices::dcPhysical, failing.node(), kBlockSize, kBlocks));
    for (int32_t kind : {okDiagnosticSequentialRead, okDiagnosticRandomRead, okDiagnosticButterflyRead}) {
        SCOPED_TRACE(Operation::getKindName(kind));
        auto operation = makePatternOperation(kind, "PD:failing");
        operation->setBlocksPerOperation(kPerUnit);
        // The block a pass failed at is not part of the status; it is told through the exported
        // properties, so this run collects both.
        const EndedOperation ended = runAndExport(finder, std::move(operation));
        EXPECT_EQ(ended.status.state, osFailed);
        EXPECT_NE(ended.status.result, resOK);
        // Random and butterfly passes visit the units in another order, yet they must name the
        // same place, block 4096 with a count of 8, because no other unit is unreadable. The count
        // is the short unit's, not the usual 16.
        EXPECT_EQ(ended.properties.get("OperationFailedBlock"), std::to_string(kGoodBlocks));
        EXPECT_EQ(ended.properties.get("OperationFailedBlockCount"), std::to_string(kBlocks - kGoodBlocks));
    }
#endif
}

TEST_F(LoopDeviceTest, QueuedOperationsRunOnlyOnTheCardTheyWereQueuedFor) {
    constexpr uint64_t kBlocks = 8192;
    LoopDevice loop(scratch.write("card.img", std::string(kBlocks * 512, 'c')));
    ASSERT_TRUE(loop.ok()) << "losetup failed";
    const std::string node = loop.node();
    TestDevice& card = finder.add(std::make_unique<TestDevice>("PD:loop", Devices::dcPhysical, node, 512, kBlocks));
    // The identity is read before anything is written, and the test never sets it again. The later
    // runs therefore show whether it still matches after the card was overwritten.
    card.medium = Devices::readMediumIdentity(node);
    ASSERT_TRUE(card.medium.isKnown());
    card.fromNode = true;

    // Queued before the run below writes the card and its table is read again.
    auto nextRun = std::make_unique<OperationWipe>("PD:loop");
    // Recorded now but added to the manager only after the first run, so it carries an identity
    // taken before that run's writes.
    nextRun->recordDevice(card);
    Operation* next = nextRun.get();
    OperationManager manager(finder);
    std::vector<Operation*> queued;
    for (int32_t kind : {okRepairWipe, okDiagnosticSequentialWrite, okDiagnosticSequentialRead}) {
        std::unique_ptr<Operation> operation = kind == okRepairWipe ? std::unique_ptr<Operation>(
                                                                          std::make_unique<OperationWipe>("PD:loop"))
                                                                    : makePatternOperation(kind, "PD:loop");
        operation->recordDevice(card);
        // The manager takes ownership with the next call; the plain pointer is kept to read the
        // status after the run, while the manager still exists.
        queued.push_back(operation.get());
        manager.addOperation(std::move(operation));
    }
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    for (Operation* operation : queued) {
        SCOPED_TRACE(Operation::getKindName(operation->getKind()));
        EXPECT_EQ(operation->getStatus().state, osCompleted);
    }
    manager.addOperation(std::move(nextRun));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(next->getStatus().state, osCompleted);

    // Queued while the first card is still attached; the cards are exchanged between this and the
    // start.
    auto operation = std::make_unique<OperationWipe>("PD:loop");
    operation->recordDevice(card);
    Operation* wipe = operation.get();
    manager.addOperation(std::move(operation));
    // Same size and, below, the same node as the first card, so neither can tell the two apart.
    // Only the identity of the medium differs.
    const std::string otherImage = scratch.write("other.img", std::string(kBlocks * 512, 'o'));
    // An optional, because the second card is attached inside the block below but has to stay
    // attached after it.
    std::optional<LoopDevice> other;
    {
        // Held over both steps: between the detach and the new attach the node belongs to nobody
        // and could be taken for another image.
        LoopNodeLock nodeKept;
        ASSERT_TRUE(loop.detach());
        other.emplace(otherImage, node);
    }
    ASSERT_TRUE(other->ok()) << node << " was taken in the meantime";
    const std::string before = ShellCommand::md5sumOf(node);
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    // The refusal comes before the operation starts, so the state is "not run" with a cause, not a
    // failure.
    EXPECT_EQ(wipe->getStatus().state, osNotRun);
    EXPECT_EQ(wipe->getNotRunCause(), Operation::kCauseAnotherCard);
    EXPECT_EQ(ShellCommand::md5sumOf(node), before);
    // Looks at the file behind the device as well as at the node, so a write would show at either
    // place.
    EXPECT_EQ(ScratchFolder::read(otherImage), std::string(kBlocks * 512, 'o'));
}

TEST_F(LoopDeviceTest, ReadOnlyDeviceRefusesWritePassesCleanly) {
    const std::string image = scratch.write("card.img", std::string(256 * 512, '\x11'));
    LoopDevice loop(image, 512, true);
    ASSERT_TRUE(loop.ok());
    const std::string node = loop.node();
    finder.add(std::make_unique<TestDevice>("PD:ro", Devices::dcPhysical, node, 512, 256));

    // The write pass goes first so that the read pass after it also shows that a refused write
    // leaves the device usable.
    const OperationStatus write = run(makePatternOperation(okDiagnosticSequentialWrite, "PD:ro"));
    EXPECT_EQ(write.state, osFailed);
    EXPECT_EQ(write.result, resAccessDenied);
    const OperationStatus read = run(makePatternOperation(okDiagnosticRandomRead, "PD:ro"));
    EXPECT_EQ(read.state, osCompleted);
    EXPECT_EQ(ScratchFolder::read(image), std::string(256 * 512, '\x11'));
}

// Every write reaches the medium before the next one starts, with one flush of
// the device's cache per write (write-through opens cost two).
TEST_F(LoopDeviceTest, EveryWriteIsFlushedOnce) {
    const std::string image = scratch.write("card.img", std::string(4 << 20, '\0'));
    LoopDevice loop(image, 512);
    ASSERT_TRUE(loop.ok());
    // A negative count means the system gives none, and then nothing can be measured.
    const long long start = completedFlushes(loop.node());
    if (start < 0) GTEST_SKIP() << "the system does not count flushes";
    // A trial flush: one fdatasync on the node must raise the count by exactly one. Where it does
    // not, the numbers expected below would mean nothing.
    const int fd = ::open(loop.node().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::close(fd);
    if (completedFlushes(loop.node()) != start + 1) GTEST_SKIP() << "the device does not pass flushes on";
    finder.add(std::make_unique<TestDevice>("PD:loop", Devices::dcPhysical, loop.node(), 512, 8192));
    // The card has 8192 blocks, so units of 128, 256 and 1024 blocks give 64, 32 and 8 writes.
    struct Case { int32_t kind; uint32_t blocksPerUnit; long long writes; };
    // A write pass writes block 0 once before its units.
    for (const Case c : {Case{okDiagnosticSequentialWrite, 128, 64 + 1}, Case{okBenchmarkRandomWrite, 256, 32 + 1},
                         Case{okDiagnosticButterflyWrite, 1024, 8 + 1}}) {
        SCOPED_TRACE(Operation::getKindName(c.kind));
        auto operation = makePatternOperation(c.kind, "PD:loop");
        operation->setBlocksPerOperation(c.blocksPerUnit);
        operation->setMaxMB(4);
        const long long before = completedFlushes(loop.node());
        EXPECT_EQ(run(std::move(operation)).state, osCompleted);
        // The counter keeps running, so only the difference counts. The match is exact: one
        // further flush on opening or closing the device would fail it too.
        EXPECT_EQ(completedFlushes(loop.node()) - before, c.writes);
    }
}

// A card with a partition table: a write pass over the whole disk unmounts its
// partitions and holds the disk exclusively, which keeps every partition from
// being mounted or held until the run has ended.
class PartitionedCardTest : public LoopDeviceTest {
protected:
    // 16 MiB in 512-byte blocks, that is 32768.
    static constexpr uint64_t kBlocks = (16 << 20) / 512;

    void SetUp() override {
        LoopDeviceTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // or the rest would run without loop devices.
        if (IsSkipped()) return;
        if (!PartitionedLoopDevice::available()) GTEST_SKIP() << "sfdisk or partx is not installed";
        image = scratch.write("card.img", std::string(16 << 20, '\0'));
        // The first partition takes blocks 2048 to 14335. The second has no size and gets the
        // rest, 32768 - 14336 = 18432 blocks, matching the count registered for "LD:p2" below.
        card = std::make_unique<PartitionedLoopDevice>(
            image, "label: dos\nstart=2048, size=12288, type=c\nstart=14336, type=83\n", 2);
        ASSERT_TRUE(card->ok()) << "no partitioned loop device";
        TestDevice& first = finder.add(
            std::make_unique<TestDevice>("LD:p1", Devices::dcLogical, card->partition(1), 512, 12288));
        TestDevice& second = finder.add(
            std::make_unique<TestDevice>("LD:p2", Devices::dcLogical, card->partition(2), 512, kBlocks - 14336));
        TestDevice& disk =
            finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, card->node(), 512, kBlocks));
        // Ties both partitions to the disk's entry, so that an operation on "PD:card" can find the
        // volumes lying on it.
        disk.addVolume(&first);
        disk.addVolume(&second);
        mountPoint = scratch / "mnt";
        std::filesystem::create_directories(mountPoint);
    }
    void TearDown() override {
        // The order matters: an open descriptor keeps the mount busy, and a mounted partition
        // keeps the loop device in use. The checks are for tests skipped before these were set.
        if (busyFile >= 0) ::close(busyFile);
        if (!mountPoint.empty()) ShellCommand::run("umount " + quote(mountPoint) + " 2>/dev/null");
        card.reset();
        LoopDeviceTest::TearDown();
    }
    // Read-only, the file system itself never writes the card (a writable
    // mount rewrites its superblock whenever it syncs).
    bool mountFirstPartition(const std::string& mkfs, bool readOnly = false) {
        // False when either making the file system or mounting it fails; the tests turn that into
        // a skip. The path is extended because mkfs tools often lie in the sbin folders.
        return ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" " + mkfs + " " + quote(card->partition(1)) +
                                 " >/dev/null 2>&1").exitCode == 0 &&
               ShellCommand::run(std::string("mount ") + (readOnly ? "-r " : "") + quote(card->partition(1)) + " " +
                                 quote(mountPoint) + " 2>/dev/null")
                       .exitCode == 0;
    }
    bool isMounted(const std::string& point) {
        // The spaces around the path make it match a whole field, so "/x/mnt" is not found in
        // "/x/mnt2".
        return ShellCommand::run("grep -q ' " + point + " ' /proc/self/mountinfo").exitCode == 0;
    }
    static bool heldByOthers(const std::string& node) {
        // On a block device Linux refuses O_EXCL with EBUSY while it is mounted or held
        // exclusively, and a partition counts as held while its whole disk is. That includes a
        // descriptor of this same process, which is how a running operation is noticed. Other
        // errors, such as a missing node, give false.
        const int fd = ::open(node.c_str(), O_RDONLY | O_EXCL);
        if (fd >= 0) ::close(fd);
        return fd < 0 && errno == EBUSY;
    }

    std::string image;
    std::unique_ptr<PartitionedLoopDevice> card;
    std::string mountPoint;
    // -1 means nothing is open; TearDown closes any other value.
    int busyFile = -1;
};

// A volume's medium is its disk's: the file behind the loop device, also
// once renamed, and the disk's sequence number. A plain file has none.
TEST_F(PartitionedCardTest, AVolumeTellsItsDisksMedium) {
    const Devices::MediumIdentity disk = Devices::readMediumIdentity(card->node());
    EXPECT_NE(disk.sequence, 0u);
    // Compared with the resolved path, as the scratch folder may be reached through a symbolic
    // link.
    EXPECT_EQ(disk.backingFile, std::filesystem::canonical(image).string());
    EXPECT_NE(disk.backingInode, 0u);
    EXPECT_EQ(Devices::readMediumIdentity(card->partition(2)), disk);
    EXPECT_FALSE(Devices::readMediumIdentity(image).isKnown());
    // Renaming its file keeps the card what it is.
    std::filesystem::rename(image, scratch / "renamed.img");
    // The path reported for the file behind the device changes with the rename, so the two
    // identities can be equal only if the comparison does not rest on it.
    EXPECT_EQ(Devices::readMediumIdentity(card->node()), disk);
    std::filesystem::rename(scratch / "renamed.img", image);
}

TEST_F(PartitionedCardTest, WritePassOverTheWholeDisk) {
    if (!ShellCommand::haveTool("mkfs.ext2")) GTEST_SKIP() << "e2fsprogs is not installed";
    if (!mountFirstPartition("mkfs.ext2 -q")) GTEST_SKIP() << "mounting is not allowed here";

    OperationManager manager(finder);
    RecordingListener listener;
    Operation* write = nullptr;
    bool checked = false, partitionHeld = false, mountRefused = false;
    // Looks at the partitions from within the run, at the first progress told while the write is
    // running. The flag is set before the checks so that they are made once, and the read pass
    // later does not trigger them.
    listener.onProgress = [&](const std::string&) {
        if (checked || write->getStatus().state != osRunning) return;
        checked = true;
        // The operation was given only the whole disk, yet both partitions must be refused to
        // others.
        partitionHeld = heldByOthers(card->partition(1)) && heldByOthers(card->partition(2));
        mountRefused = ShellCommand::run("mount " + quote(card->partition(1)) + " " + quote(mountPoint) +
                                         " 2>/dev/null").exitCode != 0;
    };
    manager.addEventHandler(&listener);
    {
        auto operation = makePatternOperation(okDiagnosticSequentialWrite, "PD:card");
        operation->setBlocksPerOperation(1024);
        write = operation.get();
        manager.addOperation(std::move(operation));
        // Queued in the same run, so the disk goes from a writing to a reading operation without
        // the run ending in between.
        manager.addOperation(makePatternOperation(okDiagnosticSequentialRead, "PD:card"));
    }
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    const OperationStatus status = write->getStatus();
    EXPECT_EQ(status.state, osCompleted);
    EXPECT_EQ(status.result, resOK);
    EXPECT_EQ(manager.getOperation(1)->getStatus().state, osCompleted);
    // Tells a check that was never made from one that failed, since both flags below start as
    // false.
    EXPECT_TRUE(checked);
    EXPECT_TRUE(partitionHeld);
    EXPECT_TRUE(mountRefused);
    EXPECT_FALSE(isMounted(mountPoint)) << "unmounted before the write";
    EXPECT_FALSE(heldByOthers(card->node())) << "released after the run";

    // Every unit holds the same buffer, partition table and file system included.
    const std::string unitPath = scratch / "unit";
    ASSERT_EQ(ShellCommand::run("dd if=" + quote(card->node()) + " of=" + quote(unitPath) +
                                " bs=524288 count=1 iflag=direct status=none").exitCode, 0);
    std::string expected;
    const std::string unit = ScratchFolder::read(unitPath);
    // Units of 1024 blocks are 512 KiB, and 32768 / 1024 = 32 of them fill the 16 MiB.
    for (uint64_t i = 0; i < kBlocks / 1024; ++i) expected += unit;
    EXPECT_EQ(ShellCommand::run("cmp " + quote(scratch.write("expected", expected)) + " " + quote(card->node()))
                  .exitCode, 0);
}

// A partition that is mounted and kept busy cannot be unmounted: neither the
// disk nor the partition is written.
TEST_F(PartitionedCardTest, BusyMountedPartitionKeepsTheDiskUnwritten) {
    if (!ShellCommand::haveTool("mkfs.ext2") || !ShellCommand::haveTool("e2fsck")) {
        GTEST_SKIP() << "e2fsprogs is not installed";
    }
    if (!mountFirstPartition("mkfs.ext2 -q", true)) GTEST_SKIP() << "mounting is not allowed here";
    // An open descriptor on the mounted folder is enough to make an ordinary unmount fail as busy.
    busyFile = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(busyFile, 0);
    const std::string before = ShellCommand::md5sumOf(card->node(), "iflag=direct bs=1M");

    // Tried through the disk and through the mounted partition itself, as both ways must run into
    // the same mount.
    for (const std::string device : {"PD:card", "LD:p1"}) {
        for (int32_t kind : {okDiagnosticSequentialWrite, okBenchmarkRandomWrite}) {
            auto operation = makePatternOperation(kind, device);
            operation->setMaxMB(8);
            const OperationStatus status = run(std::move(operation));
            EXPECT_EQ(status.state, osFailed) << device;
            EXPECT_EQ(status.result, resSharingViolation) << device;
        }
    }
    // A refused pass must leave the mount in place, not take it away and then fail.
    EXPECT_TRUE(isMounted(mountPoint));
    EXPECT_EQ(ShellCommand::md5sumOf(card->node(), "iflag=direct bs=1M"), before);
    ::close(busyFile);
    // Set back so that TearDown does not close the same number a second time.
    busyFile = -1;
    ASSERT_EQ(ShellCommand::run("umount " + quote(mountPoint)).exitCode, 0);
    // With -f the file system is checked even if marked clean, and -n keeps the check from
    // changing anything. Exit code 0 means no errors were found.
    EXPECT_EQ(ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\" e2fsck -fn " + quote(card->partition(1)) +
                                " >/dev/null 2>&1").exitCode, 0);
}

// One run that writes a partition, then the whole disk, then a partition
// again: each write finds its device free, however the run held it before.
// The disk is written by restores of its own image, which keep its partition
// table (after a write pass over the disk its partitions would be gone).
TEST_F(PartitionedCardTest, RunWritingAPartitionAndItsDisk) {
    // A separate copy, so a restore does not read from the file it is writing to through the loop
    // device. SetUp has already put the partition table into the image, so the copy holds it.
    const std::string copy = scratch.write("card-copy.img", ScratchFolder::read(image));
    // The order makes the run change from partition to disk, back to a partition and to the disk
    // again. A hold left over from one step would make the next find its device busy.
    const char* ids[] = {"LD:p1", "PD:card", "LD:p2", "PD:card"};
    OperationManager manager(finder);
    std::vector<Operation*> operations;
    for (const char* id : ids) {
        std::unique_ptr<Operation> operation;
        // The first letter tells the kinds of id apart: "PD:" is the disk and gets a restore,
        // "LD:" a partition and gets a write pass.
        if (id[0] == 'P') {
            auto restore = std::make_unique<OperationRestore>(id);
            restore->setFileName(copy);
            operation = std::move(restore);
        } else {
            auto pass = makePatternOperation(okDiagnosticSequentialWrite, id);
            pass->setBlocksPerOperation(1024);
            operation = std::move(pass);
        }
        operations.push_back(operation.get());
        manager.addOperation(std::move(operation));
    }
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    for (size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(operations[i]->getStatus().state, osCompleted) << i << " " << ids[i];
        EXPECT_EQ(operations[i]->getStatus().result, resOK) << i << " " << ids[i];
    }
    // Once the run has ended, neither the disk nor the first partition may still be held.
    EXPECT_FALSE(heldByOthers(card->node()));
    EXPECT_FALSE(heldByOthers(card->partition(1)));
}

}  // namespace
