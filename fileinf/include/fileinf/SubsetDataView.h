#pragma once
// A window [begin, end) of a parent view, shown at offset 0.
//
// Reads are forwarded to the parent (begin + offset) and are not clipped to
// the window: a read beyond end is served when the parent has the data. Only
// when the parent refuses a read that runs past the parent's own end does the
// window serve it from its fallback buffer: the real bytes up to the parent's
// end followed by zeros, up to the window's own size (end - begin rounded up
// to whole parent blocks). A failure inside the parent is passed on as null.
//
// The parent is not owned and must outlive the window. Not thread-safe; two
// windows on one parent must not be read from two threads unless the parent
// is safe for that.
#include <cstdint>
#include <memory>
#include <vector>

#include "fileinf/DataView.h"

namespace Utils {

class SubsetDataView : public DataView {
public:
    // A begin at or past end gives an empty window (block count 0).
    SubsetDataView(DataView* parent, uint64_t begin, uint64_t end);
    // Same parent, begin, end and block count; the buffered bytes are copied.
    SubsetDataView(const SubsetDataView& other);
    SubsetDataView& operator=(const SubsetDataView&) = delete;
    ~SubsetDataView() override;

    void setReadAhead(uint64_t bytes) override;
    uint32_t getBlockSize() const override;
    uint64_t getBlockCount() const override;
    uint32_t getMaxDataLength() const override;
    // parent.alignOffset(offset + begin) - begin; wraps below zero when begin
    // is not aligned and offset lies in the first granule.
    uint64_t alignOffset(uint64_t offset) const override;
    const uint8_t* getData(uint64_t offset, uint32_t length) override;
    uint64_t getDefectiveBlocksServed() const override { return m_parent->getDefectiveBlocksServed(); }
    // The parent's, inside [begin, end).
    bool findKnownZeros(uint64_t offset, uint64_t& first, uint64_t& end) override;

    // A copy on the heap, owned by the caller.
    std::unique_ptr<SubsetDataView> clone() const;
    // Moves the window's start; end and the buffer stay (the buffer is keyed by
    // absolute parent offsets, so its content stays valid).
    void setBegin(uint64_t begin);
    uint64_t getBegin() const { return m_begin; }
    uint64_t getEnd() const { return m_end; }
    DataView* getParent() const { return m_parent; }

private:
    static uint64_t computeBlockCount(const DataView* parent, uint64_t begin, uint64_t end);
    const uint8_t* serveFromBuffer(uint64_t absolute, uint32_t length);

    DataView* m_parent;
    uint64_t m_begin;
    uint64_t m_end;
    uint64_t m_blockCount;
    // Fallback for reads running past the parent's end. Allocated on first
    // use; grows to the longest such read and never shrinks.
    std::vector<uint8_t> m_buffer;
    uint64_t m_bufferedOffset = 0;  // absolute parent offset of m_buffer[0]
};

}  // namespace Utils
