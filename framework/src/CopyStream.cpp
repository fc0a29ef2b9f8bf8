#include "framework/CopyStream.h"

#include <algorithm>

#include "framework/SequentialInStream.h"
#include "framework/SequentialOutStream.h"

namespace Utils {

uint32_t copyStream(SequentialOutStream& output, SequentialInStream& input, uint32_t count) {
    if (!output.isWritable()) return 0;
    uint8_t buffer[4096];
    uint32_t written = 0;
    while (written < count) {
        const uint32_t piece = std::min<uint32_t>(count - written, sizeof buffer);
        const uint32_t got = input.read(buffer, piece);
        if (got != 0) {
            const uint32_t put = output.write(buffer, got);
            written += put;
            // A short or failed write (a full disk while saving) must end the
            // copy and show in the result; the output keeps the error.
            if (put != got) break;
        }
        if (got < piece || !output.isWritable()) break;
    }
    return written;
}

}  // namespace Utils
