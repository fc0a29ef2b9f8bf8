#pragma once
// Told by the block cache's read-ahead thread that a segment was read.
// Called on the read-ahead thread; a slow handler delays the following reads.
#include <cstdint>

namespace DeviceUtils {

class ReadCompletionHandler {
public:
    virtual ~ReadCompletionHandler() = default;
    // The blocks of the medium that the segment held (fewer than a whole segment
    // for the medium's last segment).
    virtual void handleReadCompletion(uint64_t firstBlock, uint32_t blockCount) = 0;
};

}  // namespace DeviceUtils
