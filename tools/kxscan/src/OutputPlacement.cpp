#include "OutputPlacement.h"

#include "devices/MediaBeneath.h"

namespace KxScan {

OutputPlacement placeOutput(const std::string& folder, const std::string& image) {
    const Devices::MediaBeneath media = Devices::findMediaBeneath(folder.empty() ? "." : folder);
    const Devices::MediaBeneath storage = Devices::findMediumStorage(image);
    OutputPlacement place;
    // What the walk saw through already reaches the medium: untold places
    // beneath change nothing.
    if (media.meets(storage)) {
        place.verdict = OutputPlacement::Verdict::onScanned;
        return place;
    }
    for (const auto* places : {&media.untold, &storage.untold})
        for (const std::string& untold : *places) place.why += (place.why.empty() ? "" : "; ") + untold;
    if (!place.why.empty()) place.verdict = OutputPlacement::Verdict::untold;
    return place;
}

}  // namespace KxScan
