#pragma once
// Serves many small reads from one large read of the stream below: a format
// read field by field (2 or 4 bytes at a time) would otherwise cost one
// system call per field on a file. Reads ahead up to 64 KiB, so the stream
// below may be left past the last byte handed out. Used on one thread.
#include <cstdint>
#include <vector>

#include "framework/SequentialInStream.h"

namespace Utils {

class ReadAheadInStream : public SequentialInStream {
public:
    // `source` must outlive this object.
    explicit ReadAheadInStream(SequentialInStream& source);

    bool hasMoreData() override;
    // Returns fewer than `count` bytes only at the end of the source (or when
    // it fails).
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t skip(uint32_t count) override;

private:
    // Reads the next piece of the source into the emptied buffer; false when
    // the source gives nothing more.
    bool refill();

    SequentialInStream& m_source;
    std::vector<uint8_t> m_buffer;
    uint32_t m_start = 0;
    uint32_t m_end = 0;
};

}  // namespace Utils
