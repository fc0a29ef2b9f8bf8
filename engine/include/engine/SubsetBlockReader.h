#pragma once
// A range [begin, end) of another reader's blocks, presented as a reader of its
// own with a virtual block size (a multiple of the parent's block size, checked
// by the engine before it builds one). A partial last virtual block is dropped.
//
// The parent is not owned and must outlive this reader. Requests are not checked
// against the block count (the block cache never asks beyond it); a parent error
// is returned unchanged and ends the read. One thread at a time, like the parent.
#include <cstdint>

#include <cstdlib>
#include <memory>

#include "devices/BlockReader.h"

namespace Utils {

class SubsetBlockReader : public BlockReader {
public:
    SubsetBlockReader(BlockReader& parent, uint32_t virtualBlockSize, uint64_t beginBlock,
                      uint64_t endBlock);

    uint64_t getBlockCount() const override { return m_blockCount; }
    uint32_t getBlockSize() const override { return m_virtualBlockSize; }
    // Its blocks' bytes, less what the parent's partly present last block lacks.
    uint64_t getByteCount() const override;
    uint32_t getOptimalBlockCount() const override { return m_optimalBlockCount; }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    // Through the parent's readUncached.
    ResultCode readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    bool readsPastCache() const override { return m_parent.readsPastCache(); }
    // The parent's, in whole blocks of this reader.
    bool findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) override;

private:
    ResultCode readBlocks(uint64_t firstBlock, uint32_t blockCount, void* buffer, bool uncached);

    BlockReader& m_parent;
    uint32_t m_virtualBlockSize;
    uint64_t m_beginBlock;
    uint64_t m_blockCount = 0;
    uint32_t m_optimalBlockCount = 0;
    struct FreeBuffer {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    // One parent block, aligned for readers opened for direct I/O; allocated on
    // first use.
    std::unique_ptr<uint8_t, FreeBuffer> m_partial;
};

}  // namespace Utils
