#pragma once
// Block reader over an open file or device descriptor. Each request is one
// positioned read (pread), repeated over short transfers until the request is
// complete, the system reports an error, or the medium ends (resIncompleteIO).
// readUncached reads through a second descriptor of the same file that
// bypasses the system's cache (Platform::UncachedReader), opened on first use.
// A block device is read past the system's cache, read() as readUncached():
// where a cached read meets an area that cannot be read (a failing card, a
// loop device over a failing file), the system reads the cache's whole page
// group there again in 4 KiB pieces, one wait each where the medium hangs,
// and queues every later read behind them. Where it cannot be read so, its
// cached reads go without the system's read-ahead.
#include <cstdint>

#include "devices/BlockReader.h"
#include "platform/BlockIO.h"
#include "platform/UncachedReader.h"

namespace Utils {

class HandleBlockReader : public BlockReader {
public:
    // Takes ownership of `fd` (closed by the destructor). No system call here.
    HandleBlockReader(Platform::FileDescriptor fd, uint32_t blockSize, uint64_t blockCount,
                      uint32_t optimalBlockCount);
    ~HandleBlockReader() override;
    HandleBlockReader(const HandleBlockReader&) = delete;
    HandleBlockReader& operator=(const HandleBlockReader&) = delete;

    uint64_t getBlockCount() const override { return m_blockCount; }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint32_t getOptimalBlockCount() const override { return m_optimalBlockCount; }
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    ResultCode readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;
    bool readsPastCache() const override { return m_blockDevice; }
    // The file's holes (Platform::findHole), in whole blocks.
    bool findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) override;

private:
    Platform::FileDescriptor m_fd;
    Platform::UncachedReader m_uncached{m_fd};
    uint32_t m_blockSize;
    uint64_t m_blockCount;
    uint32_t m_optimalBlockCount;
    bool m_blockDevice = false;
};

}  // namespace Utils
