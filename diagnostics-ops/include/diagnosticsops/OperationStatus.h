#pragma once
// The kinds, states and status record of card operations.
//
// OperationStatus is a plain record shared between the worker and the UI thread
// only as a whole copy (Operation::getStatus / setStatus, under the operation's
// lock).
#include <cstdint>

#include "framework/ResultCode.h"

namespace Translation {
class Variables;
}

enum OperationKind : int32_t {
    okDiagnosticSequentialRead = 0,
    okDiagnosticRandomRead = 1,
    okDiagnosticButterflyRead = 2,
    okDiagnosticSequentialWrite = 3,
    okDiagnosticRandomWrite = 4,
    okDiagnosticButterflyWrite = 5,
    okBenchmarkSequentialRead = 6,
    okBenchmarkRandomRead = 7,
    okBenchmarkButterflyRead = 8,
    okBenchmarkSequentialWrite = 9,
    okBenchmarkRandomWrite = 10,
    okBenchmarkButterflyWrite = 11,
    okRepairBackup = 12,
    okRepairWipe = 13,
    okRepairFormat = 14,
    okRepairRestore = 15,
};

enum OperationState : int32_t {
    osPending = 0,
    osInitializing = 1,
    osRunning = 2,
    osFinalizing = 3,
    osCompleted = 4,
    osFailed = 5,
    // Never run: an earlier operation on the same card failed, or the run
    // ended before it.
    osNotRun = 6,
};

struct OperationStatus {
    float progress = 0.0f;       // 0.0 .. 1.0
    int32_t passIndex = 0;       // zero-based pass
    // Microseconds: a pass's transfers, a backup's reads of the card, the
    // format command's run; a restore's or wipe's whole run so far.
    uint64_t elapsed = 0;
    OperationState state = osPending;
    ResultCode result = resOK;
    uint64_t currentSector = 0;  // blocks handled in the current pass
    uint64_t ioByteCount = 0;    // bytes transferred so far

    // Field by field, the progress compared as a float.
    bool operator==(const OperationStatus& other) const = default;
};

// The status variables ("OperationStatusProgressPercent", ...), each added only
// when the set lacks the name.
void exportOperationStatus(const OperationStatus& status, Translation::Variables& variables);
