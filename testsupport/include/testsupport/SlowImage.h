#pragma once
// An image file served read-write through FUSE (the slow_image_fs helper) for
// the object's lifetime, every write taking `microsecondsPerMiB` per MiB: a
// slow card once a loop device is attached to path(). goFast() lifts the
// limit. path() is empty when the mount could not be made; tests then skip.
#include <csignal>
#include <cstdint>
#include <string>

#include "testsupport/ServedImage.h"

class SlowImage : public ServedImage {
public:
    SlowImage(const std::string& helper, const std::string& image, uint64_t microsecondsPerMiB)
        : ServedImage(helper, image, {image, std::to_string(microsecondsPerMiB)}) {}
    bool goFast() const { return signalServer(SIGUSR1); }
};
