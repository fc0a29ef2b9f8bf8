#pragma once
// The bytes of a file held in runs of a parent view, read as one: offset 0 is
// the first run's first byte, the runs follow one another, and past the last
// run the view goes on as the parent does after that run's end (the bytes a
// scan of the medium would see after the file). A read that spans runs is
// gathered into a buffer of the view's own.
//
// The parent is not owned and must outlive the view. One thread at a time.
#include <cstdint>
#include <vector>

#include "WriteJob.h"
#include "fileinf/DataView.h"

namespace KX {

class RunsDataView : public Utils::DataView {
public:
    // `runs`: byte ranges of the parent, in file order; each is held to the
    // parent's size.
    RunsDataView(Utils::DataView& parent, const std::vector<WriteRun>& runs);

    void setReadAhead(uint64_t bytes) override { m_parent.setReadAhead(bytes); }
    uint32_t getBlockSize() const override { return 1; }
    uint64_t getBlockCount() const override { return m_size; }
    uint32_t getMaxDataLength() const override { return m_parent.getMaxDataLength(); }
    uint64_t alignOffset(uint64_t offset) const override { return offset; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override;
    uint64_t getDefectiveBlocksServed() const override { return m_parent.getDefectiveBlocksServed(); }

private:
    struct Piece {
        uint64_t at;      // offset in this view
        uint64_t offset;  // offset in the parent
        uint64_t length;
    };

    Utils::DataView& m_parent;
    std::vector<Piece> m_pieces;  // the runs, then the parent past the last
    uint64_t m_size = 0;
    std::vector<uint8_t> m_buffer;
};

}  // namespace KX
