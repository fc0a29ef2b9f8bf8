#pragma once
// The workflow of the review page, without a window: the summary of the
// choices (categories, source, brand, save folder) and the change of the save
// folder. A folder on the device being recovered is refused: saving there
// would overwrite the data being recovered. UI thread only.
#include <string>
#include <vector>

#include "framework/ResultCode.h"

namespace KXApp {
class KXBaseController;
}

namespace KXUI {

class ReviewSummary {
public:
    explicit ReviewSummary(KXApp::KXBaseController& controller) : m_controller(controller) {}

    // The translated names of the enabled categories, joined by ", ".
    std::string categoriesText() const;
    // The source's line by its kind, with its properties; empty without a source.
    std::string deviceText() const;
    std::string brandText() const;
    // The real save folder (never a shortened label).
    std::string destination() const;

    // PlaceUntold: where its bytes go cannot be told (it may be the source);
    // taken once the user agreed (agreeToUntoldPlace).
    enum class FolderChange { Changed, OnRecoveredDevice, Empty, NotWritable, PlaceUntold };
    // Stores `folder` as the save folder unless it is empty, lies on the
    // selected source or takes no files (then `why`, when given, says why).
    FolderChange chooseFolder(const std::string& folder, ResultCode* why = nullptr);
    // Why it cannot be told where the bytes of the save folder go, when that
    // alone puts it on the source; "" otherwise.
    std::string whyDestinationUntold() const;
    // The user agreed to save into `folder` all the same.
    void agreeToUntoldPlace(const std::string& folder);
    // The save folder lies on the selected source (one remembered from an
    // earlier run, or the default folder on a volume chosen as the source):
    // a search may not go on until another folder is chosen.
    bool isDestinationOnSource() const;

private:
    KXApp::KXBaseController& m_controller;
};

}  // namespace KXUI
