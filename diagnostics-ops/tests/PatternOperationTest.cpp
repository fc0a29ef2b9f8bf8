#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationManager.h"
#include "framework/TranslationVariables.h"
#include "platform/DirectDevice.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

class PatternOperationTest : public ::testing::Test {
protected:
    void SetUp() override { OperationPatternIO::setSettleMilliseconds(0); }
    void TearDown() override { OperationPatternIO::setSettleMilliseconds(100); }

    // An image of `blocks` blocks of 0xFF bytes (above anything a pass writes).
    std::string makeImage(uint64_t blocks, uint32_t blockSize, const std::string& name = "card.img") {
        return scratch.write(name, std::string(blocks * blockSize, '\xFF'));
    }

    // Runs the operation alone through a manager.
    OperationStatus run(std::unique_ptr<Operation> operation) {
        return runAlone(finder, std::move(operation));
    }

    ScratchFolder scratch;
    TestFinder finder;
};

TEST_F(PatternOperationTest, BenchmarkRegion) {
    struct Case { int32_t kind; int32_t startPercent; int32_t maxMB; uint64_t start; uint64_t blocks; };
    const Case cases[] = {
        {okBenchmarkSequentialRead, 25, 2, 2000, 4096},
        {okBenchmarkSequentialRead, 50, 2, 3914, 4096},
        {okBenchmarkButterflyWrite, 50, 2, 3914, 4096},
        {okBenchmarkRandomRead, 50, 2, 0, 4096},
        {okBenchmarkRandomWrite, 25, 2, 0, 4096},
        // Larger than the device, and the diagnostics: every block, the last
        // unit of 10 blocks.
        {okBenchmarkSequentialRead, 0, 100, 0, 8010},
        {okBenchmarkRandomWrite, 0, 100, 0, 8010},
        {okDiagnosticSequentialRead, 50, 1, 0, 8010},
    };
    TestDevice device("PD:x", Devices::dcPhysical, "unused", 512, 8010);
    for (const Case& c : cases) {
        auto operation = makePatternOperation(c.kind, "PD:x");
        operation->setBlocksPerOperation(16);
        operation->setStartPositionPercent(c.startPercent);
        operation->setMaxMB(c.maxMB);
        ASSERT_EQ(operation->initialize(device), resOK);
        EXPECT_EQ(operation->getRegionStart(), c.start) << c.kind << " at " << c.startPercent;
        EXPECT_EQ(operation->getBlockCount(), c.blocks);
        EXPECT_EQ(operation->getUnitCount(), (c.blocks + 15) / 16);
        EXPECT_EQ(operation->getUnitsPerStep(), 64u);
        operation->finalize();
    }
    auto big = makePatternOperation(okDiagnosticSequentialRead, "PD:x");
    big->setBlocksPerOperation(2048);
    ASSERT_EQ(big->initialize(device), resOK);
    EXPECT_EQ(big->getUnitsPerStep(), 1u);
    EXPECT_EQ(big->getBlockCount(), 8010u);
    EXPECT_EQ(big->getUnitCount(), 4u);
}

// Every pass over an image file whose last unit is cut short: reads leave it
// alone, writes fill every block (block 0 first) with one buffer of bytes
// 0..127, the last unit with the buffer's start.
TEST_F(PatternOperationTest, EveryPassOverAnImageFile) {
    constexpr uint32_t kBlockSize = 512, kPerUnit = 4;
    constexpr uint64_t kBlocks = 1030;  // a last unit of two blocks
    for (int32_t kind = 0; kind < 12; ++kind) {
        SCOPED_TRACE(Operation::getKindName(kind));
        const std::string path = makeImage(kBlocks, kBlockSize);
        finder.add(std::make_unique<TestDevice>("PD:img", Devices::dcPhysical, path, kBlockSize, kBlocks));
        auto operation = makePatternOperation(kind, "PD:img");
        operation->setBlocksPerOperation(kPerUnit);
        operation->setMaxMB(16);
        const OperationStatus status = run(std::move(operation));
        EXPECT_EQ(status.state, osCompleted);
        EXPECT_EQ(status.result, resOK);
        EXPECT_FLOAT_EQ(status.progress, 1.0f);
        EXPECT_EQ(status.currentSector, kBlocks);
        EXPECT_EQ(status.ioByteCount, kBlocks * kBlockSize);

        const std::string after = ScratchFolder::read(path);
        ASSERT_EQ(after.size(), kBlocks * kBlockSize);
        if (!Operation::isWriteKind(kind)) {
            EXPECT_EQ(after, std::string(kBlocks * kBlockSize, '\xFF'));
            continue;
        }
        const std::string unit = after.substr(0, kPerUnit * kBlockSize);
        for (char c : unit) ASSERT_LE(static_cast<unsigned char>(c), 127);
        std::string expected;
        for (int i = 0; i < 257; ++i) expected += unit;
        expected += unit.substr(0, 2 * kBlockSize);
        const std::string expectedPath = scratch.write("expected.img", expected);
        if (ShellCommand::haveTool("cmp")) {
            EXPECT_EQ(ShellCommand::run("cmp " + ShellCommand::quote(expectedPath) + " " + ShellCommand::quote(path))
                          .exitCode, 0);
        } else {
            EXPECT_EQ(after, expected);
        }
    }
}

// A write pass whose region starts elsewhere still writes block 0 first; the
// bytes of that block are not counted.
TEST_F(PatternOperationTest, WritePassWritesBlockZeroOutsideItsRegion) {
    const std::string path = makeImage(8000, 512);
    finder.add(std::make_unique<TestDevice>("PD:img", Devices::dcPhysical, path, 512, 8000));
    auto operation = makePatternOperation(okBenchmarkSequentialWrite, "PD:img");
    operation->setBlocksPerOperation(16);
    operation->setStartPositionPercent(25);
    operation->setMaxMB(2);
    const OperationStatus status = run(std::move(operation));
    EXPECT_EQ(status.state, osCompleted);
    EXPECT_EQ(status.ioByteCount, 4096u * 512);
    const std::string after = ScratchFolder::read(path);
    EXPECT_NE(after.substr(0, 512), std::string(512, '\xFF'));
    EXPECT_EQ(after.substr(512, 1488 * 512), std::string(1488 * 512, '\xFF'));
    EXPECT_EQ(after.substr(2000 * 512, 512), after.substr(0, 512));
    EXPECT_EQ(after.substr(6096 * 512), std::string(1904 * 512, '\xFF'));
}

// A cancel that reached the worker while a step was being begun (a slow
// card's block-0 write takes seconds) starts no transfer of that step: the
// write passes leave the card as it was, the reads count nothing.
TEST_F(PatternOperationTest, AStepBegunAfterACancelStartsNoTransfer) {
    for (const int32_t kind : {okDiagnosticSequentialWrite, okBenchmarkRandomWrite, okDiagnosticSequentialRead}) {
        SCOPED_TRACE(Operation::getKindName(kind));
        const std::string path = makeImage(4096, 512);
        TestDevice device("PD:img", Devices::dcPhysical, path, 512, 4096);
        auto operation = makePatternOperation(kind, "PD:img");
        operation->setBlocksPerOperation(16);
        operation->setMaxMB(1);
        const std::atomic<bool> cancelled{true};
        operation->watchCancel(&cancelled);
        ASSERT_EQ(operation->initialize(device), resOK);
        Platform::DirectDevice handle;
        ASSERT_EQ(handle.open(path, true, false), 0);
        EXPECT_FALSE(operation->step(handle));
        operation->finalize();
        EXPECT_EQ(operation->getStatus().ioByteCount, 0u);
        EXPECT_EQ(operation->getStatus().currentSector, 0u);
        EXPECT_EQ(ScratchFolder::read(path), std::string(4096 * 512, '\xFF'));
    }
}

TEST_F(PatternOperationTest, FailuresEndTheOperation) {
    struct Case {
        const char* name;
        int32_t kind;
        uint64_t fileBlocks;    // what the image holds
        uint64_t deviceBlocks;  // what the device claims
        uint32_t perUnit;
        ResultCode expected;  // nothing is written in any case
        const char* failedBlock;  // the first block of the transfer that failed
        const char* failedCount;  // and its blocks
    };
    const Case cases[] = {
        {"truncated image, read", okDiagnosticSequentialRead, 200, 256, 4, resIncompleteIO, "200", "4"},
        {"truncated image, butterfly read", okDiagnosticButterflyRead, 200, 256, 4, resIncompleteIO, "252", "4"},
        {"short last unit gone, read", okDiagnosticSequentialRead, 256, 258, 4, resIncompleteIO, "256", "2"},
        {"short last unit gone, random", okDiagnosticRandomRead, 256, 258, 4, resIncompleteIO, "256", "2"},
        {"empty device", okDiagnosticSequentialWrite, 0, 0, 4, resInvalidParameter, "", ""},
        {"empty device, random", okDiagnosticRandomWrite, 0, 0, 4, resInvalidParameter, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeImage(c.fileBlocks, 512);
        finder.add(std::make_unique<TestDevice>("PD:img", Devices::dcPhysical, path, 512, c.deviceBlocks));
        auto operation = makePatternOperation(c.kind, "PD:img");
        operation->setBlocksPerOperation(c.perUnit);
        const EndedOperation ended = runAndExport(finder, std::move(operation));
        EXPECT_EQ(ended.status.state, osFailed);
        EXPECT_EQ(ended.status.result, c.expected);
        // Where the unreadable area is.
        const Translation::Variables& variables = ended.properties;
        EXPECT_EQ(variables.get("OperationFailedBlock"), c.failedBlock);
        EXPECT_EQ(variables.get("OperationFailedBlockCount"), c.failedCount);
        if (*c.failedBlock) {
            EXPECT_EQ(variables.get("OperationFailedOffset"), std::to_string(std::stoi(c.failedBlock) * 512));
        }
        EXPECT_EQ(ScratchFolder::read(path), std::string(c.fileBlocks * 512, '\xFF'));
    }
}

// Blocks 200 to 255 of a 256-block card are gone: a read of the unit holding
// them bounds the area in a few reads. With no time to read what bounding
// skipped, none is given up: the probes at 200, 201, 203, 207, 215, 231 and
// the last block failed one read of their own, the others none, and all are
// counted as not known; with time, every block fails two reads of its own and
// none is.
TEST_F(PatternOperationTest, BlocksNeverReadAloneAreCountedApartFromFailedOnes) {
    const struct Case {
        const char* name;
        uint64_t budgetMs;
        const char* notAsked;
    } cases[] = {{"bounded only", 0, "56"}, {"read for as long as it takes", 10000, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = makeImage(200, 512);
        finder.add(std::make_unique<TestDevice>("PD:img", Devices::dcPhysical, path, 512, 256));
        auto operation = makePatternOperation(okDiagnosticSequentialRead, "PD:img");
        operation->setBlocksPerOperation(64);
        operation->setAreaReadBudgetMs(c.budgetMs);
        const EndedOperation ended = runAndExport(finder, std::move(operation));
        EXPECT_EQ(ended.status.state, osFailed);
        EXPECT_EQ(ended.status.currentSector, 200u);
        EXPECT_EQ(ended.properties.get("OperationFailedBlock"), "200");
        EXPECT_EQ(ended.properties.get("OperationFailedBlockCount"), "56");
        EXPECT_EQ(ended.properties.get("OperationFailedNotAskedCount"), c.notAsked);
        finder.remove("PD:img");
    }
}

TEST_F(PatternOperationTest, MissingImageFailsWithTheOpenError) {
    finder.add(std::make_unique<TestDevice>("PD:img", Devices::dcPhysical, scratch / "gone.img", 512, 64));
    const OperationStatus status = run(makePatternOperation(okDiagnosticSequentialRead, "PD:img"));
    EXPECT_EQ(status.state, osFailed);
    EXPECT_EQ(status.result, resNotFound);
}

// The time limit stops a benchmark at the first step after the timed I/O has
// reached it; progress then shows the time share.
TEST_F(PatternOperationTest, TimeLimitEndsABenchmark) {
    const std::string path = makeImage(1 << 16, 512);
    finder.add(std::make_unique<TestDevice>("PD:img", Devices::dcPhysical, path, 512, 1 << 16));
    auto operation = makePatternOperation(okBenchmarkRandomWrite, "PD:img");
    operation->setMaxMB(32);
    operation->setMaxTime(1);
    const OperationStatus status = run(std::move(operation));
    EXPECT_EQ(status.state, osCompleted);
    EXPECT_GE(status.elapsed, 1000000u);
    EXPECT_LT(status.ioByteCount, 32u << 20);
    EXPECT_GE(status.progress, 1.0f);
}

}  // namespace
