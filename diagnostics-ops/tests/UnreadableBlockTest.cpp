// Read passes and backups of a card with single unreadable blocks, served
// through FUSE (unreadable_image_fs) as an image file and, with root, through
// a loop device over it: the failure names only the block that cannot be
// read, progress stops where the operation did, and a backup keeps every block
// before it; blocks whose requests fail only when first asked are all read,
// also where their failures take so long that the backup passes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <thread>
#include <chrono>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "testsupport/LoopDevice.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/UnreadableImage.h"

namespace {

constexpr uint32_t kCardBlockSize = 512;
constexpr uint64_t kCardBlocks = 4100;  // no multiple of a pass's unit nor of a backup's chunk
constexpr uint32_t kPassUnit = 16;

class UnreadableBlockTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef UNREADABLE_IMAGE_FS
        GTEST_SKIP() << "built without the unreadable_image_fs helper";
#endif
        OperationPatternIO::setSettleMilliseconds(0);
        card = scratch.write("card.img", TestSupport::randomBytes(kCardBlocks * kCardBlockSize, 11));
    }
    void TearDown() override { OperationPatternIO::setSettleMilliseconds(100); }

    // The card's bytes from block 0 up to `blocks`.
    std::string cardStart(uint64_t blocks) {
        const std::string path = scratch / "expected.img";
        ShellCommand::run("head -c " + std::to_string(blocks * kCardBlockSize) + " " + ShellCommand::quote(card) +
                          " > " + ShellCommand::quote(path));
        return path;
    }

    // The served file, and with root a loop device over it (kept in `loop`).
    static std::vector<std::string> nodesOf(const UnreadableImage& served, std::optional<LoopDevice>& loop) {
        if (LoopDevice::available()) loop.emplace(served.path(), kCardBlockSize, true);
        std::vector<std::string> nodes{served.path()};
        if (loop && loop->ok()) nodes.push_back(loop->node());
        return nodes;
    }

    ScratchFolder scratch;
    TestFinder finder;
    std::string card;
};

TEST_F(UnreadableBlockTest, FailuresNameOnlyTheUnreadableBlock) {
#ifdef UNREADABLE_IMAGE_FS
    // First block, the last block of the first backup chunk (and of a pass
    // unit), the first of the next, the middle, the card's last block.
    for (const uint64_t bad : {uint64_t{0}, uint64_t{1023}, uint64_t{1024}, uint64_t{2050}, kCardBlocks - 1}) {
        UnreadableImage served(UNREADABLE_IMAGE_FS, card, bad * kCardBlockSize, kCardBlockSize);
        if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
        std::optional<LoopDevice> loop;
        for (const std::string& node : nodesOf(served, loop)) {
            SCOPED_TRACE("bad block " + std::to_string(bad) + " on " + node);
            finder.add(std::make_unique<TestDevice>("PD:failing", Devices::dcPhysical, node, kCardBlockSize,
                                                    kCardBlocks));
            for (int32_t kind : {okDiagnosticSequentialRead, okDiagnosticRandomRead, okDiagnosticButterflyRead}) {
                SCOPED_TRACE(Operation::getKindName(kind));
                auto operation = makePatternOperation(kind, "PD:failing");
                operation->setBlocksPerOperation(kPassUnit);
                EndedOperation ended = runAndExport(finder, std::move(operation));
                EXPECT_EQ(ended.status.state, osFailed);
                EXPECT_NE(ended.status.result, resOK);
                EXPECT_EQ(ended.properties.get("OperationFailedBlock"), std::to_string(bad));
                EXPECT_EQ(ended.properties.get("OperationFailedBlockCount"), "1");
                EXPECT_EQ(ended.properties.get("OperationFailedOffset"), std::to_string(bad * kCardBlockSize));
                // Every block read before the failure counts, the failed one never.
                EXPECT_EQ(ended.status.ioByteCount, ended.status.currentSector * kCardBlockSize);
                EXPECT_LT(ended.status.currentSector, kCardBlocks);
                if (kind == okDiagnosticSequentialRead) {
                    EXPECT_EQ(ended.status.currentSector, bad);
                }
                exportOperationStatus(ended.status, ended.properties);
                EXPECT_NE(ended.properties.get("OperationStatusProgressPercent"), "100");
            }

            const std::string image = scratch / "Backup.IMG";
            auto backup = std::make_unique<OperationBackup>("PD:failing");
            backup->setFileName(image);
            OperationBackup* raw = backup.get();
            OperationManager manager(finder);
            manager.addOperation(std::move(backup));
            manager.start();
            ASSERT_TRUE(runToEnd(manager));
            const OperationStatus status = raw->getStatus();
            Translation::Variables variables;
            raw->exportProperties(variables);
            exportOperationStatus(status, variables);
            EXPECT_EQ(status.state, osFailed);
            EXPECT_EQ(status.currentSector, bad);
            EXPECT_EQ(variables.get("OperationFailedBlock"), std::to_string(bad));
            EXPECT_EQ(variables.get("OperationFailedBlockCount"), "1");
            EXPECT_FLOAT_EQ(status.progress, static_cast<float>(bad) / kCardBlocks);
            EXPECT_NE(variables.get("OperationStatusProgressPercent"), "100");
            // The image holds the card up to the unreadable block, under its
            // partial name.
            const std::string partial = scratch / "Backup.partial.IMG";
            EXPECT_EQ(raw->getFileName(), partial);
            EXPECT_FALSE(std::filesystem::exists(image));
            ASSERT_TRUE(std::filesystem::exists(partial));
            EXPECT_EQ(std::filesystem::file_size(partial), bad * kCardBlockSize);
            EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(cardStart(bad)) + " " +
                                        ShellCommand::quote(partial)).exitCode, 0);
            std::filesystem::remove(partial);
            finder.remove("PD:failing");
        }
    }
#endif
}

// A run of unreadable blocks inside one unit is named whole; the blocks after
// it in the unit are not.
TEST_F(UnreadableBlockTest, AFailureNamesTheRunOfUnreadableBlocks) {
#ifdef UNREADABLE_IMAGE_FS
    // Blocks 37 to 40 fail, and block 41 only in its first byte.
    UnreadableImage served(UNREADABLE_IMAGE_FS, card, 37 * kCardBlockSize, 4 * kCardBlockSize + 1);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    finder.add(std::make_unique<TestDevice>("PD:failing", Devices::dcPhysical, served.path(), kCardBlockSize,
                                            kCardBlocks));
    auto operation = makePatternOperation(okDiagnosticSequentialRead, "PD:failing");
    operation->setBlocksPerOperation(64);
    const EndedOperation ended = runAndExport(finder, std::move(operation));
    EXPECT_EQ(ended.status.state, osFailed);
    EXPECT_EQ(ended.status.currentSector, 37u);
    EXPECT_EQ(ended.properties.get("OperationFailedBlock"), "37");
    EXPECT_EQ(ended.properties.get("OperationFailedBlockCount"), "5");
#endif
}

// A reader whose every request over 128 KiB of the card fails the first time
// it is asked and works the second, each failure answered after 2 ms: with
// half a second for the area without a block read (its first asks alone take
// longer), a backup holds the whole card byte for byte and a read pass ends
// without a failure.
TEST_F(UnreadableBlockTest, ARequestThatFailsItsFirstAskIsReadTheSecond) {
#ifdef UNREADABLE_IMAGE_FS
    for (const bool throughLoop : {false, true}) {
        for (const bool backup : {true, false}) {
            UnreadableImage served(UNREADABLE_IMAGE_FS, card, {{1000 * kCardBlockSize, 256 * kCardBlockSize}},
                                   UnreadableImage::Fault::failFirstAsk, 2);
            if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
            std::optional<LoopDevice> loop;
            const std::vector<std::string> nodes = nodesOf(served, loop);
            if (throughLoop && nodes.size() < 2) continue;
            const std::string node = nodes[throughLoop ? 1 : 0];
            SCOPED_TRACE(std::string(backup ? "backup" : "read pass") + " on " + node);
            finder.add(std::make_unique<TestDevice>("PD:flaky", Devices::dcPhysical, node, kCardBlockSize,
                                                    kCardBlocks));
            const std::string image = scratch / "Flaky.IMG";
            std::unique_ptr<OperationIO> operation;
            if (backup) {
                auto made = std::make_unique<OperationBackup>("PD:flaky");
                made->setFileName(image);
                operation = std::move(made);
            } else {
                auto made = makePatternOperation(okDiagnosticSequentialRead, "PD:flaky");
                made->setBlocksPerOperation(kPassUnit);
                operation = std::move(made);
            }
            operation->setAreaReadBudgetMs(500);
            OperationIO* raw = operation.get();
            OperationManager manager(finder);
            manager.addOperation(std::move(operation));
            manager.start();
            ASSERT_TRUE(runToEnd(manager, 120000));
            Translation::Variables variables;
            raw->exportProperties(variables);
            EXPECT_EQ(raw->getStatus().state, osCompleted) << variables.get("OperationFailedBlock");
            if (backup) {
                EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(card) + " " + ShellCommand::quote(image))
                              .exitCode,
                          0);
                std::filesystem::remove(image);
            }
            finder.remove("PD:flaky");
        }
    }
#endif
}

// The same reader over 256 KiB across two of the backup's chunks, each
// failure answered after 150 ms: the time for the area runs out on first asks
// (the 10 s without a block read allow a sixth of them), so the backup passes
// it, reads the rest of the card and asks the area again, each failed request
// again at once where one asked again has read. The image is the whole card,
// byte for byte, under the name chosen, and the server's log shows the card's
// last block read before the area's last.
TEST_F(UnreadableBlockTest, ABackupPassesASlowFlakyAreaAndReadsItOnceTheRestIsRead) {
#ifdef UNREADABLE_IMAGE_FS
    constexpr uint64_t kAreaFirst = 800, kAreaBlocks = 512;
    for (const bool throughLoop : {false, true}) {
        UnreadableImage served(UNREADABLE_IMAGE_FS, card, {{kAreaFirst * kCardBlockSize, kAreaBlocks * kCardBlockSize}},
                               UnreadableImage::Fault::failFirstAsk, 150);
        if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
        std::optional<LoopDevice> loop;
        const std::vector<std::string> nodes = nodesOf(served, loop);
        if (throughLoop && nodes.size() < 2) continue;
        const std::string node = nodes[throughLoop ? 1 : 0];
        SCOPED_TRACE(node);
        finder.add(std::make_unique<TestDevice>("PD:flaky", Devices::dcPhysical, node, kCardBlockSize, kCardBlocks));
        const std::string image = scratch / "Flaky.IMG";
        auto backup = std::make_unique<OperationBackup>("PD:flaky");
        backup->setFileName(image);
        OperationBackup* raw = backup.get();
        OperationManager manager(finder);
        manager.addOperation(std::move(backup));
        manager.start();
        ASSERT_TRUE(runToEnd(manager, 240000));
        Translation::Variables variables;
        raw->exportProperties(variables);
        EXPECT_EQ(raw->getStatus().state, osCompleted) << variables.get("OperationFailedBlock");
        EXPECT_EQ(variables.get("OperationFailedBlockCount"), "");
        EXPECT_EQ(raw->getFileName(), image);
        EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(card) + " " + ShellCommand::quote(image)).exitCode, 0);
        const auto touches = [](const UnreadableImage::Request& r, uint64_t first, uint64_t end) {
            return r.error == 0 && r.offset < end * kCardBlockSize && r.offset + r.length > first * kCardBlockSize;
        };
        const std::vector<UnreadableImage::Request> requests = served.requests();
        size_t cardEnd = requests.size(), areaLast = 0;
        for (size_t i = 0; i < requests.size(); ++i) {
            // The backup's read of the card's last chunk (not the system's page-sized probes).
            if (cardEnd == requests.size() && requests[i].length >= 64 * kCardBlockSize &&
                touches(requests[i], kCardBlocks - 1, kCardBlocks))
                cardEnd = i;
            if (touches(requests[i], kAreaFirst, kAreaFirst + kAreaBlocks)) areaLast = i;
        }
        EXPECT_LT(cardEnd, areaLast) << "the area was read whole before the rest of the card";
        std::filesystem::remove(image);
        finder.remove("PD:flaky");
    }
#endif
}

// The first 64 KiB of the card wait 2 s per read and fail, as a failing card
// in a reader: Cancel ends a backup and a read pass once the read under way
// returns (the search for the unreadable blocks asks nothing more), and each
// says Cancelled. The backup's image never carries the name chosen meanwhile
// and is kept under its partial name.
TEST_F(UnreadableBlockTest, CancelEndsTheSearchOfAHangingAreaAfterTheReadUnderWay) {
#ifdef UNREADABLE_IMAGE_FS
    UnreadableImage served(UNREADABLE_IMAGE_FS, card, 0, 128 * kCardBlockSize, EIO, 2000);
    if (served.path().empty()) GTEST_SKIP() << "no FUSE mount here";
    std::optional<LoopDevice> loop;
    for (const std::string& node : nodesOf(served, loop)) {
        for (const bool backup : {true, false}) {
            SCOPED_TRACE(std::string(backup ? "backup" : "read pass") + " on " + node);
            finder.add(std::make_unique<TestDevice>("PD:hanging", Devices::dcPhysical, node, kCardBlockSize,
                                                    kCardBlocks));
            const std::string image = scratch / "Hanging.IMG";
            std::unique_ptr<Operation> operation;
            if (backup) {
                auto made = std::make_unique<OperationBackup>("PD:hanging");
                made->setFileName(image);
                operation = std::move(made);
            } else {
                auto made = makePatternOperation(okDiagnosticSequentialRead, "PD:hanging");
                made->setBlocksPerOperation(kPassUnit);
                operation = std::move(made);
            }
            Operation* raw = operation.get();
            OperationManager manager(finder);
            manager.addOperation(std::move(operation));
            manager.start();
            // Into the hanging area: 128 blocks, each read of them 2 s; block by
            // block they would take minutes.
            for (int i = 0; i < 500 && raw->getStatus().state != osRunning; ++i) {
                manager.update();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(std::filesystem::exists(image));
            manager.requestCancel();
            ASSERT_TRUE(runToEnd(manager, 60000));
            const OperationStatus status = raw->getStatus();
            EXPECT_EQ(status.state, osFailed);
            EXPECT_EQ(status.result, resCancelled);
            if (backup) {
                const std::string partial = scratch / "Hanging.partial.IMG";
                EXPECT_FALSE(std::filesystem::exists(image));
                EXPECT_TRUE(std::filesystem::exists(partial));
                std::filesystem::remove(partial);
            }
            finder.remove("PD:hanging");
        }
    }
#endif
}

}  // namespace
