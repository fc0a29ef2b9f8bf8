#include "devices/RandomAccessStreamBlockReader.h"

#include <cstring>

#include "BlockRequest.h"
#include "framework/ErrorMap.h"
#include "framework/RandomAccessStream.h"
#include "platform/UncachedReader.h"

namespace Utils {

namespace {

// A short transfer without a stored error would map to resInternalError; it is
// the medium ending early, so say so.
ResultCode streamFailure(RandomAccessStream& stream) {
    const Platform::WinError error = stream.getLastError();
    return error == 0 ? resIncompleteIO : mapOSError(error);
}

}  // namespace

RandomAccessStreamBlockReader::RandomAccessStreamBlockReader(RandomAccessStream& stream,
                                                             uint32_t optimalBlockCount,
                                                             uint32_t blockSize,
                                                             uint64_t startOffset,
                                                             uint64_t endOffset)
    : m_stream(stream), m_optimalBlockCount(optimalBlockCount), m_blockSize(blockSize),
      m_blockCount(0), m_startOffset(startOffset), m_endOffset(endOffset), m_length(0) {
    if (m_endOffset == 0) {
        const int64_t size = m_stream.getSize();
        m_endOffset = size < 0 ? m_startOffset : static_cast<uint64_t>(size);
    }
    // An inverted range would underflow into a length of nearly 2^64.
    m_length = m_endOffset > m_startOffset ? m_endOffset - m_startOffset : 0;
    if (m_blockSize != 0) m_blockCount = m_length / m_blockSize + (m_length % m_blockSize ? 1 : 0);
}

ResultCode RandomAccessStreamBlockReader::read(uint64_t firstBlock, uint32_t blockCount,
                                               void* buffer) {
    return readRange(firstBlock, blockCount, buffer, nullptr);
}

ResultCode RandomAccessStreamBlockReader::readFrom(Platform::UncachedReader& uncached, uint64_t firstBlock,
                                                   uint32_t blockCount, void* buffer) {
    return readRange(firstBlock, blockCount, buffer, &uncached);
}

ResultCode RandomAccessStreamBlockReader::readRange(uint64_t firstBlock, uint32_t blockCount, void* buffer,
                                                    Platform::UncachedReader* uncached) {
    if (firstBlock > m_blockCount) return resOutOfBounds;
    const uint64_t byteCount64 = static_cast<uint64_t>(blockCount) * m_blockSize;
    // The first test bounds the offset by the block count, so only the count can
    // leave the range; compare in blocks so nothing wraps.
    if (blockCount > m_blockCount - firstBlock) return resOutOfBounds;
    if (byteCount64 > UINT32_MAX) return resInvalidParameter;
    const uint32_t byteCount = static_cast<uint32_t>(byteCount64);
    const uint64_t byteOffset = firstBlock * m_blockSize;
    if (byteCount == 0) return resOK;

    auto* bytes = static_cast<unsigned char*>(buffer);
    const uint64_t position = m_startOffset + byteOffset;
    if (position >= m_endOffset) {
        std::memset(bytes, 0, byteCount);
        return resOK;
    }
    const uint64_t available = m_length - byteOffset;
    const uint32_t toRead = available < byteCount ? static_cast<uint32_t>(available) : byteCount;
    if (uncached) {
        uint32_t done = 0;
        const ResultCode rc = transferResult(uncached->readAt(bytes, toRead, position, done));
        if (rc != resOK) return rc;
    } else {
        if (m_stream.seek(static_cast<int64_t>(position), RandomAccessStream::soBegin) !=
            static_cast<int64_t>(position))
            return streamFailure(m_stream);
        if (m_stream.read(bytes, toRead) != toRead) return streamFailure(m_stream);
    }
    std::memset(bytes + toRead, 0, byteCount - toRead);
    return resOK;
}

}  // namespace Utils
