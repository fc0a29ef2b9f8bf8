#pragma once
// Block writer over an open file or device descriptor: one positioned write
// (pwrite) per request, repeated over short transfers. The destructor flushes the
// descriptor to the medium before closing it.
#include <cstdint>

#include "devices/BlockWriter.h"
#include "platform/BlockIO.h"

namespace Utils {

class HandleBlockWriter : public BlockWriter {
public:
    // Takes ownership of `fd` (flushed and closed by the destructor). No system call here.
    HandleBlockWriter(Platform::FileDescriptor fd, uint32_t blockSize, uint64_t blockCount,
                      uint32_t optimalBlockCount);
    ~HandleBlockWriter() override;
    HandleBlockWriter(const HandleBlockWriter&) = delete;
    HandleBlockWriter& operator=(const HandleBlockWriter&) = delete;

    uint64_t getBlockCount() const override { return m_blockCount; }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint32_t getOptimalBlockCount() const override { return m_optimalBlockCount; }
    ResultCode write(uint64_t firstBlock, uint32_t blockCount, const void* buffer) override;

private:
    Platform::FileDescriptor m_fd;
    uint32_t m_blockSize;
    uint64_t m_blockCount;
    uint32_t m_optimalBlockCount;
};

}  // namespace Utils
