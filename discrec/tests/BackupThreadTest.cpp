/*
 * Runs BackupThread against a fake disk and checks the result code, the count of copied blocks,
 * the progress and the bytes left in the image. Most tests plug a disk whose node is a scratch
 * file, start the thread, wait for its end and compare the image with that file. The last two
 * replace the reader with one held at a gate, so that they can act while a read is pending. With
 * 512-byte blocks the expected numbers rest on chunks of 1024 blocks, and a chunk counts as copied
 * only once it is wholly written.
 */
#include "discrec/BackupThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "engine/SourceList.h"
#include "enginetesting/FakeDeviceManager.h"
#include "enginetesting/GatedBlockReader.h"
#include "enginetesting/MemoryBlockReader.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using TestSupport::randomBytes;

using namespace std::chrono_literals;

// Gives up after 2000 sleeps of 5 ms, about 10 s, without reporting it; a copy that hangs shows up
// in the checks that follow.
void waitForEnd(BackupThread& thread) {
    for (int i = 0; i < 2000 && !thread.hasEnded(); ++i) std::this_thread::sleep_for(5ms);
}

// A disk of the fake device manager whose node is a file in the scratch folder.
class BackupThreadTest : public ::testing::Test {
protected:
    // Each call uses the same identifier, so a test can call it again for its next case. The
    // returned reference belongs to the list in sources and must not be used after that list is
    // reset.
    const KX::Source& plugDisk(const std::string& nodePath, uint64_t blockCount, uint32_t blockSize = 512) {
        EngineTesting::FakeDeviceSetup setup;
        setup.identifier = "PD:disk";
        setup.uniquePath = nodePath;
        setup.blockSize = blockSize;
        setup.blockCount = blockCount;
        manager->plugPhysical(setup);
        EXPECT_EQ(sources->refreshSources(), resOK);
        return *sources->getDeviceAt(0);
    }

    ScratchFolder scratch;
    std::unique_ptr<EngineTesting::FakeDeviceManager> manager =
        std::make_unique<EngineTesting::FakeDeviceManager>();
    // Declared after manager because it is built from it; members are destroyed in reverse, so the
    // list goes before the manager it refers to.
    std::unique_ptr<KX::SourceList> sources = std::make_unique<KX::SourceList>(*manager);
};

TEST_F(BackupThreadTest, CopiesEveryBlockInChunks) {
    struct Case { uint64_t blocks; uint32_t blockSize; };
    // An empty disk, less than one chunk, one block more than a full chunk, and a disk with larger
    // blocks. All cases write to the same image path, so from the second on the image already
    // exists and the default for existing files has to allow replacing it.
    for (const Case c : {Case{0, 512}, Case{100, 512}, Case{1025, 512}, Case{2049, 4096}}) {
        SCOPED_TRACE(c.blocks);
        const std::string node = scratch.write("node", randomBytes(c.blocks * c.blockSize, 3));
        const std::string image = scratch / "Backup.IMG";
        BackupThread backup(plugDisk(node, c.blocks, c.blockSize), image);
        EXPECT_EQ(backup.getProgress(), 0);
        ASSERT_TRUE(backup.start());
        waitForEnd(backup);
        EXPECT_EQ(backup.getResult(), resOK);
        // An empty disk must end at 100 as well, although 0 of 0 blocks has no percentage.
        EXPECT_EQ(backup.getProgress(), 100);
        EXPECT_EQ(backup.getBlocksCopied(), c.blocks);
        EXPECT_EQ(std::filesystem::file_size(image), c.blocks * c.blockSize);
        if (ShellCommand::haveTool("cmp")) {
            EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(node) + " " +
                                        ShellCommand::quote(image)).exitCode, 0);
        } else {
            EXPECT_EQ(ScratchFolder::read(node), ScratchFolder::read(image));
        }
    }
}

TEST_F(BackupThreadTest, ExistingImageIsTruncatedOnlyWhenChosen) {
    const std::string node = scratch.write("node", randomBytes(512 * 10, 4));
    // The old image is five times the size of the disk, so bytes left over from a missing
    // truncation would make the final comparison fail.
    const std::string image = scratch.write("Backup.IMG", std::string(512 * 50, 'x'));
    {
        BackupThread refused(plugDisk(node, 10), image, false);
        refused.start();
        waitForEnd(refused);
        EXPECT_EQ(refused.getResult(), resAlreadyExists);
        EXPECT_EQ(ScratchFolder::read(image), std::string(512 * 50, 'x'));
    }
    BackupThread chosen(plugDisk(node, 10), image, true);
    chosen.start();
    waitForEnd(chosen);
    EXPECT_EQ(chosen.getResult(), resOK);
    EXPECT_EQ(ScratchFolder::read(image), ScratchFolder::read(node));
}

TEST_F(BackupThreadTest, OpenFailuresCreateNoImage) {
    const std::string node = scratch.write("node", randomBytes(512 * 4, 5));
    struct Case { std::string node; std::string image; ResultCode expected; };
    // Either end can fail: first the source node is missing, then the target's folder is, while
    // the source is there.
    const Case cases[] = {
        {scratch / "missing-node", scratch / "a.IMG", resNotFound},
        {node, scratch / "no-folder/a.IMG", resDirectoryNotFound},
    };
    for (const Case& c : cases) {
        BackupThread backup(plugDisk(c.node, 4), c.image);
        backup.start();
        waitForEnd(backup);
        EXPECT_EQ(backup.getResult(), c.expected) << c.node << " -> " << c.image;
        EXPECT_FALSE(std::filesystem::exists(c.image));
        // Checked while the thread object still exists, so a reader must be released by the end of
        // the run and not just by the destructor.
        EXPECT_EQ(manager->getLiveReaderCount(), 0);
    }
}

// The device claims 4000 blocks but its medium ends at 3000: the third chunk
// (blocks 2048..3071) comes back short and ends the copy after two chunks.
TEST_F(BackupThreadTest, ReadErrorKeepsTheChunksBefore) {
    const std::string node = scratch.write("node", randomBytes(512 * 3000, 6));
    const std::string image = scratch / "Backup.IMG";
    BackupThread backup(plugDisk(node, 4000), image);
    backup.start();
    waitForEnd(backup);
    EXPECT_EQ(backup.getResult(), resIncompleteIO);
    // The third chunk could deliver blocks 2048 to 2999, but none of these 952 is written or
    // counted.
    EXPECT_EQ(backup.getBlocksCopied(), 2048u);
    EXPECT_EQ(std::filesystem::file_size(image), 2048u * 512);
    // 2048 of 4000 blocks is 51.2 percent, rounded down.
    EXPECT_EQ(backup.getProgress(), 51);
    EXPECT_EQ(ScratchFolder::read(image), ScratchFolder::read(node).substr(0, 2048 * 512));
}

// The target's disk fills up in the second chunk: the image keeps the first
// chunk and part of the second.
TEST_F(BackupThreadTest, FullTargetIsIncompleteIO) {
    const std::string node = scratch.write("node", randomBytes(512 * 2048, 7));
    const std::string image = scratch / "Backup.IMG";
    const KX::Source& source = plugDisk(node, 2048);
    BackupThread backup(source, image);
    {
        // Allows the first chunk of 524288 bytes and 1000 bytes of the second. The inner scope
        // keeps the limit to the copy itself.
        FileSizeLimit limit(1024 * 512 + 1000);
        backup.start();
        waitForEnd(backup);
    }
    EXPECT_EQ(backup.getResult(), resIncompleteIO);
    // The 1000 bytes of the second chunk are in the image but not in the count, so progress is
    // 1024 of 2048 blocks, or 50.
    EXPECT_EQ(backup.getBlocksCopied(), 1024u);
    EXPECT_EQ(backup.getProgress(), 50);
    EXPECT_EQ(ScratchFolder::read(image), ScratchFolder::read(node).substr(0, 1024 * 512 + 1000));
}

// Reads through a gate the test controls, so the copy can be held mid-way.
class GatedBackupThread : public BackupThread {
public:
    GatedBackupThread(const KX::Source& source, std::string target, std::vector<uint8_t> medium)
        : BackupThread(source, std::move(target)), m_memory(std::move(medium), 512), m_gate(m_memory) {}
    // The gate opens first, since a thread held in a read could not notice the stop request. The
    // wait has to happen here and not in the base class: by the time that destructor runs, m_gate
    // and m_memory are gone while the thread might still read through them.
    ~GatedBackupThread() override {
        m_gate.open();
        requestStop();
        wait();
    }
    EngineTesting::GatedBlockReader& gate() { return m_gate; }

protected:
    ResultCode openSource(std::unique_ptr<Utils::BlockReader>& reader) override {
        // The thread receives a reader of its own to delete, while the gate stays a member that
        // the test can still reach.
        reader = std::make_unique<Forward>(m_gate);
        return resOK;
    }

private:
    struct Forward : Utils::BlockReader {
        explicit Forward(Utils::BlockReader& inner) : inner(inner) {}
        uint64_t getBlockCount() const override { return inner.getBlockCount(); }
        uint32_t getBlockSize() const override { return inner.getBlockSize(); }
        uint32_t getOptimalBlockCount() const override { return 0; }
        ResultCode read(uint64_t first, uint32_t count, void* buffer) override {
            return inner.read(first, count, buffer);
        }
        Utils::BlockReader& inner;
    };
    // Must stay before m_gate, which is built on it and destroyed first.
    EngineTesting::MemoryBlockReader m_memory;
    EngineTesting::GatedBlockReader m_gate;
};

// The source's device disappears (rescan, manager gone) while a read is held;
// a stop request seen after that read leaves the chunk unwritten.
TEST_F(BackupThreadTest, SourceDeletedMidCopyThenStoppedEndsCleanly) {
    const std::string medium = randomBytes(512 * 3000, 8);
    const std::string image = scratch / "Backup.IMG";
    GatedBackupThread backup(plugDisk(scratch.write("node", medium), 3000), image,
                             std::vector<uint8_t>(medium.begin(), medium.end()));
    // One read passes and the second is held, so exactly one chunk can be written before the test
    // goes on.
    backup.gate().allow(1);
    ASSERT_TRUE(backup.start());
    // The second arrival shows that the first chunk is done and the thread now sits in its next
    // read.
    ASSERT_TRUE(backup.gate().waitForArrivals(2, 5000));
    manager->unplug("PD:disk");
    ASSERT_EQ(sources->refreshSources(), resOK);
    // The list goes before the manager it was built from, the same order as in the fixture's own
    // destruction.
    sources.reset();
    manager.reset();
    // Requested before the gate opens; the other way round the thread could write the second chunk
    // before it sees the stop.
    backup.requestStop();
    backup.gate().open();
    waitForEnd(backup);
    EXPECT_EQ(backup.getResult(), resCancelled);
    EXPECT_EQ(backup.getBlocksCopied(), 1024u);
    // 1024 of 3000 blocks is 34.1 percent, rounded down.
    EXPECT_EQ(backup.getProgress(), 34);
    EXPECT_EQ(ScratchFolder::read(image), medium.substr(0, 1024 * 512));
}

TEST_F(BackupThreadTest, BusyWhileRunning) {
    const std::string medium = randomBytes(512 * 2048, 9);
    GatedBackupThread backup(plugDisk(scratch.write("node", medium), 2048), scratch / "b.IMG",
                             std::vector<uint8_t>(medium.begin(), medium.end()));
    backup.start();
    // No read has been allowed, so the thread stays in its first one and the two checks below
    // cannot race with the end of the copy.
    ASSERT_TRUE(backup.gate().waitForArrivals(1, 5000));
    EXPECT_EQ(backup.getResult(), resBusy);
    EXPECT_FALSE(backup.hasEnded());
    backup.gate().open();
    waitForEnd(backup);
    EXPECT_EQ(backup.getResult(), resOK);
}

}  // namespace
