#pragma once
// A push-in, pull-out compressing stream: write bytes in, optionally flush or
// finish, then take the compressed bytes out with available / read. Both
// sides are buffered, so a write never blocks and never loses bytes.
// An object belongs to one thread; there are no locks.
#include <cstdint>

#include "framework/ResultCode.h"

namespace Compress {

class Compressor {
public:
    virtual ~Compressor() = default;

    // Queues a copy of n bytes and compresses what it can.
    virtual ResultCode write(const void* data, uint32_t n) = 0;
    // Makes every byte written so far decodable from the output.
    virtual ResultCode flush() = 0;
    // Flushes and ends the stream; nothing may be written afterwards.
    virtual ResultCode finish() = 0;
    // Compressed bytes ready to read.
    virtual uint32_t available() = 0;
    // Moves up to `max` bytes into `buffer`; `count` gets how many.
    virtual ResultCode read(void* buffer, uint32_t max, uint32_t& count) = 0;
};

}  // namespace Compress
