#pragma once
// A reader of the image with the command line's faults in front of it: requests
// touching a --bad range fail with resIOError, requests reaching --not-ready-from
// fail with resNotReady. A failed request leaves the buffer untouched.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "devices/BlockReader.h"

namespace KxScan {

struct ReadFaults {
    std::vector<std::pair<uint64_t, uint64_t>> badRanges;  // [first, end)
    uint64_t notReadyFrom = UINT64_MAX;

    bool any() const { return !badRanges.empty() || notReadyFrom != UINT64_MAX; }
};

class FaultyReader : public Utils::BlockReader {
public:
    FaultyReader(std::unique_ptr<Utils::BlockReader> inner, ReadFaults faults)
        : m_inner(std::move(inner)), m_faults(std::move(faults)) {}

    uint64_t getBlockCount() const override { return m_inner->getBlockCount(); }
    uint32_t getBlockSize() const override { return m_inner->getBlockSize(); }
    uint64_t getByteCount() const override { return m_inner->getByteCount(); }
    uint32_t getOptimalBlockCount() const override { return m_inner->getOptimalBlockCount(); }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    ResultCode readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    bool readsPastCache() const override { return m_inner->readsPastCache(); }

private:
    // The fault of a request touching [firstBlock, endBlock), resOK when none.
    ResultCode fault(uint64_t firstBlock, uint64_t endBlock) const;

    std::unique_ptr<Utils::BlockReader> m_inner;
    const ReadFaults m_faults;
};

}  // namespace KxScan
