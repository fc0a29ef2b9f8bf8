#pragma once
// Passing a run of one byte value (fill bytes, zero stuffing) in bulk.
#include <cstdint>

namespace Utils {

class DataView;

// The first position in [from, limit) whose byte is not `value`; limit (cut
// to the view's size) when the run reaches it or a read fails. Reads in
// granule-aligned pieces, so that a block cache serves each from one segment.
// Never throws.
uint64_t skipByteRun(DataView& view, uint8_t value, uint64_t from, uint64_t limit);

}  // namespace Utils
