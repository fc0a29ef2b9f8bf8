#pragma once
// A DataView over a BlockReaderCache. It holds at most one segment and stitches a
// range that crosses a segment border into a private buffer, so one call serves
// up to one segment's worth of bytes (getMaxDataLength).
//
// One view serves one thread at a time; several views may share a cache. Only
// close() may come from another thread: every later getData answers null, and
// so does one waiting for a segment to load; the other operations keep working. The pointer from getData stays valid until the
// next getData on this view or its destruction. Delete views before their cache.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fileinf/DataView.h"

namespace DeviceUtils {

class BlockReaderCache;
struct CacheSegment;

class BlockReaderCacheView : public Utils::DataView {
public:
    static constexpr uint32_t maxReadAheadSegments = 8192;

    // Takes the cache's current read-ahead depth as its read-ahead.
    explicit BlockReaderCacheView(BlockReaderCache& cache);
    BlockReaderCacheView(const BlockReaderCacheView&) = delete;
    BlockReaderCacheView& operator=(const BlockReaderCacheView&) = delete;
    ~BlockReaderCacheView() override;

    // ceil(bytes / segment size) segments, at most 8192.
    void setReadAhead(uint64_t bytes) override;
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getBlockCount() const override { return m_blockCount; }
    // Where the medium ends (BlockReaderCache::getByteCount): at most getSize().
    uint64_t getMediumSize() const { return m_mediumSize; }
    uint32_t getMaxDataLength() const override { return m_segmentSize; }
    uint64_t alignOffset(uint64_t offset) const override;
    // Null for a closed view, a zero length, a range past the last segment, a
    // range longer than one segment, or a segment that could not be read for a
    // reason other than the medium. Bytes past the medium's end inside the last
    // segment read as zeros.
    const uint8_t* getData(uint64_t offset, uint32_t length) override;

    // Unreadable blocks (zeros) inside the ranges getData answered, counted per
    // call: a caller compares it before and after its reads to learn whether
    // they met any.
    uint64_t getDefectiveBlocksServed() const override { return m_defectsServed; }
    // The reader's runs of blocks known as zeros (BlockReaderCache), up to the
    // medium's end.
    bool findKnownZeros(uint64_t offset, uint64_t& first, uint64_t& end) override;

    // Where the unreadable blocks served since the last clearServedDefects()
    // lie, kept as at most maxServedDefectRanges ranges of blocks: past that the
    // two closest ranges merge, so the record may cover good blocks between
    // them but never leaves out a served one.
    static constexpr size_t maxServedDefectRanges = 4;
    void clearServedDefects() { m_served.count = 0; }
    // Whether any recorded unreadable block lies in blocks [firstBlock, endBlock).
    bool servedDefectsWithin(uint64_t firstBlock, uint64_t endBlock) const { return m_served.within(firstBlock, endBlock); }
    // The record as it is now, to ask later.
    struct BlockRange {
        uint64_t first;
        uint64_t end;
    };
    struct ServedDefects {
        std::array<BlockRange, maxServedDefectRanges> ranges{};  // ascending, apart
        size_t count = 0;
        bool within(uint64_t firstBlock, uint64_t endBlock) const;
    };
    const ServedDefects& getServedDefects() const { return m_served; }

    void close() { m_closed.store(true); }
    BlockReaderCache& getCache() const { return m_cache; }
    bool isClosed() const { return m_closed.load(); }
    void setReadAheadSegments(uint32_t count);
    uint32_t getReadAheadSegments() const { return m_readAhead; }

private:
    void holdNone();
    void hold(CacheSegment* segment);
    void setStitched(uint64_t firstBlock, uint64_t endBlock);
    // Serves the unreadable blocks of [offset, end) (bytes).
    void countDefects(const CacheSegment& segment, uint64_t offset, uint64_t end);
    void countStitchDefects(uint64_t offset, uint64_t end);
    // Counts and records unreadable blocks [first, end) as served.
    void serveDefects(uint64_t first, uint64_t end);

    BlockReaderCache& m_cache;
    CacheSegment* m_held = nullptr;
    std::vector<uint8_t> m_stitch;
    uint32_t m_readAhead;
    uint32_t m_blockSize;
    uint32_t m_segmentSize;
    uint32_t m_blocksPerSegment;
    uint64_t m_blockCount;
    uint64_t m_mediumSize;
    uint64_t m_segmentCount;
    uint64_t m_heldBegin = 0;  // byte offset of the held segment
    // The stitched blocks [first, end) as byte offsets; empty at first.
    uint64_t m_stitchedBegin = 0;
    uint64_t m_stitchedEndByte = 0;
    // Unreadable blocks of the two segments the stitch was made of.
    std::vector<std::pair<uint64_t, uint64_t>> m_stitchDefects;  // blocks [first, end)
    uint64_t m_defectsServed = 0;
    ServedDefects m_served;
    std::atomic<bool> m_closed{false};
};

}  // namespace DeviceUtils
