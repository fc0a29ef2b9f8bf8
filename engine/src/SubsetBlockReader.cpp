/*
 * Presents a range of a parent reader's blocks as a medium of its own, counted in blocks of
 * another size. Requests are turned into byte positions from the start of the range and then into
 * parent blocks, so neither size has to be a multiple of the other. Both read calls share one loop
 * and differ only in which parent call it makes. Zero runs are likewise converted through bytes.
 * The parent is held by reference and must outlive this object.
 */
#include "engine/SubsetBlockReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/BlockIO.h"

namespace Utils {

SubsetBlockReader::SubsetBlockReader(BlockReader& parent, uint32_t virtualBlockSize,
                                     uint64_t beginBlock, uint64_t endBlock)
    : m_parent(parent), m_virtualBlockSize(virtualBlockSize), m_beginBlock(beginBlock) {
    const uint32_t parentSize = parent.getBlockSize();
    if (virtualBlockSize == 0 || parentSize == 0) return;
    // Keeps the byte size of the parent's preferred request: 64 blocks of 512 become 8 of 4096. It
    // rounds down, to 0 where one virtual block is larger than that request.
    m_optimalBlockCount =
        static_cast<uint32_t>(uint64_t(parent.getOptimalBlockCount()) * parentSize / virtualBlockSize);
    // endBlock is exclusive. A tail too short for a virtual block is not counted: 10 parent blocks
    // of 512 make 2 blocks of 2048.
    if (endBlock <= beginBlock) return;
    // Counted in parent blocks per virtual block, so the product cannot overflow.
    if (virtualBlockSize % parentSize == 0)
        m_blockCount = (endBlock - beginBlock) / (virtualBlockSize / parentSize);
    else
        m_blockCount = static_cast<uint64_t>((unsigned __int128)(endBlock - beginBlock) * parentSize /
                                             virtualBlockSize);
}

uint64_t SubsetBlockReader::getByteCount() const {
    const uint64_t whole = m_blockCount * m_virtualBlockSize;
    const uint64_t begin = m_beginBlock * m_parent.getBlockSize();
    // The parent may end before the counted blocks do: with 2048 bytes counted from byte 1024 of a
    // 2560-byte parent, the answer is 1536.
    const uint64_t parentBytes = m_parent.getByteCount();
    return parentBytes > begin ? std::min(whole, parentBytes - begin) : 0;
}

bool SubsetBlockReader::findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) {
    const uint32_t parentSize = m_parent.getBlockSize();
    if (parentSize == 0) return false;
    // The parent's runs in bytes of the medium; the subset starts at a block of it.
    const auto parentZeros = [this, parentSize](uint64_t offset, uint64_t& zerosFirst, uint64_t& zerosEnd) {
        uint64_t parentFirst = 0;
        uint64_t parentEnd = 0;
        // The division rounds down to the block holding `offset`, so a run can start before
        // `offset`.
        if (!m_parent.findZeroBlocks(offset / parentSize, parentFirst, parentEnd)) return false;
        zerosFirst = parentFirst * parentSize;
        zerosEnd = parentEnd * parentSize;
        return true;
    };
    return Platform::findZeroBlocksIn(parentZeros, m_beginBlock * parentSize, m_virtualBlockSize, m_blockCount,
                                      fromBlock, first, end);
}

ResultCode SubsetBlockReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    return readBlocks(firstBlock, blockCount, buffer, false);
}

ResultCode SubsetBlockReader::readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    return readBlocks(firstBlock, blockCount, buffer, true);
}

ResultCode SubsetBlockReader::readBlocks(uint64_t firstBlock, uint32_t blockCount, void* buffer, bool uncached) {
    const auto readParent = [&](uint64_t first, uint32_t count, void* into) {
        return uncached ? m_parent.readUncached(first, count, into) : m_parent.read(first, count, into);
    };
    const uint32_t parentSize = m_parent.getBlockSize();
    if (parentSize == 0 || m_virtualBlockSize == 0) return resInvalidParameter;
    uint64_t position = firstBlock * m_virtualBlockSize;
    uint64_t left = uint64_t(blockCount) * m_virtualBlockSize;
    auto* out = static_cast<uint8_t*>(buffer);
    while (left > 0) {
        const uint64_t parentBlock = m_beginBlock + position / parentSize;
        const uint32_t offset = static_cast<uint32_t>(position % parentSize);
        uint64_t done;
        if (offset == 0 && left >= parentSize) {
            // As many whole parent blocks as one request can carry.
            const uint64_t whole = std::min<uint64_t>(left / parentSize, UINT32_MAX / parentSize);
            const ResultCode rc = readParent(parentBlock, static_cast<uint32_t>(whole), out);
            if (rc != resOK) return rc;
            done = whole * parentSize;
        } else {
            if (!m_partial) {
                // aligned_alloc wants a size that is a multiple of the alignment, so 512 becomes
                // 4096. The buffer is kept for later calls.
                const size_t size = (size_t(parentSize) + 4095) / 4096 * 4096;
                m_partial.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, size)));
                if (!m_partial) throw std::bad_alloc();
            }
            std::memset(m_partial.get(), 0, parentSize);
            const ResultCode rc = readParent(parentBlock, 1, m_partial.get());
            if (rc != resOK) return rc;
            // With parent blocks of 4096, virtual block 9 of 512 starts at byte 4608: parent block
            // 1, offset 512, 512 bytes taken.
            done = std::min<uint64_t>(parentSize - offset, left);
            std::memcpy(out, m_partial.get() + offset, done);
        }
        position += done;
        left -= done;
        out += done;
    }
    return resOK;
}

}  // namespace Utils
