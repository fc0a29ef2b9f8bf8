/*
 * Turns the state of a burn into what a window can show: usable controls, text keys and the
 * figures for those texts, and builds the file list from the saved finds. The functions keep no
 * state between calls, so the caller asks again after a change. canCloseBurn separates the resting
 * states from the running ones, and burnControls builds on that split.
 */
#include "recovery-ui/BurnWindowRules.h"

#include "discrec/BurnController.h"
#include "recovery-app/SavedFinds.h"

namespace KXUI {

std::deque<PendingFile> collectBurnFiles(const KXApp::SavedFinds& finds) {
    std::deque<PendingFile> files;
    for (const KXApp::SavedFolder& folder : finds.folders)
        for (const KXApp::SavedFile& file : folder.files) files.push_back(PendingFile{file.path, file.size, false});
    return files;
}

// Rounds up, so a partly filled disc counts as a whole one: 1401 bytes on discs of 700 give (1401
// + 699) / 700 = 3, and 0 bytes give 0. discBytes must not be 0, as it is the divisor.
uint64_t remainingDiscs(uint64_t pendingBytes, uint64_t discBytes) {
    return (pendingBytes + discBytes - 1) / discBytes;
}

Translation::Variables makeBurnVariables(const BurnController& controller) {
    Translation::Variables variables;
    Translation::setVariableResultCode(variables, "ErrorCode", controller.getErrorCode());
    Translation::setVariableValue(variables, "TotalSize", controller.getTotalSize());
    Translation::setVariableValue(variables, "PendingSize", controller.getPendingSize());
    Translation::setVariableValue(variables, "CompletedSize", controller.getCompletedSize());
    Translation::setVariableValue(variables, "TotalCount", controller.getTotalCount());
    Translation::setVariableValue(variables, "PendingCount", controller.getPendingCount());
    Translation::setVariableValue(variables, "CompletedCount", controller.getCompletedCount());
    Translation::setVariableValue(variables, "ConsumedCD", controller.getConsumedCD());
    Translation::setVariableValue(variables, "ConsumedDVD", controller.getConsumedDVD());
    Translation::setVariableValue(variables, "ConsumedImageFiles", controller.getConsumedImageFiles());
    // The two remaining counts are alternatives, not a sum: each takes all pending bytes as going
    // to that one kind of disc.
    Translation::setVariableValue(variables, "RemainingCD", remainingDiscs(controller.getPendingSize(), kCDBytes));
    Translation::setVariableValue(variables, "RemainingDVD", remainingDiscs(controller.getPendingSize(), kDVDBytes));
    return variables;
}

BurnControls burnControls(bool hasController, BurnState state, bool cancelRequested, int selectedRows,
                          bool hasFiles) {
    const bool idle = hasController && state == bsIdle;
    // Busy is neither idle nor ended. After the end both flags are false, which turns Start and
    // Cancel off but leaves the grid usable.
    const bool busy = hasController && !canCloseBurn(state);
    BurnControls controls;
    controls.start = idle && hasFiles && selectedRows == 1;
    // During a burn Cancel works until it has been requested once; while idle it stays available.
    controls.cancel = busy ? !cancelRequested : idle;
    controls.grid = !busy;
    return controls;
}

bool canCloseBurn(BurnState state) {
    return state == bsIdle || state == bsCompletedOK || state == bsFailed;
}

BurnTexts burnTexts(BurnState state, bool noRecorder, bool partial, bool discIncomplete, bool imageFiles) {
    BurnTexts texts;
    // The key is built from the state's name, so each state name needs a matching translation. The
    // cases below replace it where the state alone says too little.
    texts.status = std::string("WindowBurn.Status") + getBurnStateName(state);
    texts.discs = imageFiles ? "WindowBurn.StatsLine2ImageFiles" : "WindowBurn.StatsLine2";
    if (noRecorder && state == bsIdle) texts.status = "WindowBurn.StatusNoRecorder";
    // Message and title are filled only for the two end states; in the others they keep their
    // defaults.
    if (state == bsCompletedOK) {
        if (partial) texts.status = "WindowBurn.StatusCompletedSome";
        texts.message = partial ? "WindowBurn.MessageCompletedSome" : "WindowBurn.MessageCompleted";
        texts.title = "WindowBurn.MessageCompletedTitle";
    } else if (state == bsFailed) {
        texts.message = "WindowBurn.MessageFailed";
        texts.title = "WindowBurn.MessageFailedTitle";
        texts.discIncomplete = discIncomplete;
    }
    return texts;
}

}  // namespace KXUI
