#include "diagnosticsops/OperationPatternIO.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "diagnosticsops/QZMDevice.h"
#include "framework/TimeUtils.h"
#include "framework/TranslationVariables.h"
#include "platform/CrtRandom.h"

namespace {

std::atomic<uint32_t> g_settleMilliseconds{100};

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(g_settleMilliseconds.load())); }

}  // namespace

void OperationPatternIO::setSettleMilliseconds(uint32_t ms) { g_settleMilliseconds = ms; }

OperationPatternIO::OperationPatternIO(std::string deviceIdentifier, OperationKind kind)
    : OperationIO(std::move(deviceIdentifier), kind), m_writes(isWriteKind(kind)) {}

void OperationPatternIO::exportProperties(Translation::Variables& variables) {
    OperationIO::exportProperties(variables);
    Translation::setVariableValue(variables, "OperationBlocksPerOperation", m_blocksPerUnit);
    Translation::setVariableValue(variables, "OperationStartPositionPercent", getStartPositionPercent());
    Translation::setVariableValue(variables, "OperationMaxMB", m_maxMB);
    Translation::setVariableValue(variables, "OperationMaxTime", m_maxTime);
}

int32_t OperationPatternIO::getStartPositionPercent() const {
    return static_cast<int32_t>(m_startPosition * 100.0f + 0.1f);
}

float OperationPatternIO::getTimeFraction(uint64_t elapsedMicroseconds) const {
    if (m_maxTime == 0) return 0.0f;
    return static_cast<float>(elapsedMicroseconds / 1000u) /
           static_cast<float>(static_cast<uint64_t>(m_maxTime) * 1000u);
}

ResultCode OperationPatternIO::initialize(QZMDevice& device) {
    settle();
    Platform::crtSrand(static_cast<uint32_t>(Utils::nowMicroseconds() / 1000u));
    m_device = &device;
    const uint32_t blockSize = device.getBlockSize();
    // The whole device: a last unit that the device's end cuts short is moved
    // shorter, never left out.
    const uint64_t blockCount = device.getBlockCount();
    setBlockGeometry(blockCount, blockSize);
    resizeBuffer(static_cast<size_t>(m_blocksPerUnit) * blockSize);

    m_regionStart = 0;
    m_regionSize = blockCount;
    if (isBenchmarkKind(getKind()) && blockSize > 0) {
        const uint64_t limit = (static_cast<uint64_t>(std::max(m_maxMB, 0)) << 20) / blockSize;
        m_regionSize = std::min(blockCount, limit);
        const bool positioned = getKind() != okBenchmarkRandomRead && getKind() != okBenchmarkRandomWrite;
        if (positioned) {
            const uint64_t start = static_cast<uint64_t>(m_startPosition * static_cast<float>(blockCount));
            m_regionStart = start / m_blocksPerUnit * m_blocksPerUnit;
            if (m_regionStart + m_regionSize > blockCount) m_regionStart = blockCount - m_regionSize;
        }
    }
    m_unitCount = (m_regionSize + m_blocksPerUnit - 1) / m_blocksPerUnit;
    setBlockGeometry(m_regionSize, blockSize);
    m_unitsDone = 0;
    m_blocksDone = 0;
    m_unitsPerStep = std::max<uint32_t>(1, 1024 / m_blocksPerUnit);
    // An empty region has no permutation (P would be 1): end before any
    // transfer.
    if (m_unitCount == 0 || blockSize == 0) return resInvalidParameter;
    resetPattern(m_unitCount);
    if (m_writes) {
        uint8_t* buffer = getBuffer();
        for (size_t i = 0; i < getBufferSize(); ++i) buffer[i] = static_cast<uint8_t>(Platform::crtRand() >> 8);
    }
    return resOK;
}

bool OperationPatternIO::step(Platform::DirectDevice& device) {
    OperationStatus status = getStatus();
    // A cancel is looked at right before each transfer starts: the block-0
    // write of a slow card may itself take seconds.
    if (isCancelRequested()) return false;
    if (m_writes && m_unitsDone == 0) {
        const ResultCode result = writeBlocks(1, device, 0);
        if (result != resOK) {
            status.result = result;
            status.state = osFailed;
            setStatus(status);
            return false;
        }
    }
    startTiming();
    bool failed = false;
    for (uint32_t i = 0; i < m_unitsPerStep; ++i) {
        // A failing card's reads may each wait seconds: a cancel ends the
        // step after the one under way.
        if (isCancelRequested()) break;
        const uint64_t offset = nextIndex() * m_blocksPerUnit;
        const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(m_blocksPerUnit, m_regionSize - offset));
        const uint64_t block = m_regionStart + offset;
        uint32_t readable = 0;
        status.result = m_writes ? writeBlocks(count, device, block) : readBlocks(count, device, block, &readable);
        if (status.result != resOK) {
            // The pass stopped at the first block that could not be read.
            if (!m_writes) m_blocksDone += readable;
            failed = true;
            break;
        }
        m_blocksDone += count;
        if (++m_unitsDone == m_unitCount) break;
    }
    stopTiming();

    status.currentSector = m_blocksDone;
    status.elapsed = getElapsedMicroseconds();
    const float countShare = getBlockFraction(m_blocksDone);
    const float timeShare = getTimeFraction(status.elapsed);
    status.progress = countShare > timeShare ? countShare : timeShare;
    status.ioByteCount = m_blocksDone * getBlockSize();
    if ((m_maxTime != 0 && status.elapsed >= static_cast<uint64_t>(m_maxTime) * 1000000u) ||
        m_unitsDone >= m_unitCount) {
        status.state = osFinalizing;
    }
    if (failed) status.state = osFailed;
    setStatus(status);
    return status.state == osRunning;
}

void OperationPatternIO::finalize() {
    m_device = nullptr;
    settle();
}
