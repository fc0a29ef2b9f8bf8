/*
 * Settles the fate of a request before reading: readLogged, shared by both read calls, picks a
 * result under the lock, sleeps and reads with the lock released, then takes it again to log the
 * request. Other threads can therefore read or fetch the log during a long delay. The inner reader
 * is held by reference and must outlive this one.
 */
#include "enginetesting/FaultInjectingBlockReader.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace EngineTesting {

FaultInjectingBlockReader::FaultInjectingBlockReader(Utils::BlockReader& inner) : m_inner(inner) {}

void FaultInjectingBlockReader::addBadRange(uint64_t firstBlock, uint64_t endBlock, ResultCode result) {
    std::lock_guard lock(m_lock);
    m_faults.push_back({firstBlock, endBlock, result, UINT32_MAX, false});
}

// The count falls with each request failed, and at 0 the fault is skipped. UINT32_MAX as times
// would make it permanent.
void FaultInjectingBlockReader::addTransientFault(uint64_t firstBlock, uint64_t endBlock,
                                                  ResultCode result, uint32_t times) {
    std::lock_guard lock(m_lock);
    m_faults.push_back({firstBlock, endBlock, result, times, false});
}

void FaultInjectingBlockReader::addShortRead(uint64_t firstBlock, uint64_t endBlock) {
    std::lock_guard lock(m_lock);
    m_faults.push_back({firstBlock, endBlock, resIncompleteIO, UINT32_MAX, true});
}

void FaultInjectingBlockReader::addFirstAskFault(uint64_t firstBlock, uint64_t endBlock, ResultCode result) {
    std::lock_guard lock(m_lock);
    m_faults.push_back({firstBlock, endBlock, result, UINT32_MAX, false, true});
}

void FaultInjectingBlockReader::clearFaults() {
    std::lock_guard lock(m_lock);
    m_faults.clear();
}

void FaultInjectingBlockReader::setNotReadyFrom(uint64_t block) {
    std::lock_guard lock(m_lock);
    m_notReadyFrom = block;
}

void FaultInjectingBlockReader::setDelay(uint32_t milliseconds) {
    std::lock_guard lock(m_lock);
    m_delayMs = milliseconds;
}

void FaultInjectingBlockReader::setFailureDelay(uint32_t milliseconds) {
    std::lock_guard lock(m_lock);
    m_failureDelayMs = milliseconds;
}

ResultCode FaultInjectingBlockReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    return readLogged(firstBlock, blockCount, buffer, false);
}

ResultCode FaultInjectingBlockReader::readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    return readLogged(firstBlock, blockCount, buffer, true);
}

ResultCode FaultInjectingBlockReader::readLogged(uint64_t firstBlock, uint32_t blockCount, void* buffer,
                                                 bool uncached) {
    const auto readInner = [&](uint32_t count) {
        return uncached ? m_inner.readUncached(firstBlock, count, buffer) : m_inner.read(firstBlock, count, buffer);
    };
    const uint64_t endBlock = firstBlock + blockCount;
    ResultCode result = resOK;
    bool shortRead = false;
    uint32_t delay;
    {
        std::lock_guard lock(m_lock);
        delay = m_delayMs;
        // endBlock is exclusive: with the limit at 100, blocks 96 to 99 (end 100) pass and 97 to
        // 100 (end 101) fail whole. No range fault is used up then.
        if (endBlock > m_notReadyFrom) {
            result = resNotReady;
        } else {
            for (Fault& fault : m_faults) {
                if (firstBlock >= fault.end || endBlock <= fault.first || fault.remaining == 0) continue;
                // The insert fails for a pair seen before, which skips the fault. Blocks 8 to 11
                // asked as (8, 4) fail once, and (8, 2) fails once of its own. The range test
                // comes first so that requests elsewhere are not remembered.
                if (fault.firstAsk && !m_askedOnce.insert({firstBlock, blockCount}).second) continue;
                if (fault.remaining != UINT32_MAX) --fault.remaining;
                result = fault.result;
                shortRead = fault.shortRead;
                break;
            }
        }
        // Added to the general delay: 5 and 20 ms make 25. Failures of the inner reader come later
        // and do not count here.
        if (result != resOK) delay += m_failureDelayMs;
    }
    if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const size_t bytes = size_t(blockCount) * getBlockSize();
    if (result == resOK) {
        result = readInner(blockCount);
    } else if (shortRead) {
        // Half the request arrives, the rest is whatever was in the buffer.
        std::memset(buffer, 0xEE, bytes);
        // Rounds down: 5 blocks deliver 2, a single block none. The inner result is dropped, so
        // the fault's own result is what gets returned and logged.
        const uint32_t half = blockCount / 2;
        if (half) readInner(half);
    } else {
        std::memset(buffer, 0xEE, bytes);
    }
    // Logged after the read, so concurrent requests stand in order of completion, not of arrival.
    std::lock_guard lock(m_lock);
    m_requests.push_back({firstBlock, blockCount, result, uncached});
    return result;
}

std::vector<FaultInjectingBlockReader::Request> FaultInjectingBlockReader::getRequests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

size_t FaultInjectingBlockReader::countRequestsTouching(uint64_t firstBlock, uint64_t endBlock) const {
    std::lock_guard lock(m_lock);
    size_t n = 0;
    for (const Request& r : m_requests)
        if (r.firstBlock < endBlock && r.firstBlock + r.blockCount > firstBlock) ++n;
    return n;
}

}  // namespace EngineTesting
