/*
 * Runs queues of operations through an OperationManager against file-backed test devices and
 * checks the final states, the causes of skipped operations, the listener's events and the bytes
 * left in the image files. The usual path is to queue operations, set listener callbacks or
 * refusals, call start, let runToEnd carry the run to its end, and only then read the results. The
 * fixture shares one finder, one listener and one manager, so devices added and events recorded
 * earlier in a test are still there later in it. The last test drives an OperationThread directly
 * instead of through start.
 */
#include "diagnosticsops/OperationManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "OperationFactory.h"
#include "TestDevices.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "diagnosticsops/OperationThread.h"
#include "diagnosticsops/OperationWipe.h"
#include "framework/TranslationVariables.h"
#include "testsupport/ScratchFolder.h"

namespace {

// Progress events are dropped because their number is not fixed by the order of operations that a
// test compares. The list is taken by value, so the listener's own record keeps them.
std::vector<std::string> withoutProgress(std::vector<std::string> events) {
    events.erase(std::remove_if(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("progress", 0) == 0; }),
                 events.end());
    return events;
}

// Gives each test a card "PD:card" of 256 blocks of 512 bytes, filled with zeros, and a manager
// that already reports to the listener.
class OperationManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settle time is static, so it outlives the fixture: it is zero during a test, and
        // TearDown sets it to 100 for whatever runs next in the process.
        OperationPatternIO::setSettleMilliseconds(0);
        image = scratch.write("card.img", std::string(512 * 256, '\0'));
        finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, image, 512, 256));
        manager.addEventHandler(&listener);
    }
    void TearDown() override { OperationPatternIO::setSettleMilliseconds(100); }

    // Queues an operation and returns a plain pointer to it for later checks. The pointer is taken
    // before the move, since the unique_ptr is empty afterwards, and it may be used only while the
    // manager still holds the operation. The kind must be one that makePatternOperation knows;
    // otherwise null would be queued.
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
    // Declared last so that it is destroyed first, while the finder it was built with and the
    // listener it points to still exist.
    OperationManager manager{finder};
};

// Each operation must report its completion before the next one starts, and a single "all" closes
// the run. The "added" events from queuing are cleared first so that the list holds the run alone.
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
    // The second start finds nothing Pending, so the listener hears just "all". The events are
    // compared unfiltered here, which also shows that no progress was reported.
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(listener.events, std::vector<std::string>{"all"});
}

// Status records and exported variables at the start, during and after a run.
TEST_F(OperationManagerTest, StatusAtStartDuringAndAfter) {
    Operation* a = add(okDiagnosticSequentialWrite);
    std::vector<OperationStatus> seen;
    std::string atStart;
    // The status is exported inside the start callback, because that is the moment at which the
    // state must still read Initializing.
    listener.onStart = [&](const std::string&) {
        Translation::Variables variables;
        exportOperationStatus(a->getStatus(), variables);
        atStart = variables.get("OperationStatusState");
    };
    listener.onProgress = [&](const std::string&) { seen.push_back(a->getStatus()); };
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(atStart, "Initializing");
    // Without this check the loop below would pass on an empty list and prove nothing. Equal
    // neighbours are allowed there: progress may stand still between two reports but may not fall.
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].progress, seen[i - 1].progress);
    Translation::Variables after;
    a->exportProperties(after);
    exportOperationStatus(a->getStatus(), after);
    EXPECT_EQ(after.get("OperationStatusState"), "Completed");
    EXPECT_EQ(after.get("OperationStatusProgressPercent"), "100");
    // The whole card was covered: 256 blocks of 512 bytes give the 131072 bytes expected on the
    // next line.
    EXPECT_EQ(after.get("OperationStatusCurrentSector"), "256");
    EXPECT_EQ(after.get("OperationStatusIOByteCount"), "131072");
    EXPECT_EQ(after.get("OperationBlockCount"), "256");
}

// A run that ends early leaves nothing Pending for a later Start to run unasked.
TEST_F(OperationManagerTest, RefusedStartLeavesItAndTheRestNotRun) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticSequentialRead);
    // Only the first start is refused, yet both operations end NotRun with resCancelled. The cause
    // is -1 rather than an operation kind, since no earlier failure stopped them.
    listener.refuseStartOf = a->getId();
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    for (Operation* operation : {a, b}) {
        EXPECT_EQ(operation->getStatus().state, osNotRun);
        EXPECT_EQ(operation->getStatus().result, resCancelled);
        EXPECT_EQ(operation->getNotRunCause(), -1);
    }
    EXPECT_FALSE(manager.hasPendingOperations());
    EXPECT_EQ(listener.events.back(), "all");
}

// The refusal comes after the first operation has done its work, so that one stays Completed, and
// only those still waiting behind it become NotRun.
TEST_F(OperationManagerTest, RefusedCompletionStopsTheRunAfterIt) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticSequentialRead);
    Operation* c = add(okDiagnosticSequentialRead);
    listener.refuseCompletionOf = a->getId();
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(a->getStatus().state, osCompleted);
    EXPECT_EQ(b->getStatus().state, osNotRun);
    EXPECT_EQ(c->getStatus().state, osNotRun);
    EXPECT_FALSE(manager.hasPendingOperations());
    EXPECT_EQ(listener.events.back(), "all");
}

// An operation cancelled in the middle of its work ends Failed with resCancelled, while the one
// behind it, which never began, ends NotRun. The two states tell a card that may be partly written
// from one left alone.
TEST_F(OperationManagerTest, CancelDuringAStepFailsItWithCancelled) {
    // At 65536 blocks, or 32 MiB, the write takes long enough to report progress well before its
    // last block, which leaves room to cancel it in between.
    image = scratch.write("big.img", std::string(512 * 65536, '\0'));
    finder.add(std::make_unique<TestDevice>("PD:big", Devices::dcPhysical, image, 512, 65536));
    Operation* a = add(okDiagnosticSequentialWrite, "PD:big");
    Operation* b = add(okDiagnosticSequentialRead, "PD:big");
    listener.onProgress = [&](const std::string&) {
        // Waiting for a sector above 0 makes sure the write is under way. The worker test keeps a
        // later progress report from cancelling again once the worker is gone.
        if (manager.hasWorker() && a->getStatus().currentSector > 0) manager.cancel();
    };
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(a->getStatus().state, osFailed);
    EXPECT_EQ(a->getStatus().result, resCancelled);
    // A count below 65536 shows that the write stopped early and did not just finish with a
    // cancelled result.
    EXPECT_LT(a->getStatus().currentSector, 65536u);
    EXPECT_EQ(b->getStatus().state, osNotRun);
}

// A requested cancel returns at once; the ticks collect the worker as usual.
TEST_F(OperationManagerTest, RequestedCancelReturnsAndTheTickCollectsTheWorker) {
    image = scratch.write("big.img", std::string(512 * 65536, '\0'));
    finder.add(std::make_unique<TestDevice>("PD:big", Devices::dcPhysical, image, 512, 65536));
    Operation* a = add(okDiagnosticSequentialWrite, "PD:big");
    Operation* b = add(okDiagnosticSequentialRead, "PD:big");
    // Progress can be reported again after the request, as the worker is still there, so the flag
    // limits the test to one request.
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
    // The worker that was still present right after the request must be gone by the end of the
    // run, with the same final states as a cancel that waits.
    EXPECT_FALSE(manager.hasWorker());
    EXPECT_EQ(a->getStatus().state, osFailed);
    EXPECT_EQ(a->getStatus().result, resCancelled);
    EXPECT_EQ(b->getStatus().state, osNotRun);
}

// A missing card fails its own operations and leaves the writes queued after
// them on it Not run; the rest of the run goes on.
TEST_F(OperationManagerTest, MissingDeviceFailsItsOperationsAndTheOthersRun) {
    Operation* a = add(okDiagnosticSequentialRead);
    // No device "PD:gone" is ever added to the finder, so its two operations have nothing to open.
    // They stand between two reads of the real card to show that the run passes over them.
    Operation* b = add(okDiagnosticSequentialRead, "PD:gone");
    Operation* c = add(okDiagnosticSequentialWrite, "PD:gone");
    Operation* d = add(okDiagnosticSequentialRead);
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(a->getStatus().state, osCompleted);
    EXPECT_EQ(b->getStatus().state, osFailed);
    EXPECT_EQ(b->getStatus().result, resNotFound);
    // The write on the missing device is expected to end Failed like the read before it, not
    // NotRun.
    EXPECT_EQ(c->getStatus().state, osFailed);
    EXPECT_EQ(d->getStatus().state, osCompleted);
    EXPECT_FALSE(manager.hasPendingOperations());
}

// After a failure, the writing operations queued later on the same card (the
// disk or any of its volumes) are not run; reads there and other cards go on.
// The writes skipped after a failed backup leave the card to the read queued
// between them: it reads the card (it failed as a program error when the
// skipped writes took the card's volume with them), and the writes name the
// backup as the failure before them.
TEST_F(OperationManagerTest, AReadBetweenAFailedBackupAndTheWritesItSkipsStillRuns) {
    // The volume gets its own file and its own fill byte, so a write to it can be told from a
    // write to the disk.
    const std::string volumeImage = scratch.write("volume.img", std::string(512 * 64, '\7'));
    TestDevice& volume = finder.add(std::make_unique<TestDevice>("LD:card1", Devices::dcLogical, volumeImage, 512, 64));
    // The finder returns a base device, and the cast holds because this fixture adds nothing but
    // TestDevice objects. Listing the volume under the disk is what makes the two count as one
    // card.
    static_cast<TestDevice*>(finder.findPhysicalDevice("PD:card"))->addVolume(&volume);
    auto failing = std::make_unique<OperationBackup>("PD:card");
    // The folder does not exist, so the backup cannot create its file and fails without any fault
    // of the card.
    failing->setFileName(scratch / "no-such-folder/card.IMG");
    Operation* backup = failing.get();
    manager.addOperation(std::move(failing));
    struct Queued { int32_t kind; const char* device; };
    std::vector<Operation*> queued;
    // The order matters: the read stands directly after the failed backup and before both writes,
    // one to the disk and one to its volume. Skipping the writes must not disturb that read.
    for (const Queued q : {Queued{okDiagnosticSequentialRead, "PD:card"}, Queued{okDiagnosticSequentialWrite, "PD:card"},
                           Queued{okDiagnosticSequentialWrite, "LD:card1"}})
        queued.push_back(add(q.kind, q.device));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(backup->getStatus().state, osFailed);
    for (Operation* operation : queued) {
        const OperationStatus status = operation->getStatus();
        SCOPED_TRACE(Operation::getKindName(operation->getKind()) + " on " + operation->getDeviceIdentifier());
        if (Operation::isWriteKind(operation->getKind())) {
            EXPECT_EQ(status.state, osNotRun);
            // The cause is the kind of the operation that failed, here the backup, and it is the
            // same for the write to the disk and the write to the volume.
            EXPECT_EQ(operation->getNotRunCause(), okRepairBackup);
        } else {
            EXPECT_EQ(status.state, osCompleted) << status.result;
        }
    }
    // Both files must still hold their starting bytes, which is how a skipped write shows from the
    // outside.
    EXPECT_EQ(ScratchFolder::read(image), std::string(512 * 256, '\0'));
    EXPECT_EQ(ScratchFolder::read(volumeImage), std::string(512 * 64, '\7'));
}

// Here the failure happens on the volume and must spread upwards to the disk that lists it. The
// later writes to the disk and to the volume are skipped, while the read of the disk and the write
// to another disk still run.
TEST_F(OperationManagerTest, AFailureLeavesTheLaterWritesOnItsCardNotRun) {
    const std::string volumeImage = scratch.write("volume.img", std::string(512 * 64, '\7'));
    const std::string otherImage = scratch.write("other.img", std::string(512 * 64, '\0'));
    TestDevice& volume = finder.add(std::make_unique<TestDevice>("LD:card1", Devices::dcLogical, volumeImage, 512, 64));
    // The disk lists the volume; the volume's blocks are a file of their own
    // here, so a write to it shows in that file.
    TestDevice* disk = static_cast<TestDevice*>(finder.findPhysicalDevice("PD:card"));
    disk->addVolume(&volume);
    finder.add(std::make_unique<TestDevice>("PD:other", Devices::dcPhysical, otherImage, 512, 64));

    auto failing = makePatternOperation(okDiagnosticSequentialRead, "LD:card1");
    Operation* failed = failing.get();
    manager.addOperation(std::move(failing));
    Operation* wipeDisk = add(okDiagnosticSequentialWrite, "PD:card");
    Operation* writeVolume = add(okDiagnosticRandomWrite, "LD:card1");
    Operation* readDisk = add(okDiagnosticSequentialRead, "PD:card");
    Operation* writeOther = add(okDiagnosticSequentialWrite, "PD:other");
    // The volume's file is removed: its read fails at the open.
    std::filesystem::remove(volumeImage);

    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(failed->getStatus().state, osFailed);
    // A skipped operation carries the kind and the result of the failure before it, so its report
    // can name the reason without looking up the failed operation. The exported variable holds the
    // kind's name as text.
    for (Operation* skipped : {wipeDisk, writeVolume}) {
        EXPECT_EQ(skipped->getStatus().state, osNotRun);
        EXPECT_EQ(skipped->getNotRunCause(), okDiagnosticSequentialRead);
        EXPECT_EQ(skipped->getStatus().result, failed->getStatus().result);
        Translation::Variables variables;
        skipped->exportProperties(variables);
        EXPECT_EQ(variables.get("OperationNotRunCause"), "DiagnosticSequentialRead");
    }
    EXPECT_EQ(readDisk->getStatus().state, osCompleted);
    EXPECT_EQ(writeOther->getStatus().state, osCompleted);
    EXPECT_EQ(ScratchFolder::read(image), std::string(512 * 256, '\0'));
    EXPECT_FALSE(manager.hasPendingOperations());
}

// A card seen later under the same identifier is not the one an operation was
// queued for: the operation fails and nothing is written to the new card.
TEST_F(OperationManagerTest, AnotherCardUnderTheSameIdentifierIsNotWritten) {
    Operation* write = add(okDiagnosticSequentialWrite);
    // The card must be recorded before it is removed, since this record is what the manager's run
    // compares with the device found later under "PD:card".
    write->recordDevice(*finder.findPhysicalDevice("PD:card"));
    finder.remove("PD:card");
    const std::string other = scratch.write("other.img", std::string(512 * 128, '\5'));
    // The replacement has the same identifier but 128 blocks instead of 256, so the size alone
    // tells it apart.
    finder.add(std::make_unique<TestDevice>("PD:card", Devices::dcPhysical, other, 512, 128));
    manager.start();
    ASSERT_TRUE(runToEnd(manager));
    EXPECT_EQ(write->getStatus().state, osNotRun);
    // This cause is a special value of Operation, not the kind of an earlier operation, because
    // nothing failed before this one.
    EXPECT_EQ(write->getNotRunCause(), Operation::kCauseAnotherCard);
    EXPECT_EQ(ScratchFolder::read(other), std::string(512 * 128, '\5'));
    Translation::Variables record;
    write->exportDeviceRecord(record);
    // The record keeps describing the card the operation was queued for: 256 blocks and the first
    // image's path, not the 128 blocks of the card now present.
    EXPECT_EQ(record.get("BlockCount"), "256");
    EXPECT_EQ(record.get("DevicePath"), image);
}

// A card of the same size in the same reader, which reports no serial: only
// its medium tells it apart, as the last scan saw it or as it is right before
// the operation runs. A medium nobody can tell apart counts as the same.
TEST_F(OperationManagerTest, AnOperationRunsOnlyOnTheMediumItWasQueuedFor) {
    // A differing first or last number makes another medium, while the path alone does not:
    // changing 7 to 9 or 11 to 13 stops the run, but renaming a.img to c.img does not.
    const Devices::MediumIdentity queued{7, "/cards/a.img", 1, 11};
    const Devices::MediumIdentity other{8, "/cards/b.img", 1, 12};
    // The three identities follow time: recorded is what the card showed when the operation was
    // queued, scanned is what the device holds when the run starts, and now is what a fresh look
    // at the medium gives. In "swapped after the rescan" the scanned identity still matches, so
    // only the fresh look can stop the wipe.
    struct Case {
        const char* name;
        Devices::MediumIdentity recorded;
        Devices::MediumIdentity scanned;
        Devices::MediumIdentity now;
        bool runs;
    };
    const Case cases[] = {
        {"same medium", queued, queued, queued, true},
        {"swapped before the rescan", queued, other, other, false},
        {"swapped after the rescan", queued, queued, other, false},
        {"same file attached again", queued, queued, {9, "/cards/a.img", 1, 11}, false},
        {"another file under the same name", queued, queued, {7, "/cards/a.img", 1, 13}, false},
        {"its file renamed", queued, queued, {7, "/cards/c.img", 1, 11}, true},
        {"nothing known when queued", {}, other, other, true},
        {"nothing known now", queued, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is filled with 5 again for each case, because a wipe that ran in the case
        // before left zeros in it.
        const std::string path = scratch.write("medium.img", std::string(512 * 256, '\5'));
        TestDevice& card = finder.add(std::make_unique<TestDevice>("PD:medium", Devices::dcPhysical, path, 512, 256));
        card.medium = c.recorded;
        auto operation = std::make_unique<OperationWipe>("PD:medium");
        // Recording has to come between the two settings of the medium; recorded after the change,
        // the operation would accept the swapped card as its own.
        operation->recordDevice(card);
        card.medium = c.scanned;
        card.mediumNow = c.now;
        Operation* wipe = operation.get();
        manager.addOperation(std::move(operation));
        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        // The bytes confirm the state: a wipe that ran leaves zeros, and one that was held back
        // leaves each 5 in place.
        if (c.runs) {
            EXPECT_EQ(wipe->getStatus().state, osCompleted);
            EXPECT_EQ(ScratchFolder::read(path), std::string(512 * 256, '\0'));
        } else {
            EXPECT_EQ(wipe->getStatus().state, osNotRun);
            EXPECT_EQ(wipe->getNotRunCause(), Operation::kCauseAnotherCard);
            EXPECT_EQ(ScratchFolder::read(path), std::string(512 * 256, '\5'));
        }
        // The next case adds a new device under this identifier, so the old one has to go first.
        // Earlier operations stay in the manager but are no longer Pending, so the next start does
        // not run them again.
        finder.remove("PD:medium");
    }
}

// A volume listed again with another size: on the same card (the same medium)
// its partition was resized outside the program, on another card it is
// another card; a disk of another size is another card. Nothing runs on it.
TEST_F(OperationManagerTest, AResizedVolumeIsToldApartFromAnotherCard) {
    const Devices::MediumIdentity queued{7, "/cards/a.img", 1, 11};
    const Devices::MediumIdentity other{8, "/cards/b.img", 1, 12};
    // Each device is queued with 256 blocks and the medium 7; now and blocks are what it shows
    // afterwards. The cause counts only when runs is false, so the 0 in the first case means none.
    struct Case {
        const char* name;
        const char* identifier;
        Devices::MediumIdentity now;
        uint64_t blocks;
        bool runs;
        int32_t cause;
    };
    const Case cases[] = {
        {"the volume as queued", "LD:medium", queued, 256, true, 0},
        {"the volume resized", "LD:medium", queued, 200, false, Operation::kCauseAnotherVolume},
        {"another card, another size", "LD:medium", other, 200, false, Operation::kCauseAnotherCard},
        {"a medium nobody can tell apart", "LD:medium", {}, 200, false, Operation::kCauseAnotherCard},
        {"a disk of another size", "PD:medium", queued, 200, false, Operation::kCauseAnotherCard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.write("medium.img", std::string(512 * 256, '\5'));
        TestDevice& card = finder.add(std::make_unique<TestDevice>(
            c.identifier, c.identifier[0] == 'L' ? Devices::dcLogical : Devices::dcPhysical, path, 512, 256));
        card.medium = queued;
        auto operation = std::make_unique<OperationWipe>(c.identifier);
        operation->recordDevice(card);
        card.medium = c.now;
        // Only the size the device reports changes; the file keeps its 256 blocks, so the
        // comparison below can still cover all of it.
        card.setBlockCount(c.blocks);
        Operation* wipe = operation.get();
        // Asks the operation directly, before the run, and expects true in one case only: a
        // logical device on the same medium, going from 256 to 200 blocks. A disk with the same
        // change, or a volume whose medium is different or unknown, is not a resized volume.
        EXPECT_EQ(wipe->isResizedVolume(card), c.cause == Operation::kCauseAnotherVolume);
        manager.addOperation(std::move(operation));
        manager.start();
        ASSERT_TRUE(runToEnd(manager));
        if (c.runs) {
            EXPECT_EQ(wipe->getStatus().state, osCompleted);
        } else {
            EXPECT_EQ(wipe->getStatus().state, osNotRun);
            EXPECT_EQ(wipe->getNotRunCause(), c.cause);
            EXPECT_EQ(ScratchFolder::read(path), std::string(512 * 256, '\5'));
        }
        finder.remove(c.identifier);
    }
}

// Operations keep the order in which they were added, and an index outside 0 to count - 1 gives
// null instead of failing, as -1 and 2 do here with two operations.
TEST_F(OperationManagerTest, AddRemoveAndIndex) {
    Operation* a = add(okDiagnosticSequentialRead);
    Operation* b = add(okDiagnosticRandomRead);
    EXPECT_EQ(manager.getOperationCount(), 2);
    EXPECT_EQ(manager.getOperation(0), a);
    EXPECT_EQ(manager.getOperation(1), b);
    EXPECT_EQ(manager.getOperation(-1), nullptr);
    EXPECT_EQ(manager.getOperation(2), nullptr);
    EXPECT_EQ(manager.findOperation(b->getId()), b);
    // The id is copied because the operation must not be touched through its pointer once it has
    // been removed.
    const std::string id = a->getId();
    manager.removeOperation(id);
    EXPECT_EQ(manager.findOperation(id), nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"added " + id, "added " + b->getId(), "removed " + id}));
}

// The removal is tried from the start callback, while the worker exists. It is ignored without an
// error: the operation is still found after the run, and the listener gets no "removed" event.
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
    // The thread is built by the test and not by manager.start, so no one answers its
    // notifications. Being local, it is destroyed before the fixture's manager and finder, which
    // it was given.
    OperationThread thread(manager, finder);
    ASSERT_TRUE(thread.start());
    // Code 0 means that nothing has been posted yet. The wait gives up after 1000 sleeps of 1 ms,
    // about a second or more, so a worker that never reports makes the check below fail instead of
    // hanging the test.
    for (int i = 0; i < 1000 && thread.getNotification().code == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(thread.getNotification().code, OperationThread::kNotifyStart);
    // The destructor cancels and joins; nothing is answered.
}

}  // namespace
