#pragma once
// What a failed save is known to have met beyond its ResultCode, where the
// save thread could tell: the copy written into the save folder was not
// shown to hold the find's bytes.

namespace KXApp {

enum class SaveFailure {
    unknown,          // nothing more than the result code says
    notKept,          // read back, the copy differs from the find
    notReadBack,      // the copy could not be read back to check it
    notFinished,      // putting the copy on the drive or closing it failed
};

// The text ID of the reason told for a file not saved for `why`; null for
// `unknown` (the result code's text is told).
inline const char* saveFailureReasonId(SaveFailure why) {
    switch (why) {
        case SaveFailure::notKept:
            return "PageSave.ReasonCopyNotKept";
        case SaveFailure::notReadBack:
            return "PageSave.ReasonCopyNotReadBack";
        case SaveFailure::notFinished:
            return "PageSave.ReasonCopyNotFinished";
        case SaveFailure::unknown:
            break;
    }
    return nullptr;
}

}  // namespace KXApp
