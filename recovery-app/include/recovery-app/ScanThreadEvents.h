#pragma once
// The scan thread's events, all of them.
#include "recovery-app/ScanThreadEvent.h"
#include "recovery-app/ScanThreadEventFileRecoverable.h"
#include "recovery-app/ScanThreadEventFileRecoverableContent.h"
#include "recovery-app/ScanThreadEventFileRecoverableFileSystem.h"
#include "recovery-app/ScanThreadEventFileRecoveryCanceled.h"
#include "recovery-app/ScanThreadEventFileRecoveryCompleted.h"
