#pragma once
// A raw image file, or a byte range of a file, presented as a read-only device.
// Block 0 begins at getStartOffset() in the file; the device ends at getEndOffset().
#include <cstdint>

#include "devices/Device.h"

namespace Devices {

class VirtualDevice : public Device {
public:
    virtual const char* getImagePath() const = 0;
    virtual uint64_t getStartOffset() const = 0;
    virtual uint64_t getEndOffset() const = 0;
};

}  // namespace Devices
