/*
 * Serves a byte vector as a medium of fixed-size blocks, padding a partial last block with zeros,
 * and produces repeatable pattern bytes to fill such media. Ranges known to be zero are answered
 * from a list the test sets, not from the bytes themselves.
 */
#include "enginetesting/MemoryBlockReader.h"

#include <algorithm>
#include <cstring>

namespace EngineTesting {

MemoryBlockReader::MemoryBlockReader(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                     uint32_t blockSize, uint32_t optimalBlockCount)
    : m_bytes(std::move(bytes)), m_blockSize(blockSize), m_optimalBlockCount(optimalBlockCount),
      m_blockCount(blockSize ? (m_bytes->size() + blockSize - 1) / blockSize : 0) {}

MemoryBlockReader::MemoryBlockReader(std::vector<uint8_t> bytes, uint32_t blockSize,
                                     uint32_t optimalBlockCount)
    : MemoryBlockReader(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), blockSize,
                        optimalBlockCount) {}

ResultCode MemoryBlockReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    // Subtracting after the first comparison keeps the check from wrapping, even for a huge block
    // number.
    if (firstBlock > m_blockCount || blockCount > m_blockCount - firstBlock) return resOutOfBounds;
    const uint64_t begin = firstBlock * m_blockSize;
    const uint64_t length = uint64_t(blockCount) * m_blockSize;
    // With 1000 bytes in blocks of 512 there are two blocks; reading block 1 copies 488 bytes and
    // zeros the other 24.
    const uint64_t available = begin < m_bytes->size() ? std::min<uint64_t>(length, m_bytes->size() - begin) : 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (available) std::memcpy(out, m_bytes->data() + begin, available);
    std::memset(out + available, 0, length - available);
    return resOK;
}

bool MemoryBlockReader::findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) {
    // The first hole in list order that ends past the block wins, so the list must be sorted. With
    // a hole 16 to 200, asking from 19 gives 19 to 200.
    for (const auto& [holeFirst, holeEnd] : holes)
        if (holeEnd > fromBlock) {
            first = std::max(holeFirst, fromBlock);
            end = holeEnd;
            return true;
        }
    return false;
}

std::vector<uint8_t> makePatternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // Each group of eight bytes is one word, lowest byte first. The seed enters the upper
        // half, so different seeds change bytes 4 to 7 of a group and leave bytes 0 to 3 alike.
        const uint64_t word = (uint64_t(i / 8) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(seed) << 32) ^ (i / 8);
        bytes[i] = static_cast<uint8_t>(word >> (8 * (i % 8)));
    }
    return bytes;
}

}  // namespace EngineTesting
