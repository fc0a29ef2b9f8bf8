#pragma once
// The save thread's events, all of them.
#include "recovery-app/SaveThreadEvent.h"
#include "recovery-app/SaveThreadEventFileSaveCompleted.h"
#include "recovery-app/SaveThreadEventFileSaveFailed.h"
#include "recovery-app/SaveThreadEventFileSaveStarted.h"
