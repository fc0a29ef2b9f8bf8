/*
 * Supplies the choices and slider ranges for the settings of a pattern pass. Each result is
 * stretched or extended to contain the value the pass already has, so an unusual value can be
 * shown without being changed.
 */
#include "diagnosticsapp/PatternPassSettings.h"

#include <algorithm>

#include "diagnosticsops/OperationPatternIO.h"

namespace PatternPassSettings {

namespace {

SliderRange widened(int minimum, int maximum, int value) {
    // With limits 1 and 120, a value of 300 gives the range 1 to 300, and a value of 0 gives 0 to
    // 120.
    return {std::min(minimum, value), std::max(maximum, value), value};
}

}  // namespace

std::vector<uint32_t> blockEntries(uint32_t current) {
    std::vector<uint32_t> entries;
    for (uint32_t blocks = 1; blocks <= 1024; blocks *= 2) entries.push_back(blocks);
    // The powers of two from 1 to 1024 are in ascending order, and upper_bound keeps them so: 3
    // goes between 2 and 4, where blockEntryIndex(3) finds it at index 2.
    if (std::find(entries.begin(), entries.end(), current) == entries.end())
        entries.insert(std::upper_bound(entries.begin(), entries.end(), current), current);
    return entries;
}

int blockEntryIndex(uint32_t current) {
    const std::vector<uint32_t> entries = blockEntries(current);
    return static_cast<int>(std::find(entries.begin(), entries.end(), current) - entries.begin());
}

SliderRange maxTimeRange(const OperationPatternIO& pass) { return widened(1, 120, pass.getMaxTime()); }

SliderRange maxDataRange(const OperationPatternIO& pass) { return widened(1, 5000, pass.getMaxMB()); }

SliderRange startPositionRange(const OperationPatternIO& pass) {
    return widened(0, 99, pass.getStartPositionPercent());
}

}  // namespace PatternPassSettings
