#pragma once
// One-way byte source. Streams never throw: failures give 0 and, where the
// stream keeps one, a stored Windows error code (see RandomAccessStream).
// A stream object is used by one thread at a time and holds no lock.
#include <cstdint>

namespace Utils {

class SequentialInStream {
public:
    virtual ~SequentialInStream() = default;

    // True while another read may deliver bytes.
    virtual bool hasMoreData() = 0;

    // Reads up to `count` bytes into `buffer`; returns the bytes read, 0 on
    // failure or at the end.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;

    // Skips up to `count` bytes forwards; returns the bytes skipped.
    virtual uint32_t skip(uint32_t count) = 0;
};

}  // namespace Utils
