#include "recovery-ui/ScanPageState.h"

#include <algorithm>

namespace KXUI {

ScanPageState evaluateScanPage(const ScanPageInputs& in) {
    ScanPageState state;
    if (!in.hasController) {
        state.word = "ScanInactive";
        return state;
    }
    if (in.completed) {
        state.word = in.lastResult == resOK ? "ScanCompleted" : in.lastResult == resCancelled ? "ScanCanceled" : "ScanFailed";
        state.percent = in.lastResult == resOK ? 100 : in.percent;
        return state;
    }
    state.percent = in.percent;
    state.stop = true;
    if (in.paused) {
        state.word = in.pauseReason == 2 ? "ScanPausedAccess" : in.pauseReason == 1 ? "ScanPausedSpace" : "ScanPaused";
        state.resume = true;
    } else {
        state.word = "ScanActive";
        state.pause = true;
    }
    return state;
}

Translation::Variables makeScanProgressVariables(int32_t percent, ResultCode result, uint64_t currentRate,
                                                 uint64_t averageRate, int32_t fileCount, uint64_t errorBlocks) {
    Translation::Variables variables;
    variables.assign("Progress", std::to_string(percent));
    Translation::setVariableResultCode(variables, "ErrorCode", result);
    variables.assign("BPSCurrent", std::to_string(currentRate));
    variables.assign("BPSOverall", std::to_string(averageRate));
    variables.assign("FileCount", std::to_string(fileCount));
    variables.assign("ErrorBlockCount", std::to_string(errorBlocks));
    return variables;
}

PreviewSize fitPreview(int bw, int bh, int w, int h) {
    if (bw <= 0 || bh <= 0 || w < 10 || h < 10) return {};
    if (bw <= w && bh <= h) return {bw, bh};
    const float sx = float(w) / float(bw);
    const float sy = float(h) / float(bh);
    const float s = sx < sy ? sx : sy;
    return {std::max(1, int(float(bw) * s)), std::max(1, int(float(bh) * s))};
}

}  // namespace KXUI
