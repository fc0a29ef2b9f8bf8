#include "fileinf/RandomAccessStreamDataView.h"

#include <algorithm>
#include <cstring>

#include "framework/RandomAccessStream.h"

namespace Utils {

RandomAccessStreamDataView::RandomAccessStreamDataView(RandomAccessStream& stream)
    : m_stream(stream) {
    const int64_t size = stream.getSize();
    // A stream that cannot tell its size gives an empty view.
    m_streamSize = size > 0 ? uint64_t(size) : 0;
    m_blockCount = m_streamSize / blockSize + (m_streamSize % blockSize ? 1 : 0);
    m_buffer.reserve(size_t(blockSize) * bufferBlocks);
}

RandomAccessStreamDataView::~RandomAccessStreamDataView() = default;

void RandomAccessStreamDataView::setReadAhead(uint64_t) {}

uint32_t RandomAccessStreamDataView::getBlockSize() const { return blockSize; }

uint64_t RandomAccessStreamDataView::getBlockCount() const { return m_blockCount; }

uint32_t RandomAccessStreamDataView::getMaxDataLength() const {
    return uint32_t(std::min<uint64_t>(getSize(), blockSize * bufferBlocks / 2));
}

uint64_t RandomAccessStreamDataView::alignOffset(uint64_t offset) const {
    const uint32_t granule = getMaxDataLength();
    if (granule == 0) return 0;
    return offset / granule * granule;
}

const uint8_t* RandomAccessStreamDataView::getData(uint64_t offset, uint32_t length) {
    if (offset >= getSize()) return nullptr;
    auto inside = [&] {
        const uint64_t bufferStart = m_firstBufferedBlock * blockSize;
        return !m_buffer.empty() && offset >= bufferStart &&
               offset + length <= bufferStart + m_buffer.size();
    };
    if (!inside()) {
        fillBlocks(offset / blockSize, offset / blockSize + bufferBlocks);
        if (!inside()) return nullptr;
    }
    return m_buffer.data() + (offset - m_firstBufferedBlock * blockSize);
}

void RandomAccessStreamDataView::fillBlocks(uint64_t first, uint64_t last) {
    last = std::min(last, m_blockCount);
    m_firstBufferedBlock = first;
    // Zeroed so that a block the stream fails to deliver reads as zeros rather
    // than as stale bytes of another block.
    m_buffer.assign(size_t((last - first) * blockSize), 0);
    // One read for the whole run (a system call per block would cost more
    // than everything a header walk does); from where that read came up
    // short, block by block, so that one bad block costs only itself.
    const uint64_t start = first * blockSize;
    const uint64_t end = std::min(last * blockSize, m_streamSize);
    uint64_t b = last;
    if (start < end) {
        m_stream.seek(int64_t(start), RandomAccessStream::soBegin);
        const uint32_t got = m_stream.read(m_buffer.data(), uint32_t(end - start));
        if (got < end - start) b = first + got / blockSize;
    }
    for (; b < last; ++b) {
        uint8_t* target = m_buffer.data() + (b - first) * blockSize;
        const uint64_t position = b * blockSize;
        std::fill(target, target + blockSize, 0);
        m_stream.seek(int64_t(position), RandomAccessStream::soBegin);
        const uint32_t count =
            b + 1 == m_blockCount ? uint32_t(m_streamSize - position) : blockSize;
        m_stream.read(target, count);
    }
}

}  // namespace Utils
