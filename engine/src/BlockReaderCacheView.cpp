/*
 * Hands out pointers to a medium's bytes straight from cached segments, keeping one segment held
 * between calls so that neighbouring requests need no new acquire. A request that crosses a
 * segment border is copied into a stitch buffer, which stays valid as a second range to answer
 * from. Both paths report the defective blocks they serve to one tally. A later getData may
 * release the held segment or refill the buffer, so a returned pointer should be used before the
 * next call.
 */
#include "engine/BlockReaderCacheView.h"

#include <algorithm>
#include <cstring>

#include "engine/BlockReaderCache.h"
#include "engine/CacheSegment.h"

namespace DeviceUtils {

BlockReaderCacheView::BlockReaderCacheView(BlockReaderCache& cache)
    : m_cache(cache),
      m_readAhead(cache.getReadAheadDepth()),
      m_blockSize(cache.getBlockSize()),
      m_segmentSize(cache.getSegmentSize()),
      m_blocksPerSegment(cache.getBlocksPerSegment()),
      m_blockCount(cache.getBlockCount()),
      m_mediumSize(cache.getByteCount()),
      m_segmentCount(cache.getSegmentCount()) {
    m_stitch.reserve(4096);
}

BlockReaderCacheView::~BlockReaderCacheView() { holdNone(); }

// Clears the pointer after the release, so a second call, or the destructor after it, does not
// release the same segment twice.
void BlockReaderCacheView::holdNone() {
    if (m_held) m_cache.releaseSegment(m_held);
    hold(nullptr);
}

// Only records the segment and its first byte; it releases nothing. Callers must first release the
// old segment or move it to a local, or its hold is lost.
void BlockReaderCacheView::hold(CacheSegment* segment) {
    m_held = segment;
    m_heldBegin = segment ? segment->index * m_segmentSize : 0;
}

void BlockReaderCacheView::setReadAhead(uint64_t bytes) {
    if (m_segmentSize == 0) return;
    // Rounds up without adding to bytes first, which could overflow: with segments of 100 bytes,
    // 250 gives 2 + 1 = 3. The minimum is taken in 64 bits, before the cast could cut the count.
    const uint64_t segments = bytes / m_segmentSize + (bytes % m_segmentSize ? 1 : 0);
    m_readAhead = static_cast<uint32_t>(std::min<uint64_t>(segments, maxReadAheadSegments));
}

void BlockReaderCacheView::setReadAheadSegments(uint32_t count) {
    m_readAhead = std::min(count, maxReadAheadSegments);
}

// Blocks are half-open, so equal arguments leave an empty range that no request can match.
void BlockReaderCacheView::setStitched(uint64_t firstBlock, uint64_t endBlock) {
    m_stitchedBegin = firstBlock * m_blockSize;
    m_stitchedEndByte = endBlock * m_blockSize;
}

void BlockReaderCacheView::countDefects(const CacheSegment& segment, uint64_t offset, uint64_t end) {
    const uint64_t firstBlock = offset / m_blockSize;
    // Rounds up so that a partly read last block counts: with 512-byte blocks, bytes 1000 to 1100
    // give blocks 1 up to, not including, 3.
    const uint64_t endBlock = (end + m_blockSize - 1) / m_blockSize;
    for (const CacheSegment::DefectRange& range : segment.defects)
        serveDefects(std::max(range.first, firstBlock), std::min(range.end, endBlock));
}

void BlockReaderCacheView::countStitchDefects(uint64_t offset, uint64_t end) {
    const uint64_t firstBlock = offset / m_blockSize;
    const uint64_t endBlock = (end + m_blockSize - 1) / m_blockSize;
    for (const auto& [first, last] : m_stitchDefects)
        serveDefects(std::max(first, firstBlock), std::min(last, endBlock));
}

// Adds a half-open block range to a sorted list of disjoint ranges with a fixed number of places.
// The total grows on each call, even for blocks served before, while the list holds a block once.
// An empty range, as the callers' clipping produces for defects outside the request, is dropped
// here.
void BlockReaderCacheView::serveDefects(uint64_t first, uint64_t end) {
    if (first >= end) return;
    m_defectsServed += end - first;
    auto& served = m_served.ranges;
    size_t& count = m_served.count;
    // Merge with every range it touches, then insert in order.
    size_t at = 0;
    while (at < count && served[at].end < first) ++at;
    size_t past = at;
    while (past < count && served[past].first <= end) {
        first = std::min(first, served[past].first);
        end = std::max(end, served[past].end);
        ++past;
    }
    // Touching ranges join too: {5,8} added to {2,5} and {8,10} leaves the single range {2,10},
    // and count falls by one.
    if (past > at) {
        served[at] = {first, end};
        std::copy(served.begin() + past, served.begin() + count, served.begin() + at + 1);
        count -= past - at - 1;
        return;
    }
    if (count == served.size()) {
        // Full: the new range counts as one more, and the two closest merge.
        BlockRange all[maxServedDefectRanges + 1];
        std::copy(served.begin(), served.begin() + at, all);
        all[at] = {first, end};
        std::copy(served.begin() + at, served.end(), all + at + 1);
        size_t closest = 0;
        // The pair with the smallest gap is joined, which adds the fewest clean blocks: of {0,1},
        // {10,11} and {12,13}, the last two become {10,13}. From then on within() also answers
        // true for the blocks in that gap.
        for (size_t i = 1; i < maxServedDefectRanges; ++i)
            if (all[i + 1].first - all[i].end < all[closest + 1].first - all[closest].end) closest = i;
        all[closest].end = all[closest + 1].end;
        std::copy(all, all + closest + 1, served.begin());
        std::copy(all + closest + 2, all + maxServedDefectRanges + 1, served.begin() + closest + 1);
        return;
    }
    // Copies from the back because source and target overlap with the target one place to the
    // right.
    std::copy_backward(served.begin() + at, served.begin() + count,
                       served.begin() + count + 1);
    served[at] = {first, end};
    ++count;
}

bool BlockReaderCacheView::ServedDefects::within(uint64_t firstBlock, uint64_t endBlock) const {
    for (size_t i = 0; i < count; ++i)
        if (ranges[i].first < endBlock && firstBlock < ranges[i].end) return true;
    return false;
}

bool BlockReaderCacheView::findKnownZeros(uint64_t offset, uint64_t& first, uint64_t& end) {
    if (isClosed() || m_blockSize == 0 || offset >= m_mediumSize) return false;
    uint64_t firstBlock = 0;
    uint64_t endBlock = 0;
    if (!m_cache.findZeroBlocks(offset / m_blockSize, firstBlock, endBlock)) return false;
    // The zero run may begin before the offset and its last block may reach past the medium, so
    // both ends are clipped: offset 700 in blocks 1 to 4 of 512 bytes gives 700 to 2048.
    first = std::max(firstBlock * m_blockSize, offset);
    end = std::min(endBlock * m_blockSize, m_mediumSize);
    return first < end;
}

uint64_t BlockReaderCacheView::alignOffset(uint64_t offset) const {
    return m_segmentSize ? offset - offset % m_segmentSize : offset;
}

const uint8_t* BlockReaderCacheView::getData(uint64_t offset, uint32_t length) {
    if (isClosed() || length == 0 || m_segmentSize == 0) return nullptr;
    // The analyzers ask once per block, nearly always inside the stitched blocks
    // or the held segment: answer those with comparisons alone. (Both ranges are
    // whole blocks, so a byte range inside them is inside in blocks too.)
    const uint64_t end = offset + length;
    // False when the sum wrapped around; such a request falls through to the limit check below.
    if (end > offset) {
        if (offset >= m_stitchedBegin && end <= m_stitchedEndByte) {
            if (!m_stitchDefects.empty()) countStitchDefects(offset, end);
            return m_stitch.data() + (offset - m_stitchedBegin);
        }
        if (m_held && offset >= m_heldBegin && end <= m_heldBegin + m_segmentSize) {
            if (!m_held->isUsable()) return nullptr;
            if (!m_held->defects.empty()) countDefects(*m_held, offset, end);
            return m_held->bytes() + (offset - m_heldBegin);
        }
    }
    // Segment count x segment size, saturated: only whole segments are served.
    const uint64_t limit = m_segmentCount > UINT64_MAX / m_segmentSize
                               ? UINT64_MAX
                               : m_segmentCount * m_segmentSize;
    // Compares with what is left after offset, since offset + length could overflow.
    if (offset > limit || length > limit - offset) return nullptr;
    // With at most one segment's worth of blocks, even an unaligned request touches no more than
    // two segments, which the stitching below relies on.
    if ((uint64_t(length) + m_blockSize - 1) / m_blockSize > m_blocksPerSegment) return nullptr;

    const uint64_t firstBlock = offset / m_blockSize;
    const uint64_t endBlock = (offset + length + m_blockSize - 1) / m_blockSize;

    const uint64_t firstSegment = firstBlock / m_blocksPerSegment;
    const uint64_t endSegment = (endBlock + m_blocksPerSegment - 1) / m_blocksPerSegment;

    if (endSegment == firstSegment + 1) {
        if (!m_held || m_held->index != firstSegment) {
            // The old segment goes back before the next is acquired, so this path never holds two.
            holdNone();
            hold(m_cache.acquireSegment(firstSegment, m_readAhead, &m_closed));
            if (!m_held) return nullptr;
        }
        if (!m_held->isUsable()) return nullptr;
        if (!m_held->defects.empty()) countDefects(*m_held, offset, offset + length);
        return m_held->bytes() + (offset - firstSegment * m_segmentSize);
    }

    // Two segments: copy the blocks on both sides of the border into the stitch
    // buffer. A new range invalidates the old one before anything can fail.
    setStitched(0, 0);
    CacheSegment* first = nullptr;
    CacheSegment* second = nullptr;
    if (m_held && m_held->index == firstSegment)
        first = m_held;
    else if (m_held && m_held->index == firstSegment + 1)
        second = m_held;
    else
        holdNone();
    // From here the locals own the segments, and each exit must release them or hold one again.
    hold(nullptr);
    if (!first) first = m_cache.acquireSegment(firstSegment, m_readAhead, &m_closed);
    if (!first) {
        hold(second);
        return nullptr;
    }
    if (!second) second = m_cache.acquireSegment(firstSegment + 1, m_readAhead, &m_closed);
    if (!second) {
        hold(first);
        return nullptr;
    }
    if (!first->isUsable() || !second->isUsable()) {
        m_cache.releaseSegment(first);
        hold(second);
        return nullptr;
    }
    const uint64_t bytes = (endBlock - firstBlock) * m_blockSize;
    m_stitch.resize(bytes);
    // With 512-byte blocks and 128 per segment, blocks 120 to 136 start at byte 61440 of the first
    // segment: 4096 bytes come from it and the other 4096 from the start of the second.
    const uint64_t startInFirst = firstBlock * m_blockSize - firstSegment * m_segmentSize;
    const uint64_t fromFirst = m_segmentSize - startInFirst;
    std::memcpy(m_stitch.data(), first->bytes() + startInFirst, fromFirst);
    std::memcpy(m_stitch.data() + fromFirst, second->bytes(), bytes - fromFirst);
    // Kept beside the copy because the first segment is released below, while later requests
    // answered from the buffer must still count its defects.
    m_stitchDefects.clear();
    for (const CacheSegment* part : {first, second})
        for (const CacheSegment::DefectRange& range : part->defects) {
            const uint64_t from = std::max(range.first, firstBlock);
            const uint64_t to = std::min(range.end, endBlock);
            if (from < to) m_stitchDefects.emplace_back(from, to);
        }
    m_cache.releaseSegment(first);
    // Keeps the later segment, which a forward reader needs next.
    hold(second);
    // Set only now that the buffer and its defects are complete, so the fast path cannot match a
    // half-filled range.
    setStitched(firstBlock, endBlock);
    if (!m_stitchDefects.empty()) countStitchDefects(offset, offset + length);
    return m_stitch.data() + (offset - firstBlock * m_blockSize);
}

}  // namespace DeviceUtils
