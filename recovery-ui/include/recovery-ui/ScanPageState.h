#pragma once
// What the Scan page shows for a state of its scan: the word that completes
// the progress text's key, the bar's percent and which of Pause, Resume and
// Stop can be pressed; and the variables of the progress text. Plain logic,
// no window.
#include <cstdint>
#include <string>

#include "framework/ResultCode.h"
#include "framework/TranslationVariables.h"
#include "recovery-app/UnreadableAreaTally.h"

namespace KXUI {

struct ScanPageInputs {
    bool hasController = false;
    bool completed = false;      // the controller handled the scan's end
    ResultCode lastResult = resOK;
    bool paused = false;         // a scan thread exists and is paused
    int32_t pauseReason = 0;     // 0 the user, 1 out of space, 2 access denied, 3 no work place
    int32_t percent = 0;         // the controller's progress
    uint64_t errorBlocks = 0;    // blocks that could not be read so far
    bool everyPlaceFull = false; // out of space in each of several work places
    bool resumable = true;       // paused for a work place: Resume can help now
    bool finishing = false;      // stopped: the finds taken are being finished
};

struct ScanPageState {
    // "ScanInactive", "ScanActive", "ScanPaused", "ScanFinishing" (Stop
    // again ends it), ...; the running and ended states end in "Errors" when
    // blocks could not be read.
    std::string word;
    int32_t percent = 0;
    bool pause = false;
    bool resume = false;
    bool stop = false;
};

ScanPageState evaluateScanPage(const ScanPageInputs& inputs);

// The progress text's variables. Rates stay 64-bit: a fast source reads more
// than 4 GB a second. `reason` is the readable text of the scan's result;
// `elapsedSeconds` the time since the scan started. "RateOverall" is the
// average rate for a person ("12.5 MB/s"), "ElapsedTime" and "RemainingTime"
// are "h:mm:ss" (the time left estimated from the percent done; "--:--"
// before 1 percent). Of the `fileCount` finds, `damagedCount` are damaged and
// `uncheckedCount` only not checked (their end unproven):
// "DamagedCount", "UncheckedCount" and "WholeCount" tell them apart.
Translation::Variables makeScanProgressVariables(int32_t percent, const std::string& reason, uint64_t currentRate,
                                                 uint64_t averageRate, int32_t fileCount, uint64_t errorBlocks,
                                                 int64_t elapsedSeconds, int32_t damagedCount = 0,
                                                 int32_t uncheckedCount = 0);

// The variables of the line telling the unreadable areas met: "AreaCount",
// "AreaBlocks" and "AreaSeconds" (the whole seconds spent reading them), and
// "NotAskedBlocks" (of those blocks, the ones never asked alone).
// False (the line not shown) while no area was met.
bool makeUnreadableAreaVariables(const KXApp::UnreadableAreaTally& areas, Translation::Variables& variables);

// The size a preview of `bitmap` takes in an area: unchanged when it fits
// (never enlarged), else scaled down keeping its aspect (each side at least
// 1); 0 x 0 when the area is smaller than 10 pixels either way or the bitmap
// is empty.
struct PreviewSize {
    int width = 0;
    int height = 0;
};
PreviewSize fitPreview(int bitmapWidth, int bitmapHeight, int areaWidth, int areaHeight);

}  // namespace KXUI
