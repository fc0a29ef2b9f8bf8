/*
 * Overwrites a whole device chunk by chunk, in one pass or two, with random data where the method
 * asks for it. The initialize method must run first, because it sizes the buffer and puts block
 * and pass back to zero. The caller then repeats step, which writes one chunk, publishes progress
 * through the shared status and returns false once the last pass ends or a write fails.
 */
#include "diagnosticsops/OperationWipe.h"

#include <algorithm>

#include "diagnosticsops/QZMDevice.h"
#include "framework/TimeUtils.h"
#include "framework/TranslationVariables.h"
#include "platform/CrtRandom.h"

OperationWipe::OperationWipe(std::string deviceIdentifier) : OperationIO(std::move(deviceIdentifier), okRepairWipe) {}

void OperationWipe::exportProperties(Translation::Variables& variables) {
    OperationIO::exportProperties(variables);
    static const char* const kMethods[] = {"Zeros", "Random", "RandomTwice"};
    const int32_t method = m_method;
    Translation::setVariable("OperationWipeMethod", variables, method >= 0 && method < 3 ? kMethods[method] : "");
}

ResultCode OperationWipe::initialize(QZMDevice& device) {
    m_device = &device;
    m_currentBlock = 0;
    m_passIndex = 0;
    setBlockGeometry(device.getBlockCount(), device.getBlockSize());
    resizeBuffer(static_cast<size_t>(kChunkBlocks) * device.getBlockSize());
    if (m_method == wmRandomTwice) setPassCount(2);
    Platform::crtSrand(static_cast<uint32_t>(Utils::nowMicroseconds() / 1000u));
    return resOK;
}

bool OperationWipe::step(Platform::DirectDevice& device) {
    // The buffer is refilled on each call, so no chunk repeats the random data of the one before.
    if (isRandom()) {
        uint8_t* buffer = getBuffer();
        for (size_t i = 0; i < getBufferSize(); ++i) buffer[i] = static_cast<uint8_t>(Platform::crtRand() >> 8);
    }
    // The last chunk shrinks to the blocks left. A device of zero blocks gives n == 0, writes
    // nothing and still ends its pass.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunkBlocks, getBlockCount() - m_currentBlock));
    const ResultCode result = n == 0 ? resOK : writeBlocks(n, device, m_currentBlock);
    m_currentBlock += n;

    OperationStatus status = getStatus();
    const int32_t passCount = std::max(getPassCount(), 1);
    // Finished passes count as whole units: halfway through the second of two passes gives (0.5 +
    // 1) / 2 = 0.75.
    status.progress = (getBlockFraction(m_currentBlock) + static_cast<float>(m_passIndex)) / static_cast<float>(passCount);
    // The wipe's own time, making the random data included.
    status.elapsed = getRunMicroseconds();
    status.currentSector = m_currentBlock;
    status.result = result;
    status.ioByteCount = static_cast<uint64_t>(m_passIndex) * getBlockSize() * getBlockCount() +
                         static_cast<uint64_t>(getBlockSize()) * m_currentBlock;
    setStatus(status);
    if (result != resOK) return false;
    if (m_currentBlock != getBlockCount()) return true;
    if (m_passIndex + 1 >= passCount) return false;
    m_passIndex += 1;
    m_currentBlock = 0;
    // Published again so that readers see the new pass at sector 0 before its first chunk is
    // written.
    status.passIndex = m_passIndex;
    status.currentSector = 0;
    setStatus(status);
    return true;
}
