#pragma once
// Reads a range of a view in the view's large chunks, for checks that pass
// over every byte of a file (checksums, decompression).
#include <cstddef>
#include <cstdint>
#include <functional>

#include "fileinf/DataView.h"

namespace Utils {

// Hands the bytes of [offset, offset + length) to `take` in order, in pieces
// of up to one access granule; false (after handing over what was read) when
// a byte of the range cannot be read. `take` answers false to stop early;
// readRange then answers true.
bool readRange(DataView& view, uint64_t offset, uint64_t length,
               const std::function<bool(const uint8_t* data, size_t length)>& take);

// The CRC-32 of ISO 3309 (as PNG, ZIP and gzip carry it) of the range,
// continuing `crc` (0 to start); false when a byte cannot be read.
bool crc32OfRange(DataView& view, uint64_t offset, uint64_t length, uint32_t& crc);

// What inflating a range of deflate data gave.
struct Inflated {
    bool ended = false;     // the stream's end was decoded (its checksum right, for zlib)
    uint64_t consumed = 0;  // input bytes up to the stream's end
    uint64_t produced = 0;  // bytes decoded
    uint32_t crc = 0;       // CRC-32 of the bytes decoded
};

// Inflates the range: a zlib stream (2-byte header, Adler-32 trailer), or raw
// deflate data when `raw`. Stops at the stream's end, at bad data, at a byte
// that cannot be read, where `accept` (when given) refuses a piece of the
// output (ended false; consumed then counts the input before it), or once
// it decoded more than `maxOutput` bytes (ended false).
Inflated inflateRange(DataView& view, uint64_t offset, uint64_t length, bool raw,
                      const std::function<bool(const uint8_t* data, size_t length)>& accept = {},
                      uint64_t maxOutput = ~uint64_t(0));

}  // namespace Utils
