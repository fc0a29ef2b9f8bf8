#pragma once
// Diagnostic and benchmark passes: read or write a region of the device unit by
// unit (a unit is blocksPerOperation consecutive blocks; the region's last unit
// is shorter when the region's end cuts it) in the order of a pattern, about
// 1024 blocks per step, with a byte limit and a time limit for benchmarks. A
// diagnostic pass covers the whole device. No data is compared: a pass detects
// failed transfers only.
//
// A writing pass first writes one block at block 0 of the device, then fills
// every unit of its region with the same pseudo-random buffer (bytes 0..127).
#include <cstdint>

#include "diagnosticsops/OperationIO.h"

class OperationPatternIO : public OperationIO {
public:
    OperationPatternIO(std::string deviceIdentifier, OperationKind kind);

    void exportProperties(Translation::Variables& variables) override;
    // resInvalidParameter when the region is empty (nothing is then
    // transferred, not even the block-0 write); resOK otherwise.
    ResultCode initialize(QZMDevice& device) override;
    bool step(Platform::DirectDevice& device) override;
    void finalize() override;

    uint32_t getBlocksPerOperation() const { return m_blocksPerUnit; }
    void setBlocksPerOperation(uint32_t blocks) { m_blocksPerUnit = blocks == 0 ? 1 : blocks; }
    int32_t getStartPositionPercent() const;
    void setStartPositionPercent(int32_t percent) { m_startPosition = static_cast<float>(percent) / 100.0f; }
    int32_t getMaxMB() const { return m_maxMB; }
    void setMaxMB(int32_t megabytes) { m_maxMB = megabytes; }
    int32_t getMaxTime() const { return m_maxTime; }
    void setMaxTime(int32_t seconds) { m_maxTime = seconds; }

    float getTimeFraction(uint64_t elapsedMicroseconds) const;

    // Region of the last initialize, for callers that show it.
    uint64_t getRegionStart() const { return m_regionStart; }
    uint64_t getUnitCount() const { return m_unitCount; }
    uint32_t getUnitsPerStep() const { return m_unitsPerStep; }

    // The pause at the start and end of a pass, in ms (tests shorten it).
    static void setSettleMilliseconds(uint32_t ms);

protected:
    virtual void resetPattern(uint64_t unitCount) = 0;
    virtual uint64_t nextIndex() = 0;

private:
    uint32_t m_blocksPerUnit = 1;
    float m_startPosition = 0.0f;
    int32_t m_maxMB = 0;
    int32_t m_maxTime = 0;
    uint64_t m_regionStart = 0;
    uint64_t m_regionSize = 0;
    uint64_t m_unitCount = 0;
    uint64_t m_unitsDone = 0;
    uint64_t m_blocksDone = 0;
    uint32_t m_unitsPerStep = 1;
    QZMDevice* m_device = nullptr;
    bool m_writes;
};
