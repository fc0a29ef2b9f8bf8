#include "devices/HandleBlockWriter.h"

#include "BlockRequest.h"

namespace Utils {

HandleBlockWriter::HandleBlockWriter(Platform::FileDescriptor fd, uint32_t blockSize,
                                     uint64_t blockCount, uint32_t optimalBlockCount)
    : m_fd(fd), m_blockSize(blockSize), m_blockCount(blockCount),
      m_optimalBlockCount(optimalBlockCount) {}

HandleBlockWriter::~HandleBlockWriter() {
    if (m_fd != Platform::InvalidDescriptor) {
        // Nothing can be reported from here; a failed flush surfaces at the next read.
        Platform::flushDescriptor(m_fd);
        Platform::closeDescriptor(m_fd);
    }
    m_fd = Platform::InvalidDescriptor;
}

ResultCode HandleBlockWriter::write(uint64_t firstBlock, uint32_t blockCount, const void* buffer) {
    uint64_t byteOffset = 0;
    uint32_t byteCount = 0;
    const ResultCode check =
        checkBlockRequest(firstBlock, blockCount, m_blockSize, m_blockCount, byteOffset, byteCount);
    if (check != resOK) return check;
    uint32_t done = 0;
    return transferResult(Platform::writeFullAt(m_fd, buffer, byteCount, byteOffset, done));
}

}  // namespace Utils
