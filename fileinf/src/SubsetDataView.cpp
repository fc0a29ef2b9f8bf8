/*
 * Presents the part of a parent view from begin to end as a view of its own, with offsets counted
 * from begin. The size is kept in whole parent blocks, so the last block may reach past the
 * parent's data. Reads go to the parent first; serveFromBuffer steps in for a tail the parent
 * lacks and fills it with zeros. The parent is not owned and is shared by clones, so it must
 * outlive them.
 */
#include "fileinf/SubsetDataView.h"

#include <algorithm>
#include <cstring>

namespace Utils {

namespace {
constexpr size_t initialBufferCapacity = 4096;
}

uint64_t SubsetDataView::computeBlockCount(const DataView* parent, uint64_t begin, uint64_t end) {
    const uint32_t blockSize = parent->getBlockSize();
    // A begin past end would wrap the size into a huge window that reads
    // made-up zeros; such a window is empty instead.
    if (end <= begin || blockSize == 0) return 0;
    const uint64_t length = end - begin;
    // Rounds up without adding to length, which could overflow: 1000 bytes in blocks of 512 give 2
    // blocks.
    return length / blockSize + (length % blockSize ? 1 : 0);
}

SubsetDataView::SubsetDataView(DataView* parent, uint64_t begin, uint64_t end)
    : m_parent(parent), m_begin(begin), m_end(end),
      m_blockCount(computeBlockCount(parent, begin, end)) {}

SubsetDataView::SubsetDataView(const SubsetDataView& other)
    : DataView(other), m_parent(other.m_parent), m_begin(other.m_begin), m_end(other.m_end),
      m_blockCount(other.m_blockCount), m_buffer(other.m_buffer),
      m_bufferedOffset(other.m_bufferedOffset) {}

SubsetDataView::~SubsetDataView() = default;

void SubsetDataView::setReadAhead(uint64_t bytes) { m_parent->setReadAhead(bytes); }

uint32_t SubsetDataView::getBlockSize() const { return m_parent->getBlockSize(); }

uint64_t SubsetDataView::getBlockCount() const { return m_blockCount; }

uint32_t SubsetDataView::getMaxDataLength() const { return m_parent->getMaxDataLength(); }

uint64_t SubsetDataView::alignOffset(uint64_t offset) const {
    // Alignment follows the parent's block borders, not begin: with begin 100, offset 500 is 600
    // there, and an answer of 512 becomes 412.
    return m_parent->alignOffset(offset + m_begin) - m_begin;
}

const uint8_t* SubsetDataView::getData(uint64_t offset, uint32_t length) {
    // An offset whose absolute position would wrap cannot exist in the parent.
    if (offset > ~uint64_t(0) - m_begin) return nullptr;
    const uint64_t absolute = m_begin + offset;
    if (const uint8_t* data = m_parent->getData(absolute, length)) return data;

    const uint64_t ownSize = getSize();
    // Subtracting instead of adding keeps a large length from wrapping past the check.
    if (offset > ownSize || length > ownSize - offset) return nullptr;
    // A failure inside the parent is passed on, never masked with zeros.
    if (absolute + length < m_parent->getSize()) return nullptr;
    return serveFromBuffer(absolute, length);
}

const uint8_t* SubsetDataView::serveFromBuffer(uint64_t absolute, uint32_t length) {
    // The buffer is keyed by absolute position, so it stays usable after setBegin.
    if (!m_buffer.empty() && m_bufferedOffset <= absolute &&
        absolute + length <= m_bufferedOffset + m_buffer.size())
        return m_buffer.data() + (absolute - m_bufferedOffset);

    const uint64_t parentSize = m_parent->getSize();
    // For a parent of 1000 bytes, a read of 200 at 900 takes 100 real bytes and gets 100 zeros.
    const uint32_t available =
        absolute < parentSize ? uint32_t(std::min<uint64_t>(parentSize - absolute, length)) : 0;
    // Ask the parent first: a refused read leaves the buffer empty and
    // allocates nothing.
    const uint8_t* real = nullptr;
    if (available > 0) {
        real = m_parent->getData(absolute, available);
        if (!real) {
            m_buffer.clear();
            return nullptr;
        }
    }
    m_buffer.clear();
    m_buffer.reserve(std::max<size_t>(initialBufferCapacity, length));
    m_buffer.insert(m_buffer.end(), real, real + available);
    m_buffer.resize(length, 0);
    m_bufferedOffset = absolute;
    // The pointer holds only until the next read that refills the buffer.
    return m_buffer.data();
}

std::unique_ptr<SubsetDataView> SubsetDataView::clone() const {
    return std::make_unique<SubsetDataView>(*this);
}

void SubsetDataView::setBegin(uint64_t begin) {
    m_begin = begin;
    m_blockCount = computeBlockCount(m_parent, m_begin, m_end);
}

bool SubsetDataView::findKnownZeros(uint64_t offset, uint64_t& first, uint64_t& end) {
    if (offset > ~uint64_t(0) - m_begin || m_begin + offset >= m_end) return false;
    uint64_t parentFirst = 0;
    uint64_t parentEnd = 0;
    if (!m_parent->findKnownZeros(m_begin + offset, parentFirst, parentEnd)) return false;
    // Clips the parent's run to the window and to the offset asked for; first and end are left
    // untouched when nothing remains.
    parentFirst = std::max(parentFirst, m_begin + offset);
    parentEnd = std::min(parentEnd, m_end);
    if (parentFirst >= parentEnd) return false;
    first = parentFirst - m_begin;
    end = parentEnd - m_begin;
    return true;
}

}  // namespace Utils
