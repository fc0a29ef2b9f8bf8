#pragma once
// A view over a random-access stream in 512-byte blocks. The block count is
// taken once at construction from the stream's size; bytes past the stream's
// end up to the final block boundary read as zeros.
//
// Reads are served from one 32768-byte (64-block) buffer; a range that does
// not fit in 64 blocks from its first block is refused (getMaxDataLength,
// at most 16384, always fits). Stream errors are not reported: blocks that
// could not be read come back as zeros.
//
// The stream is not owned and must outlive the view; the view moves the
// stream's position. Not thread-safe.
#include <cstdint>
#include <vector>

#include "fileinf/DataView.h"

namespace Utils {

class RandomAccessStream;

class RandomAccessStreamDataView : public DataView {
public:
    static constexpr uint32_t blockSize = 512;
    static constexpr uint32_t bufferBlocks = 64;

    explicit RandomAccessStreamDataView(RandomAccessStream& stream);
    RandomAccessStreamDataView(const RandomAccessStreamDataView&) = delete;
    RandomAccessStreamDataView& operator=(const RandomAccessStreamDataView&) = delete;
    ~RandomAccessStreamDataView() override;

    void setReadAhead(uint64_t bytes) override;
    uint32_t getBlockSize() const override;
    uint64_t getBlockCount() const override;
    // min(view size, 16384).
    uint32_t getMaxDataLength() const override;
    // Rounded down to getMaxDataLength(); an empty view returns 0.
    uint64_t alignOffset(uint64_t offset) const override;
    const uint8_t* getData(uint64_t offset, uint32_t length) override;

private:
    void fillBlocks(uint64_t first, uint64_t last);

    RandomAccessStream& m_stream;
    uint64_t m_streamSize;
    uint64_t m_blockCount;
    std::vector<uint8_t> m_buffer;
    uint64_t m_firstBufferedBlock = 0;
};

}  // namespace Utils
