#include "FaultyReader.h"

namespace KxScan {

ResultCode FaultyReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    const uint64_t endBlock = firstBlock + blockCount;
    if (endBlock > m_faults.notReadyFrom) return resNotReady;
    for (const auto& [first, end] : m_faults.badRanges)
        if (firstBlock < end && endBlock > first) return resIOError;
    return m_inner->read(firstBlock, blockCount, buffer);
}

}  // namespace KxScan
