#pragma once
// Wraps a reader and injects faults by block range. Every request is logged with
// its result and whether it asked past the system's cache (readUncached, which
// the faults hit alike). A failed request scribbles 0xEE over the caller's buffer, so a
// caller that forgets to zero-fill shows it.
//
// Faults (checked in this order; a request fails when it touches the range):
//   notReadyFrom(block)       resNotReady for every request reaching that block
//   addBadRange               the given result every time
//   addTransientFault         the given result for the first `times` requests
//   addShortRead              the first half of the request is read, then resIncompleteIO
//   addFirstAskFault          the given result the first time that very request
//                             (first block, count) is asked; served when asked again
// setDelay makes every request sleep first, setFailureDelay every failing one
// (a card that waits for its time-out). Configure before use; the log may be
// read while another thread reads.
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "devices/BlockReader.h"
#include "framework/CriticalSection.h"

namespace EngineTesting {

class FaultInjectingBlockReader : public Utils::BlockReader {
public:
    struct Request {
        uint64_t firstBlock;
        uint32_t blockCount;
        ResultCode result;
        bool uncached = false;
    };

    explicit FaultInjectingBlockReader(Utils::BlockReader& inner);

    void addBadRange(uint64_t firstBlock, uint64_t endBlock, ResultCode result);
    void addTransientFault(uint64_t firstBlock, uint64_t endBlock, ResultCode result, uint32_t times);
    void addShortRead(uint64_t firstBlock, uint64_t endBlock);
    void addFirstAskFault(uint64_t firstBlock, uint64_t endBlock, ResultCode result);
    void setNotReadyFrom(uint64_t block);
    // Every range fault goes: the medium reads from now on (a card that came
    // back). Any thread.
    void clearFaults();
    void setDelay(uint32_t milliseconds);
    void setFailureDelay(uint32_t milliseconds);

    uint64_t getBlockCount() const override { return m_inner.getBlockCount(); }
    uint32_t getBlockSize() const override { return m_inner.getBlockSize(); }
    uint32_t getOptimalBlockCount() const override { return m_inner.getOptimalBlockCount(); }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    ResultCode readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;

    std::vector<Request> getRequests() const;
    // Requests that touched [firstBlock, endBlock).
    size_t countRequestsTouching(uint64_t firstBlock, uint64_t endBlock) const;

private:
    ResultCode readLogged(uint64_t firstBlock, uint32_t blockCount, void* buffer, bool uncached);

    struct Fault {
        uint64_t first;
        uint64_t end;
        ResultCode result;
        uint32_t remaining;  // UINT32_MAX: permanent
        bool shortRead;
        bool firstAsk = false;
    };

    Utils::BlockReader& m_inner;
    mutable CriticalSection m_lock;
    std::vector<Fault> m_faults;
    uint64_t m_notReadyFrom = UINT64_MAX;
    uint32_t m_delayMs = 0;
    uint32_t m_failureDelayMs = 0;
    std::vector<Request> m_requests;
    // The requests a first-ask fault failed: (first block, count).
    std::set<std::pair<uint64_t, uint32_t>> m_askedOnce;
};

}  // namespace EngineTesting
