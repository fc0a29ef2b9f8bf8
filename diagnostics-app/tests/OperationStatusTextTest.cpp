// Which status line each state, result and kind of an operation gets.
#include <gtest/gtest.h>

#include "diagnosticsapp/OperationStatusText.h"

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
    };
    for (const Case& c : cases) {
        OperationStatus status;
        status.state = c.state;
        status.result = c.result;
        EXPECT_EQ(operationStatusTextId(c.kind, status, c.notRunCause), c.id) << c.kind << " " << c.state;
    }
}
