#pragma once
// Whether an output folder would put finds onto the medium being scanned.
#include <string>

namespace KxScan {

struct OutputPlacement {
    enum class Verdict {
        elsewhere,  // its bytes were followed down and none reach the medium
        onScanned,  // some of its bytes reach the medium
        untold,     // where some of its bytes go cannot be told
    };
    Verdict verdict = Verdict::elsewhere;
    // For `untold`: the places the walk could not see through, in words.
    std::string why;
};

// Where the bytes written into `folder` (or, while it does not exist, its
// nearest existing ancestor) go, against the storage of `image` (a block
// device node or an image file), by the shared storage walk: through
// partitions, mapped devices, loop devices, FUSE volumes and overlays.
OutputPlacement placeOutput(const std::string& folder, const std::string& image);

}  // namespace KxScan
