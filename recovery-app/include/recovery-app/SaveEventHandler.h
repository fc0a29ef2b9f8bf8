#pragma once
// The listener of a save run (the Save page's controller). Called on the UI
// thread from the base controller's tick. Paths are UTF-8; the source is the
// item's key.
#include <cstdint>
#include <string>

#include "framework/ResultCode.h"
#include "recovery-app/SaveFailure.h"

namespace KXApp {

class SaveEventHandler {
public:
    virtual ~SaveEventHandler() = default;
    virtual void handleFileSaveStarted(const std::string& source, const std::string& destination) = 0;
    // `why`: what the save met beyond `result`, where it could tell.
    virtual void handleFileSaveFailed(const std::string& source, const std::string& destination,
                                      ResultCode result, SaveFailure why) = 0;
    virtual void handleFileSaveCompleted(const std::string& source, const std::string& destination) = 0;
    // Never raised: no producer of progress within a file exists.
    virtual void handleFileSaveProgress(const std::string& source, const std::string& destination, uint32_t a,
                                        uint32_t b, uint32_t c, uint32_t d) = 0;
    // Never raised.
    virtual void handleFileSaveSkipped(const std::string& source, const std::string& outputName) = 0;
    virtual void handleAllFilesSaved() = 0;
    virtual void handleSaveAborted(ResultCode result) = 0;
    // `destination` could not be written for a reason that lies with its
    // folder (no space, no access, read-only, gone). True: try the file again,
    // into the scan folder of the save folder then current (the user may have
    // chosen another; a scan folder gone is made anew); false: end the run
    // with `result`. The files queued behind wait for the answer.
    virtual bool askRetrySave(const std::string& destination, ResultCode result) = 0;
};

}  // namespace KXApp
