// Which status line each state, result and kind of an operation gets.
#include <gtest/gtest.h>

#include "diagnosticsapp/OperationStatusText.h"
#include "diagnosticsops/Operation.h"
#include "framework/TranslationVariables.h"

TEST(OperationStatusTextTest, TheLineFollowsStateResultAndKind) {
    struct Case {
        int32_t kind;
        OperationState state;
        ResultCode result;
        int32_t notRunCause;
        const char* id;
    };
    const Case cases[] = {
        {okRepairWipe, osPending, resOK, -1, "OperationList.StatusOther"},
        {okRepairWipe, osRunning, resOK, -1, "OperationList.StatusRunning"},
        {okBenchmarkSequentialRead, osCompleted, resOK, -1, "OperationList.StatusDone"},
        {okRepairBackup, osCompleted, resOK, -1, "OperationList.StatusDoneBackup"},
        {okRepairFormat, osCompleted, resOK, -1, "OperationList.StatusDoneFormat"},
        {okRepairBackup, osFailed, resOutOfSpace, -1, "OperationList.StatusFailed"},
        {okRepairWipe, osFailed, resCancelled, -1, "OperationList.StatusCancelledWipe"},
        {okRepairRestore, osFailed, resCancelled, -1, "OperationList.StatusCancelledRestore"},
        {okRepairFormat, osFailed, resCancelled, -1, "OperationList.StatusCancelledFormat"},
        {okRepairBackup, osFailed, resCancelled, -1, "OperationList.StatusCancelledBackup"},
        {okDiagnosticSequentialWrite, osFailed, resCancelled, -1, "OperationList.StatusCancelledWrite"},
        {okDiagnosticSequentialRead, osFailed, resCancelled, -1, "OperationList.StatusCancelled"},
        {okRepairWipe, osNotRun, resOutOfSpace, okRepairBackup, "OperationList.StatusNotRun"},
        {okRepairWipe, osNotRun, resCancelled, -1, "OperationList.StatusNotRunCancelled"},
        {okRepairWipe, osNotRun, resNotFound, Operation::kCauseAnotherCard, "OperationList.StatusNotRunAnotherCard"},
        {okRepairWipe, osNotRun, resNotFound, Operation::kCauseAnotherVolume, "OperationList.StatusNotRunAnotherVolume"},
    };
    for (const Case& c : cases) {
        OperationStatus status;
        status.state = c.state;
        status.result = c.result;
        EXPECT_EQ(operationStatusTextId(c.kind, status, c.notRunCause), c.id) << c.kind << " " << c.state;
    }
}

// A failure that is not the card's gets its own line: a file-system maker that
// did not format, a restore image that no longer fits. Only for its own kind,
// and never for a cancel.
TEST(OperationStatusTextTest, AFailureOutsideTheCardIsToldAsSuch) {
    struct Case {
        int32_t kind;
        ResultCode result;
        const char* property;
        const char* id;
    };
    const Case cases[] = {
        {okRepairFormat, resInvalidParameter, "OperationToolExitCode", "OperationList.StatusFailedTool"},
        {okRepairFormat, resInvalidParameter, "", "OperationList.StatusFailed"},
        {okRepairFormat, resCancelled, "OperationToolExitCode", "OperationList.StatusCancelledFormat"},
        {okRepairRestore, resOutOfSpace, "OperationImageSize", "OperationList.StatusFailedImageMismatch"},
        {okRepairRestore, resEndOfFile, "OperationImageSize", "OperationList.StatusFailedImageMismatch"},
        {okRepairRestore, resOutOfSpace, "", "OperationList.StatusFailed"},
        {okRepairBackup, resOutOfSpace, "OperationImageSize", "OperationList.StatusFailed"},
        {okRepairWipe, resIOError, "OperationToolExitCode", "OperationList.StatusFailed"},
    };
    for (const Case& c : cases) {
        OperationStatus status;
        status.state = osFailed;
        status.result = c.result;
        Translation::Variables properties;
        if (*c.property) properties.insert(c.property, "1");
        EXPECT_EQ(operationStatusTextId(c.kind, status, -1, &properties), c.id) << c.kind << " " << c.property;
    }
}

// A cancelled format tells what its volume holds once the writes the stopped
// maker left cached reached the card, and that it does not know it yet
// before; where no file system is found, whether its start was overwritten.
TEST(OperationStatusTextTest, ACancelledFormatTellsWhatTheVolumeHolds) {
    const struct {
        const char* stopped;
        const char* id;
    } cases[] = {
        {"", "OperationList.StatusCancelledFormat"},
        {"untouched", "OperationList.StatusCancelledFormatUntouched"},
        {"writing", "OperationList.StatusCancelledFormatWriting"},
        {"none", "OperationList.StatusCancelledFormatNone"},
        {"overwritten", "OperationList.StatusCancelledFormatOverwritten"},
        {"notCompared", "OperationList.StatusCancelledFormatNotCompared"},
        {"earlier", "OperationList.StatusCancelledFormatEarlier"},
        {"new", "OperationList.StatusCancelledFormatMade"},
        {"unknown", "OperationList.StatusCancelledFormatUnknown"},
    };
    for (const auto& c : cases) {
        OperationStatus status;
        status.state = osFailed;
        status.result = resCancelled;
        Translation::Variables properties;
        if (*c.stopped) properties.insert("OperationStoppedVolume", c.stopped);
        EXPECT_EQ(operationStatusTextId(okRepairFormat, status, -1, &properties), c.id) << c.stopped;
        // Only a format's volume is told so.
        EXPECT_EQ(operationStatusTextId(okRepairWipe, status, -1, &properties), "OperationList.StatusCancelledWipe");
    }
}
