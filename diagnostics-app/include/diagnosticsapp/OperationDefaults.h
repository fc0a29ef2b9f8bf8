#pragma once
// The starting parameters of new benchmark and diagnostic passes, read from the
// definition's "Settings/OperationDefaults" group. A value that is missing, not
// an int32 or outside what the settings pages offer is replaced: missing or
// mistyped by the built-in default, out of range by the nearest limit, and
// blocks per operation by the largest offered power of two not above it.
#include <cstdint>

class Group;
class OperationPatternIO;

struct OperationDefaults {
    int32_t startPositionPercent = 50;  // 0 .. 99
    int32_t maxMB = 200;                // 1 .. 5000
    int32_t maxSeconds = 30;            // 1 .. 120
    uint32_t blocksPerOperation = 32;   // 1, 2, 4 .. 1024

    // From the definition root; never throws.
    static OperationDefaults load(const Group& oemRoot);
    // Clamped as described above.
    static uint32_t clampBlocks(int64_t blocks);

    // Benchmark passes take all four values, diagnostic passes the blocks only.
    void applyBenchmark(OperationPatternIO& operation) const;
    void applyDiagnostic(OperationPatternIO& operation) const;
};
