/*
 * Works out what the scan page shows from plain input values, without touching a window. One
 * function maps the scan's condition to a text key, a percentage and the buttons to offer; the
 * others turn figures into translation variables and fit a preview into its box. None of them
 * keeps state between calls.
 */
#include "recovery-ui/ScanPageState.h"

#include <algorithm>
#include <cstdio>

namespace KXUI {

ScanPageState evaluateScanPage(const ScanPageInputs& in) {
    ScanPageState state;
    if (!in.hasController) {
        state.word = "ScanInactive";
        return state;
    }
    // The suffix goes on finished and active words only, for example "ScanCompletedErrors"; the
    // finishing and paused words stay as they are.
    const char* errors = in.errorBlocks != 0 ? "Errors" : "";
    if (in.completed) {
        state.word = in.lastResult == resOK ? "ScanCompleted" : in.lastResult == resCancelled ? "ScanCanceled" : "ScanFailed";
        state.word += errors;
        // A successful scan shows 100 whatever was last reported; a cancelled or failed one keeps
        // the figure it stopped at.
        state.percent = in.lastResult == resOK ? 100 : in.percent;
        return state;
    }
    state.percent = in.percent;
    state.stop = true;
    // Finishing is tested before paused, so a scan that is both offers stop but neither pause nor
    // resume from here.
    if (in.finishing) {
        state.word = "ScanFinishing";
    } else if (in.paused) {
        state.word = in.pauseReason == 3   ? "ScanPausedNoWorkPlace"
                     : in.pauseReason == 2 ? "ScanPausedAccess"
                     : in.pauseReason == 1 ? (in.everyPlaceFull ? "ScanPausedSpaceAll" : "ScanPausedSpace")
                                           : "ScanPaused";
        // A stall for a work place stays until room is made there.
        state.resume = in.pauseReason == 0 || in.resumable;
    } else {
        state.word = std::string("ScanActive") + errors;
        state.pause = true;
    }
    return state;
}

namespace {

std::string formatDuration(int64_t seconds) {
    // A negative time counts as zero. Hours are not folded into days: 3725 seconds give "1:02:05".
    if (seconds < 0) seconds = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

// The figure and its unit joined by a no-break space: a wrapped status line
// keeps them together.
std::string formatRate(uint64_t bytesPerSecond) {
    char text[32];
    // The units are decimal and the limits are tested before rounding: 1000000 gives "1.0 MB/s",
    // while 999999 still gives "1000 kB/s".
    if (bytesPerSecond >= 1000ull * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f\u00a0GB/s", double(bytesPerSecond) / 1e9);
    else if (bytesPerSecond >= 1000ull * 1000)
        std::snprintf(text, sizeof text, "%.1f\u00a0MB/s", double(bytesPerSecond) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f\u00a0kB/s", double(bytesPerSecond) / 1e3);
    return text;
}

}  // namespace

Translation::Variables makeScanProgressVariables(int32_t percent, const std::string& reason, uint64_t currentRate,
                                                 uint64_t averageRate, int32_t fileCount, uint64_t errorBlocks,
                                                 int64_t elapsedSeconds, int32_t damagedCount,
                                                 int32_t uncheckedCount) {
    Translation::Variables variables;
    variables.assign("Progress", std::to_string(percent));
    variables.assign("Reason", reason);
    variables.assign("RateOverall", formatRate(averageRate));
    variables.assign("ElapsedTime", formatDuration(elapsedSeconds));
    // Assumes the rest runs at the pace so far: 60 seconds at 25 percent give 60 * 75 / 25 = 180,
    // shown as "0:03:00". Below 1 percent there is nothing to divide by, so dashes are shown.
    variables.assign("RemainingTime", percent >= 1 && percent < 100
                                          ? formatDuration(elapsedSeconds * (100 - percent) / percent)
                                          : percent >= 100 ? formatDuration(0) : std::string("--:--"));
    variables.assign("BPSCurrent", std::to_string(currentRate));
    variables.assign("BPSOverall", std::to_string(averageRate));
    variables.assign("FileCount", std::to_string(fileCount));
    variables.assign("ErrorBlockCount", std::to_string(errorBlocks));
    variables.assign("DamagedCount", std::to_string(damagedCount));
    variables.assign("UncheckedCount", std::to_string(uncheckedCount));
    variables.assign("WholeCount", std::to_string(fileCount - damagedCount - uncheckedCount));
    return variables;
}

bool makeUnreadableAreaVariables(const KXApp::UnreadableAreaTally& areas, Translation::Variables& variables) {
    // With no areas the variables stay untouched and the caller learns there is nothing to tell.
    if (areas.areas == 0) return false;
    variables.assign("AreaCount", std::to_string(areas.areas));
    variables.assign("AreaBlocks", std::to_string(areas.blocks));
    variables.assign("AreaSeconds", std::to_string(areas.elapsedMs / 1000));
    variables.assign("NotAskedBlocks", std::to_string(areas.notAskedBlocks));
    return true;
}

PreviewSize fitPreview(int bw, int bh, int w, int h) {
    if (bw <= 0 || bh <= 0 || w < 10 || h < 10) return {};
    // A picture that already fits is never enlarged.
    if (bw <= w && bh <= h) return {bw, bh};
    const float sx = float(w) / float(bw);
    const float sy = float(h) / float(bh);
    // The smaller factor keeps the proportions and fits both sides: 400x200 into 100x100 has
    // factors 0.25 and 0.5 and becomes 100x50. A side that would round down to 0, as for 1000x1,
    // is held at 1.
    const float s = sx < sy ? sx : sy;
    return {std::max(1, int(float(bw) * s)), std::max(1, int(float(bh) * s))};
}

}  // namespace KXUI
