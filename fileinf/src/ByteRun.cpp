#include "fileinf/ByteRun.h"

#include <algorithm>

#include "fileinf/DataView.h"

namespace Utils {

uint64_t skipByteRun(DataView& view, uint8_t value, uint64_t from, uint64_t limit) {
    limit = std::min(limit, view.getSize());
    const uint32_t granule = std::max<uint32_t>(view.getMaxDataLength(), 1);
    uint64_t pos = from;
    while (pos < limit) {
        // Up to the next granule boundary. In a window whose begin is not
        // aligned the granule start lies before the window and alignOffset
        // wraps below zero; the difference taken modulo 2^64 is still the
        // distance.
        const uint64_t within = pos - view.alignOffset(pos);
        uint64_t length = within < granule ? granule - within : granule;
        length = std::min(length, limit - pos);
        const uint8_t* data = view.getData(pos, uint32_t(length));
        if (!data) return limit;
        for (uint64_t i = 0; i < length; ++i)
            if (data[i] != value) return pos + i;
        pos += length;
    }
    return limit;
}

}  // namespace Utils
