#include "devices/HandleBlockReader.h"

#include <sys/stat.h>

#include "BlockRequest.h"
#include "platform/PosixFile.h"

namespace Utils {

namespace {

// Checks the request and reads its bytes with `readAt` (buffer, count, offset, done).
template <class ReadAt>
ResultCode readBlocks(uint64_t firstBlock, uint32_t blockCount, uint32_t blockSize, uint64_t mediumBlocks,
                      void* buffer, ReadAt readAt) {
    uint64_t byteOffset = 0;
    uint32_t byteCount = 0;
    const ResultCode check = checkBlockRequest(firstBlock, blockCount, blockSize, mediumBlocks, byteOffset, byteCount);
    if (check != resOK) return check;
    uint32_t done = 0;
    return transferResult(readAt(buffer, byteCount, byteOffset, done));
}

}  // namespace

HandleBlockReader::HandleBlockReader(Platform::FileDescriptor fd, uint32_t blockSize,
                                     uint64_t blockCount, uint32_t optimalBlockCount)
    : m_fd(fd), m_blockSize(blockSize), m_blockCount(blockCount),
      m_optimalBlockCount(optimalBlockCount) {
    Platform::forgetCachedDeviceBlocks(m_fd);
    Platform::readDeviceWithoutReadAhead(m_fd);
    struct stat info {};
    m_blockDevice = ::fstat(m_fd, &info) == 0 && S_ISBLK(info.st_mode);
}

HandleBlockReader::~HandleBlockReader() {
    Platform::closeDescriptor(m_fd);
    m_fd = Platform::InvalidDescriptor;
}

ResultCode HandleBlockReader::read(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    if (m_blockDevice) return readUncached(firstBlock, blockCount, buffer);
    return readBlocks(firstBlock, blockCount, m_blockSize, m_blockCount, buffer,
                      [this](void* into, uint32_t count, uint64_t offset, uint32_t& done) {
                          return Platform::readFullAt(m_fd, into, count, offset, done);
                      });
}

ResultCode HandleBlockReader::readUncached(uint64_t firstBlock, uint32_t blockCount, void* buffer) {
    return readBlocks(firstBlock, blockCount, m_blockSize, m_blockCount, buffer,
                      [this](void* into, uint32_t count, uint64_t offset, uint32_t& done) {
                          return m_uncached.readAt(into, count, offset, done);
                      });
}

bool HandleBlockReader::findZeroBlocks(uint64_t fromBlock, uint64_t& first, uint64_t& end) {
    return !m_blockDevice && Platform::findHoleBlocks(m_fd, 0, m_blockSize, m_blockCount, fromBlock, first, end);
}

}  // namespace Utils
