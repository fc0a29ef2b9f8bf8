#include "devices/HandleBlockReader.h"

#include "BlockRequest.h"

namespace Utils {

HandleBlockReader::HandleBlockReader(Platform::FileDescriptor fd, uint32_t blockSize,
                                     uint64_t blockCount, uint32_t optimalBlockCount)
    : m_fd(fd), m_blockSize(blockSize), m_blockCount(blockCount),
      m_optimalBlockCount(optimalBlockCount) {}

HandleBlockReader::~HandleBlockReader() {
    Platform::closeDescriptor(m_fd);
    m_fd = Platform::InvalidDescriptor;
}

ResultCode HandleBlockReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    uint64_t byteOffset = 0;
    uint32_t byteCount = 0;
    const ResultCode check =
        checkBlockRequest(firstBlock, blockCount, m_blockSize, m_blockCount, byteOffset, byteCount);
    if (check != resOK) return check;
    uint32_t done = 0;
    return transferResult(Platform::readFullAt(m_fd, buffer, byteCount, byteOffset, done));
}

}  // namespace Utils
