#pragma once
// A push-in, pull-out decompressing stream: write compressed bytes in, take
// the decoded bytes out with available / read. Input may arrive in pieces of
// any size, down to one byte per write.
// An object belongs to one thread; there are no locks.
#include <cstdint>

#include "framework/ResultCode.h"

namespace Compress {

class Decompressor {
public:
    virtual ~Decompressor() = default;

    // Queues a copy of n compressed bytes and decodes what it can;
    // resInvalidParameter when the data is corrupt.
    virtual ResultCode write(const void* data, uint32_t n) = 0;
    // Decodes everything the queued input allows.
    virtual ResultCode flush() = 0;
    // As flush; the end of the input.
    virtual ResultCode finish() = 0;
    // Decoded bytes ready to read.
    virtual uint32_t available() = 0;
    // Moves up to `max` decoded bytes into `buffer`; `count` gets how many.
    virtual ResultCode read(void* buffer, uint32_t max, uint32_t& count) = 0;
};

}  // namespace Compress
