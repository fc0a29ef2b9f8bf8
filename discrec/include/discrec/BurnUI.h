#pragma once
// What the owner of a burn controller (the burn window) offers it. Called on
// the UI thread from within the controller's startBurn(), tick() and cancel().
#include <cstdint>
#include <string>

#include "discrec/BurnState.h"

class BurnUI {
public:
    virtual ~BurnUI() = default;
    // After every change of state; the owner may read the controller's counters
    // and error code, and may run a modal loop (a nested tick does nothing).
    virtual void onStateChanged(BurnState state) = 0;
    // Write progress in whole percent, 0 to 100.
    virtual void onWriteProgress(int32_t percent) = 0;
    // The blank medium loaded has no room for any pending file; `smallestFile`
    // is the size in bytes of the smallest one. Once per medium.
    virtual void onMediaTooSmall(uint64_t smallestFile) = 0;
    // Why the last answer to askNextImageFile was refused.
    enum class ImageFileRefusal {
        none,              // the first question for this disc
        taken,             // a disc of this burn was written there, or a file is there already
        onSearchedMedium,  // it lies on the medium being searched
    };
    // The recorder writes an image file (a "stdio:" pseudo-drive, whose medium
    // is always blank and never changes) and files are left for disc `disc`
    // (the next one, or the same one when none of them fits into the file, or
    // disc 1 when the recorder's own file lies on the medium being searched):
    // the path of a new image file for it, or empty to stop. `refused` is the
    // last answer, refused for `why`; empty the first time. The default stops.
    virtual std::string askNextImageFile(uint32_t disc, const std::string& refused, ImageFileRefusal why) {
        (void)disc;
        (void)refused;
        (void)why;
        return std::string();
    }
    // Whether a file at `path` would lie on the medium being searched (see
    // Devices::MediaBeneath): such an image file is refused. None by default.
    virtual bool isOnSearchedMedium(const std::string& path) {
        (void)path;
        return false;
    }
};
