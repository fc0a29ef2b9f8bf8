#pragma once
// The burn window's workflow rules, apart from its controls: which files go to
// disc, which controls a burn state offers, the figures its texts show.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "discrec/BurnState.h"
#include "discrec/PendingFile.h"
#include "framework/TranslationVariables.h"

class BurnController;

namespace KXApp {
class ScanResult;
}

namespace KXUI {

// Bytes of one CD (333,000 blocks) and of one DVD (2,295,104 blocks).
inline constexpr uint64_t kCDBytes = 681984000;
inline constexpr uint64_t kDVDBytes = 4700372992;

// The saved files to burn: each path that lies inside `scanFolder` and is a
// regular file now, with its size on disk, in the given order, each once.
std::deque<PendingFile> collectBurnFiles(const std::vector<std::string>& savedPaths, const std::string& scanFolder);
// The same over the finds whose last save succeeded.
std::deque<PendingFile> collectBurnFiles(KXApp::ScanResult& results, const std::string& scanFolder);

// Discs of `discBytes` still needed for `pendingBytes`, rounded up.
uint64_t remainingDiscs(uint64_t pendingBytes, uint64_t discBytes);
// "ErrorCode", the sizes and counts, "ConsumedCD"/"ConsumedDVD", "RemainingCD"/"RemainingDVD".
Translation::Variables makeBurnVariables(const BurnController& controller);

struct BurnControls {
    bool start = false;
    bool cancel = false;
    bool grid = false;
};
// Start needs an idle controller and exactly one selected recorder; Cancel is
// offered once during a burn and always while idle; the recorder list is
// locked while a burn runs.
BurnControls burnControls(bool hasController, BurnState state, bool cancelRequested, int selectedRows);
// The window closes only when no burn runs (Idle, CompletedOK, Failed).
bool canCloseBurn(BurnState state);

}  // namespace KXUI
