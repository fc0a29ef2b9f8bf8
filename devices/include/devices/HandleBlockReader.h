#pragma once
// Block reader over an open file or device descriptor. Each request is one
// positioned read (pread), repeated over short transfers until the request is
// complete, the system reports an error, or the medium ends (resIncompleteIO).
// readUncached reads through a second descriptor of the same file that
// bypasses the system's cache (Platform::UncachedReader), opened on first use.
// A block device is read without the system's read-ahead, whose window over a
// failing area would be read again page by page (a wait each where it hangs).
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

private:
    Platform::FileDescriptor m_fd;
    Platform::UncachedReader m_uncached{m_fd};
    uint32_t m_blockSize;
    uint64_t m_blockCount;
    uint32_t m_optimalBlockCount;
};

}  // namespace Utils
