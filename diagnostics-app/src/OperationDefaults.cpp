/*
 * Reads the default settings for new operations from the OEM data and hands them to pattern
 * operations. Each number falls back to the built-in default when it is missing or of the wrong
 * type, and is then forced into its allowed range, so load always gives usable values.
 */
#include "diagnosticsapp/OperationDefaults.h"

#include <algorithm>

#include "diagnosticsops/OperationPatternIO.h"
#include "framework/Group.h"
#include "framework/Value.h"
#include "framework/Variant.h"

namespace {

const char* const kGroup = "Settings/OperationDefaults/";

// The value's number, or `fallback` when it is missing or not an int32.
int64_t readInt(const Group& root, const char* name, int64_t fallback) {
    const std::string path = std::string(kGroup) + name;
    // The path is tested first, so a missing setting is an ordinary case and not an error.
    if (!root.hasValue(path)) return fallback;
    const Variant& variant = root.getValue(path).getVariant();
    if (variant.getType() != vtInt32) return fallback;
    return variant.getInt();
}

// Clamps in 64 bits before narrowing, so a large value ends at the limit instead of wrapping
// round.
int32_t clampTo(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

}  // namespace

// Gives the largest power of two that is not above `blocks`, from 1 to 1024: 300 becomes 256, 5000
// becomes 1024, and zero or a negative number becomes 1.
uint32_t OperationDefaults::clampBlocks(int64_t blocks) {
    uint32_t result = 1;
    while (result < 1024 && static_cast<int64_t>(result) * 2 <= blocks) result *= 2;
    return result;
}

OperationDefaults OperationDefaults::load(const Group& oemRoot) {
    OperationDefaults defaults;
    defaults.startPositionPercent =
        clampTo(readInt(oemRoot, "BenchmarkStartPositionPercent", defaults.startPositionPercent), 0, 99);
    defaults.maxMB = clampTo(readInt(oemRoot, "BenchmarkMaxMB", defaults.maxMB), 1, 5000);
    defaults.maxSeconds = clampTo(readInt(oemRoot, "BenchmarkMaxSeconds", defaults.maxSeconds), 1, 120);
    defaults.blocksPerOperation = clampBlocks(readInt(oemRoot, "BlocksPerOperation", defaults.blocksPerOperation));
    return defaults;
}

void OperationDefaults::applyBenchmark(OperationPatternIO& operation) const {
    operation.setStartPositionPercent(startPositionPercent);
    operation.setMaxMB(maxMB);
    operation.setMaxTime(maxSeconds);
    operation.setBlocksPerOperation(blocksPerOperation);
}

// Sets the block count alone; start position, size and time limits stay as the operation has them.
void OperationDefaults::applyDiagnostic(OperationPatternIO& operation) const {
    operation.setBlocksPerOperation(blocksPerOperation);
}
