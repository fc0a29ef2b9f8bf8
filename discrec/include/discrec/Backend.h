#pragma once
// The road to the recording library: one object per process reaches every
// drive by its address ("/dev/sr0", or "stdio:PATH" for a pseudo-drive that
// writes a file or a block device as a medium). Recorder objects (Device) sit
// on top and add logging, checks and the state the burn needs.
//
// Any thread may call; an implementation serialises its library calls itself.
// A drive is held only for the length of one call; write() holds its drive until
// the recording has ended, and meanwhile queries of that drive answer Busy.
#include <cstdint>
#include <string>
#include <vector>

#include "discrec/MediaState.h"
#include "framework/ResultCode.h"

namespace DiscRec {

class RecordingEventHandler;
class ResultImage;

struct DriveDescription {
    std::string vendorId;
    std::string productId;
    std::string productRevision;
    std::vector<int32_t> profiles;  // MMC profiles the drive supports
    // Volume name of the ISO 9660 file system on the disc in the drive; empty
    // without a disc or file system.
    std::string volumeName;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Whether the library could be started (once per process).
    virtual bool isAvailable() = 0;
    // Addresses of the drives found now, in the library's order.
    virtual std::vector<std::string> listDrives() = 0;
    // False when the drive cannot be opened; `out` is then left as it was.
    virtual bool describeDrive(const std::string& address, DriveDescription& out) = 0;
    virtual MediaLoadState getMediaLoadState(const std::string& address) = 0;
    virtual MediaType getMediaType(const std::string& address) = 0;
    // Free 2048-byte blocks of the loaded medium; 0 without medium or on failure.
    virtual int64_t getFreeSectorCount(const std::string& address) = 0;
    virtual ResultCode ejectMedia(const std::string& address) = 0;
    virtual ResultCode closeTray(const std::string& address) = 0;
    // Records `image` as one track and closes the medium; returns when the
    // recording has ended. `handler` (may be null) gets the progress on the
    // calling thread and can stop the recording (resCancelled, the medium left
    // incomplete). resOK only when the drive reports the write as good.
    virtual ResultCode write(const std::string& address, const ResultImage& image,
                             RecordingEventHandler* handler) = 0;
    // Adds a pseudo-drive ("stdio:PATH") to the drives listed from now on;
    // false when the back end has no such drives (the default).
    virtual bool addPseudoDrive(const std::string& address) {
        (void)address;
        return false;
    }
};

// The back end in use: the libburn one unless a test installed another.
Backend& getBackend();
// Installs `replacement` (null restores libburn) and returns the previous
// replacement. The caller keeps ownership; only while no recorder work runs.
Backend* replaceBackend(Backend* replacement);

}  // namespace DiscRec
