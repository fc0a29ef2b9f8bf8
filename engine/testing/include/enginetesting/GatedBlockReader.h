#pragma once
// Wraps a reader and holds every request at a gate until the test lets it pass,
// so the order in which a reading thread picks its requests can be observed
// deterministically. Requests are recorded when they arrive at the gate.
//
// A thread blocked at the gate blocks whoever joins it: open() the gate before
// deleting a block cache (or anything else that joins its reading thread) that
// reads through this reader.
#include <cstdint>
#include <vector>

#include "devices/BlockReader.h"
#include "framework/CriticalSection.h"
#include "framework/Semaphore.h"

namespace EngineTesting {

class GatedBlockReader : public Utils::BlockReader {
public:
    explicit GatedBlockReader(Utils::BlockReader& inner);
    // Opens the gate so that no request stays blocked.
    ~GatedBlockReader() override;

    uint64_t getBlockCount() const override { return m_inner.getBlockCount(); }
    uint32_t getBlockSize() const override { return m_inner.getBlockSize(); }
    uint32_t getOptimalBlockCount() const override { return m_inner.getOptimalBlockCount(); }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;

    // Lets `count` more requests pass.
    void allow(uint32_t count);
    // Lets every request pass from now on.
    void open();
    // Waits until at least `count` requests have arrived; false after the time-out.
    bool waitForArrivals(size_t count, int32_t timeoutMs) const;
    // First blocks of the requests, in arrival order.
    std::vector<uint64_t> getArrivals() const;

private:
    Utils::BlockReader& m_inner;
    mutable CriticalSection m_lock;
    Semaphore m_permits{0, 1 << 30};
    bool m_open = false;
    uint32_t m_waiting = 0;
    std::vector<uint64_t> m_arrivals;
};

}  // namespace EngineTesting
