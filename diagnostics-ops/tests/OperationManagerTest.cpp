#include "diagnosticsops/OperationManager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationThread.h"
#include "framework/TranslationVariables.h"
#include "testsupport/ScratchFolder.h"

namespace {

std::vector<std::string> withoutProgress(std::vector<std::string> events) {
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("progress", 0) == 0; }),
                 events.end());
    return events;
}

class OperationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OperationPatternIO::setSettleMilliseconds(0);
        image = scratch.write("card.img", std::string(512 * 256, '\0'));
        finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, image, 512, 256));
        manager.addEventHandler(&listener);
    }
    void TearDown() override { OperationPatternIO::setSettleMilliseconds(100); }

    Operation* add(int32_t kind, const std::string& device = "PD:card") {
        auto operation = makePatternOperation(kind, device);
        Operation* raw = operation.get();
        manager.addOperation(std::move(operation));
        return raw;
    }

    ScratchFolder scratch;
    std::string image;
    TestFinder finder;
    RecordingListener listener;
    OperationManager manager{finder};
};

TEST_F(OperationManagerTest, TwoOperationsRunInIdOrderWithTheHandShake) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticButterflyWrite);
    listener.events.clear();
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(withoutProgress(listener.events),
              (std::vector<std::string>{"started " + a->getId(), "completed " + a->getId(),
                                        "started " + b->getId(), "completed " + b->getId(), "all"}));
    EXPECT_EQ(a->getStatus().state, osCompleted);
    EXPECT_EQ(b->getStatus().state, osCompleted);
    EXPECT_FALSE(manager.hasPendingOperations());

    // Finished operations are not run again.
    listener.events.clear();
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(listener.events, std::vector<std::string>{"all"});
}

// Status records and exported variables at the start, during and after a run.
TEST_F(OperationManagerTest, StatusAtStartDuringAndAfter) {
    Operation* a = add(okDiagnosticSequentialWrite);
    std::vector<OperationStatus> seen;
    std::string atStart;
    listener.onStart = [&](const std::string&) {
        Translation::Variables variables;
        exportOperationStatus(a->getStatus(), variables);
        atStart = variables.get("OperationStatusState");
    };
    listener.onProgress = [&](const std::string&) { seen.push_back(a->getStatus()); };
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(atStart, "Initializing");
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].progress, seen[i - 1].progress);
    Translation::Variables after;
    a->exportProperties(after);
    exportOperationStatus(a->getStatus(), after);
    EXPECT_EQ(after.get("OperationStatusState"), "Completed");
    EXPECT_EQ(after.get("OperationStatusProgressPercent"), "100");
    EXPECT_EQ(after.get("OperationStatusCurrentSector"), "256");
    EXPECT_EQ(after.get("OperationStatusIOByteCount"), "131072");
    EXPECT_EQ(after.get("OperationBlockCount"), "256");
}

TEST_F(OperationManagerTest, RefusedStartLeavesItInitializingAndTheRestPending) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticSequentialRead);
    listener.refuseStartOf = a->getId();
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(a->getStatus().state, osInitializing);
    EXPECT_EQ(b->getStatus().state, osPending);
    EXPECT_TRUE(manager.hasPendingOperations());
    EXPECT_EQ(listener.events.back(), "all");
}

TEST_F(OperationManagerTest, RefusedCompletionStopsTheRunAfterIt) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticSequentialRead);
    Operation* c = add(okDiagnosticSequentialRead);
    listener.refuseCompletionOf = a->getId();
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(a->getStatus().state, osCompleted);
    EXPECT_EQ(b->getStatus().state, osPending);
    EXPECT_EQ(c->getStatus().state, osPending);
    EXPECT_EQ(listener.events.back(), "all");
}

TEST_F(OperationManagerTest, CancelDuringAStepFailsItWithCancelled) {
    image = scratch.write("big.img", std::string(512 * 65536, '\0'));
    finder.add(std::make_unique<TestDevice>("PD:big", Devices::dcPhysical, image, 512, 65536));
    Operation* a = add(okDiagnosticSequentialWrite, "PD:big");
    Operation* b = add(okDiagnosticSequentialRead, "PD:big");
    listener.onProgress = [&](const std::string&) {
        if (manager.hasWorker() && a->getStatus().currentSector > 0) manager.cancel();
    };
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(a->getStatus().state, osFailed);
    EXPECT_EQ(a->getStatus().result, resCancelled);
    EXPECT_LT(a->getStatus().currentSector, 65536u);
    EXPECT_EQ(b->getStatus().state, osPending);
}

// A requested cancel returns at once; the ticks collect the worker as usual.
TEST_F(OperationManagerTest, RequestedCancelReturnsAndTheTickCollectsTheWorker) {
    image = scratch.write("big.img", std::string(512 * 65536, '\0'));
    finder.add(std::make_unique<TestDevice>("PD:big", Devices::dcPhysical, image, 512, 65536));
    Operation* a = add(okDiagnosticSequentialWrite, "PD:big");
    Operation* b = add(okDiagnosticSequentialRead, "PD:big");
    bool requested = false;
    listener.onProgress = [&](const std::string&) {
        if (!requested && a->getStatus().currentSector > 0) {
            requested = true;
            manager.requestCancel();
            EXPECT_TRUE(manager.hasWorker());  // not waited for
        }
    };
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_FALSE(manager.hasWorker());
    EXPECT_EQ(a->getStatus().state, osFailed);
    EXPECT_EQ(a->getStatus().result, resCancelled);
    EXPECT_EQ(b->getStatus().state, osPending);
}

TEST_F(OperationManagerTest, MissingDeviceStartsNothing) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticSequentialRead, "PD:gone");
    Operation* c = add(okDiagnosticSequentialRead);
    listener.events.clear();
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(a->getStatus().state, osPending);
    EXPECT_EQ(b->getStatus().state, osFailed);
    EXPECT_EQ(b->getStatus().result, resNotReady);
    EXPECT_EQ(c->getStatus().state, osPending);
    EXPECT_EQ(listener.events, std::vector<std::string>{"all"});
}

TEST_F(OperationManagerTest, AddRemoveAndIndex) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticRandomRead);
    EXPECT_EQ(manager.getOperationCount(), 2);
    EXPECT_EQ(manager.getOperation(0), a);
    EXPECT_EQ(manager.getOperation(1), b);
    EXPECT_EQ(manager.getOperation(-1), nullptr);
    EXPECT_EQ(manager.getOperation(2), nullptr);
    EXPECT_EQ(manager.findOperation(b->getId()), b);
    const std::string id = a->getId();
    manager.removeOperation(id);
    EXPECT_EQ(manager.findOperation(id), nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"added " + id, "added " + b->getId(), "removed " + id}));
}

TEST_F(OperationManagerTest, RemoveIsRefusedWhileAWorkerExists) {
    Operation* a = add(okDiagnosticSequentialRead);
    listener.onStart = [&](const std::string& id) { manager.removeOperation(id); };
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(manager.findOperation(a->getId()), a);
    EXPECT_EQ(std::count(listener.events.begin(), listener.events.end(), "removed " + a->getId()), 0);
}

// The worker's own view: a start refused with cancel ends the wait at once.
TEST_F(OperationManagerTest, WorkerDestroyedMidRunStopsCleanly) {
    add(okDiagnosticSequentialRead);
    OperationThread thread(manager, finder);
    ASSERT_TRUE(thread.start());
    for (int i = 0; i < 1000 && thread.getNotification().code == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(thread.getNotification().code, OperationThread::kNotifyStart);
    // The destructor cancels and joins; nothing is answered.
}

}  // namespace
