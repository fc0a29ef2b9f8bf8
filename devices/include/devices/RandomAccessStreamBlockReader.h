#pragma once
// Block reader over a byte range [start, end) of a random-access stream, for image
// files and for streams the recovery engine is given. The block count is
// ceil(length / block size): the last block may be partial, and its missing
// bytes read as zeros; getByteCount() is the length, where the medium ends.
//
// The stream is not owned: the creator keeps it alive and open for the reader's
// lifetime. Every request seeks the stream, so readers sharing one stream must be
// used one at a time, on one thread.
#include <cstdint>

#include "devices/BlockReader.h"

namespace Platform {
class UncachedReader;
}

namespace Utils {

class RandomAccessStream;

class RandomAccessStreamBlockReader : public BlockReader {
public:
    // An end offset of 0 stands for the stream's size, taken here. A range that
    // ends before it starts (or a size that cannot be read) gives 0 blocks; a
    // block size of 0 gives 0 blocks.
    RandomAccessStreamBlockReader(RandomAccessStream& stream, uint32_t optimalBlockCount,
                                  uint32_t blockSize, uint64_t startOffset, uint64_t endOffset);

    uint64_t getBlockCount() const override { return m_blockCount; }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getByteCount() const override { return m_blockCount != 0 ? m_length : 0; }
    uint32_t getOptimalBlockCount() const override { return m_optimalBlockCount; }
    // A stream that ends inside the range (it shrank, or the range was given past
    // its end) gives resIncompleteIO, never resOK.
    ResultCode read(uint64_t firstBlock, uint32_t blockCount, void* buffer) override;

protected:
    // As read(), the bytes read by `uncached`, over the file behind the stream.
    ResultCode readFrom(Platform::UncachedReader& uncached, uint64_t firstBlock, uint32_t blockCount, void* buffer);

private:
    ResultCode readRange(uint64_t firstBlock, uint32_t blockCount, void* buffer, Platform::UncachedReader* uncached);

    RandomAccessStream& m_stream;
    uint32_t m_optimalBlockCount;
    uint32_t m_blockSize;
    uint64_t m_blockCount;
    uint64_t m_startOffset;
    uint64_t m_endOffset;
    uint64_t m_length;
};

}  // namespace Utils
