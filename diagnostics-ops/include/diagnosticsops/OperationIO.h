#pragma once
// Block geometry, the I/O buffer and the positioned block transfers shared by
// every device operation. The buffer is aligned for unbuffered (O_DIRECT) I/O.
// The worker sets the geometry in initialize(); any thread may read it.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "diagnosticsops/Operation.h"

namespace Devices {
struct UnreadableArea;
}

class OperationIO : public Operation {
public:
    using Operation::Operation;

    // Adds "OperationBlockCount"; after a failed transfer also
    // "OperationFailedBlock" (its first block on the device),
    // "OperationFailedBlockCount" and "OperationFailedOffset" (in bytes), and
    // "OperationFailedNotAskedCount" when some of those blocks were never read
    // alone (the time for their failing area ran out): not known to be
    // unreadable.
    void exportProperties(Translation::Variables& variables) override;

    uint64_t getBlockCount() const { return m_blockCount.load(std::memory_order_relaxed); }
    uint32_t getBlockSize() const { return m_blockSize.load(std::memory_order_relaxed); }
    // Also forgets the failed transfer of an earlier run.
    void setBlockGeometry(uint64_t count, uint32_t size);
    // blocks / block count; 0.0 for an empty geometry.
    float getBlockFraction(uint64_t blocks) const;

    // Reads count x block size bytes into the start of the buffer from block
    // `firstBlock`. A short transfer is resIncompleteIO; a failed one the mapped
    // system error (a warning is logged for both). A failed read of several
    // blocks is made again block by block into the same places: the failed
    // transfer noted is then the first run of blocks not read, and
    // `readable` (when given) the count of blocks before it, which are in the
    // buffer. When every block reads on its own, the result is resOK and
    // `readable` is `count`. `run` (when given) gets that run in blocks of the
    // device, as its search left it (every block before it is in the buffer),
    // for Devices::retryUnreadableArea; left empty when the search was
    // cancelled or the medium stopped answering.
    ResultCode readBlocks(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock,
                          uint32_t* readable = nullptr, Devices::UnreadableArea* run = nullptr);
    // Writes count x block size bytes from the buffer there and flushes the
    // device; a failed flush fails the write (the data may not be on the medium).
    ResultCode writeBlocks(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock);
    // How long the blocks an area search skipped are read for while none
    // reads (10 s); 0 only bounds the area. Set before the operation runs.
    void setAreaReadBudgetMs(uint64_t ms) { m_areaReadBudgetMs = ms; }
    uint64_t getAreaReadBudgetMs() const { return m_areaReadBudgetMs; }

protected:
    // Replaces the buffer by `size` zero bytes.
    void resizeBuffer(size_t size);
    uint8_t* getBuffer() { return m_buffer.get(); }
    size_t getBufferSize() const { return m_bufferSize; }
    // The failed transfer told: `count` blocks from `firstBlock` (0: none);
    // `notAsked`: of them, those no read of their own failed.
    void noteFailedBlocks(uint64_t firstBlock, uint32_t count, uint32_t notAsked = 0);

private:
    // The block-by-block read after a failed read of `count` blocks.
    ResultCode locateUnreadable(uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock,
                                ResultCode whole, uint32_t& readable, Devices::UnreadableArea* found);
    ResultCode transfer(bool write, uint32_t count, Platform::DirectDevice& device, uint64_t firstBlock);

    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    std::atomic<uint64_t> m_blockCount{0};
    // The failed transfer: first block and block count (0: none).
    std::atomic<uint64_t> m_failedBlock{0};
    std::atomic<uint32_t> m_failedBlockCount{0};
    std::atomic<uint32_t> m_failedNotAsked{0};
    std::atomic<uint32_t> m_blockSize{0};
    std::unique_ptr<uint8_t, Free> m_buffer;
    size_t m_bufferSize = 0;
    uint64_t m_areaReadBudgetMs = 10000;
};
