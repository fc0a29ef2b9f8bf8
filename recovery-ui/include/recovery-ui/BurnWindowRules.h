#pragma once
// The burn window's workflow rules, apart from its controls: which files go to
// disc, which controls a burn state offers, the figures its texts show.
#include <cstdint>
#include <deque>
#include <string>

#include "discrec/BurnState.h"
#include "discrec/PendingFile.h"
#include "framework/TranslationVariables.h"

class BurnController;

namespace KXApp {
struct SavedFinds;
}

namespace KXUI {

// Bytes of one CD (333,000 blocks) and of one DVD (2,295,104 blocks).
inline constexpr uint64_t kCDBytes = 681984000;
inline constexpr uint64_t kDVDBytes = 4700372992;

// The saved finds to burn: every one still where it was saved, in whichever
// folder, with its size, in the order given.
std::deque<PendingFile> collectBurnFiles(const KXApp::SavedFinds& finds);

// Discs of `discBytes` still needed for `pendingBytes`, rounded up.
uint64_t remainingDiscs(uint64_t pendingBytes, uint64_t discBytes);
// "ErrorCode", the sizes and counts, "ConsumedCD"/"ConsumedDVD"/"ConsumedImageFiles",
// "RemainingCD"/"RemainingDVD".
Translation::Variables makeBurnVariables(const BurnController& controller);

struct BurnControls {
    bool start = false;
    bool cancel = false;
    bool grid = false;
};
// Start needs an idle controller, a file to burn and exactly one selected
// recorder; Cancel is offered once during a burn and always while idle; the
// recorder list is locked while a burn runs.
BurnControls burnControls(bool hasController, BurnState state, bool cancelRequested, int selectedRows,
                          bool hasFiles = true);
// The window closes only when no burn runs (Idle, CompletedOK, Failed).
bool canCloseBurn(BurnState state);

// The text keys that tell a burn's state: the status, and at the end the
// message with its title (empty before the end). `discIncomplete` (a failed
// burn that left a disc half written) asks for "WindowBurn.DiscIncomplete"
// after the status and the message.
struct BurnTexts {
    std::string status;
    // The line of the discs written: image files are counted as such, and no
    // disc is still needed for them.
    std::string discs;
    std::string message;
    std::string title;
    bool discIncomplete = false;
};
// `noRecorder`: none was found (told while idle); `partial`: saved finds were
// left out, so the end does not say all are burnt; `imageFiles`: the burn
// writes image files (BurnController::writesImageFiles).
BurnTexts burnTexts(BurnState state, bool noRecorder, bool partial, bool discIncomplete, bool imageFiles = false);

}  // namespace KXUI
