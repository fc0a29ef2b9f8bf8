#pragma once
// What the settings pages of a benchmark or diagnostic pass offer, without
// windows: the entries of the blocks-per-operation choice and the ranges of
// the three benchmark sliders. Each shows the pass's real value: a value that
// is not one of the offered entries is offered too, in order, and a slider
// range is widened to take a value outside it. Nothing here changes the pass.
#include <cstdint>
#include <vector>

class OperationPatternIO;

namespace PatternPassSettings {

// 1, 2, 4 .. 1024, with `current` added in order when it is not among them.
std::vector<uint32_t> blockEntries(uint32_t current);
// The index of `current` in blockEntries(current).
int blockEntryIndex(uint32_t current);

struct SliderRange {
    int minimum;
    int maximum;
    int value;
};
// Seconds 1..120, megabytes 1..5000, start position 0..99 percent.
SliderRange maxTimeRange(const OperationPatternIO& pass);
SliderRange maxDataRange(const OperationPatternIO& pass);
SliderRange startPositionRange(const OperationPatternIO& pass);

}  // namespace PatternPassSettings
