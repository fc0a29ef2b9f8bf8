#pragma once
// One-way byte sink. Streams never throw: failures give 0 and, where the stream
// keeps one, a stored Windows error code (see RandomAccessStream).
// A stream object is used by one thread at a time and holds no lock.
#include <cstdint>

namespace Utils {

class SequentialOutStream {
public:
    virtual ~SequentialOutStream() = default;

    // Writes `count` bytes from `buffer`; returns the bytes written (0 on
    // failure). A result below `count` means the write failed part-way.
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;

    virtual bool isWritable() = 0;
};

}  // namespace Utils
