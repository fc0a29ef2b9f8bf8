#pragma once
// The back end over libburn. libburn allows one session per process, and its
// bus scan fails while any drive is held, so the one object holds the one
// session (started at first use, ended at exit) behind one lock shared by every
// recorder manager; drives are grabbed per call and released at once. write()
// returns once libburn's own thread of the write has ended, so the library can
// be ended and the image freed after it.
#include <memory>
#include <string>
#include <vector>

#include "discrec/Backend.h"

namespace DiscRec {

class LibburnBackend : public Backend {
public:
    static LibburnBackend& instance();

    // Addresses listed after the drives of the bus scan, such as "stdio:/tmp/disc.iso"
    // (a file as a medium) or "stdio:" (a drive without medium). Empty by default.
    // With `kilobytesPerSecond` above 0 (k = 1000) they write no faster than
    // that, as a real recorder would; 0 writes as fast as the file takes it.
    void setPseudoDrives(std::vector<std::string> addresses, int kilobytesPerSecond = 0);

    bool isAvailable() override;
    std::vector<std::string> listDrives() override;
    bool describeDrive(const std::string& address, DriveDescription& out) override;
    MediaLoadState getMediaLoadState(const std::string& address) override;
    MediaType getMediaType(const std::string& address) override;
    int64_t getFreeSectorCount(const std::string& address) override;
    ResultCode ejectMedia(const std::string& address) override;
    ResultCode closeTray(const std::string& address) override;
    ResultCode write(const std::string& address, const ResultImage& image,
                     RecordingEventHandler* handler) override;
    // Written at the speed set by setPseudoDrives.
    bool addPseudoDrive(const std::string& address) override;

    ~LibburnBackend() override;

private:
    LibburnBackend();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace DiscRec
