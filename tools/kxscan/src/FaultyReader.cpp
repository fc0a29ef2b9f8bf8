/*
 * Judges a request by its block range before the inner reader is called, so read() and
 * readUncached() meet the same faults.
 */
#include "FaultyReader.h"

namespace KxScan {

ResultCode FaultyReader::fault(uint64_t firstBlock, uint64_t endBlock) const {
    // Tested first, so resNotReady wins if the request also touches a bad range. A request ending
    // exactly at notReadyFrom still passes.
    if (endBlock > m_faults.notReadyFrom) return resNotReady;
    for (const auto& [first, end] : m_faults.badRanges)
        if (firstBlock < end && endBlock > first) return resIOError;
    return resOK;
}

ResultCode FaultyReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    const ResultCode rc = fault(firstBlock, firstBlock + blockCount);
    return rc != resOK ? rc : m_inner->read(firstBlock, blockCount, buffer);
}

ResultCode FaultyReader::readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    const ResultCode rc = fault(firstBlock, firstBlock + blockCount);
    return rc != resOK ? rc : m_inner->readUncached(firstBlock, blockCount, buffer);
}

}  // namespace KxScan
