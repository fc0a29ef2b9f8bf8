#pragma once
// A block reader over bytes in memory. The block count is rounded up; the missing
// bytes of a partial last block read as zeros. Requests past the end give
// resOutOfBounds. Safe for concurrent reads (the bytes never change).
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "devices/BlockReader.h"

namespace EngineTesting {

class MemoryBlockReader : public Utils::BlockReader {
public:
    MemoryBlockReader(std::shared_ptr<const std::vector<uint8_t>> bytes, uint32_t blockSize,
                      uint32_t optimalBlockCount = 0);
    MemoryBlockReader(std::vector<uint8_t> bytes, uint32_t blockSize, uint32_t optimalBlockCount = 0);

    uint64_t getBlockCount() const override { return m_blockCount; }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint32_t getOptimalBlockCount() const override { return m_optimalBlockCount; }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    // The runs of `holes` as a sparse file's holes are told.
    bool findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) override;

    const std::vector<uint8_t>& bytes() const { return *m_bytes; }
    // Runs of blocks [first, end), ascending, told as known zeros (their
    // bytes are what the medium holds all the same).
    std::vector<std::pair<uint64_t, uint64_t>> holes;

private:
    std::shared_ptr<const std::vector<uint8_t>> m_bytes;
    uint32_t m_blockSize;
    uint32_t m_optimalBlockCount;
    uint64_t m_blockCount;
};

// Bytes whose value depends on their offset, so a misplaced or stale byte shows:
// each 8-byte word holds its own offset mixed with `seed`.
std::vector<uint8_t> makePatternBytes(size_t size, uint32_t seed = 1);

}  // namespace EngineTesting
