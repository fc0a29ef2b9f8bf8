#pragma once
// Search for a byte pattern in a view, reading granule-aligned chunks of
// getMaxDataLength() bytes so that a block cache can serve whole segments.
#include <cstdint>

namespace Utils {

class DataView;

inline constexpr uint64_t patternNotFound = ~uint64_t(0);

// Offset of the first occurrence of the pattern at or after start that lies
// wholly before end (end is clipped to the view's size); patternNotFound when
// there is none or a read fails. An empty pattern is found at start (when
// start <= end). Never throws.
uint64_t findPattern(DataView& view, const uint8_t* pattern, uint32_t patternLength,
                     uint64_t start, uint64_t end);

}  // namespace Utils
