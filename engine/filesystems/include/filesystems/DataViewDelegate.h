#pragma once
// A view that forwards every operation unchanged to an inner view. Classes of
// the reconstruction derive from it so that they are themselves views of the
// data they analyse and can be handed to code that reads through a view.
//
// The inner view is not owned and must outlive the delegate. Not thread-safe.
#include <cstdint>

#include "fileinf/DataView.h"

namespace Utils {

class DataViewDelegate : public DataView {
public:
    explicit DataViewDelegate(DataView* inner) : m_inner(inner) {}
    DataViewDelegate(const DataViewDelegate&) = delete;
    DataViewDelegate& operator=(const DataViewDelegate&) = delete;
    ~DataViewDelegate() override = default;

    void setReadAhead(uint64_t bytes) override;
    uint32_t getBlockSize() const override;
    uint64_t getBlockCount() const override;
    uint32_t getMaxDataLength() const override;
    uint64_t alignOffset(uint64_t offset) const override;
    const uint8_t* getData(uint64_t offset, uint32_t length) override;
    uint64_t getDefectiveBlocksServed() const override { return m_inner->getDefectiveBlocksServed(); }
    bool findKnownZeros(uint64_t offset, uint64_t& first, uint64_t& end) override {
        return m_inner->findKnownZeros(offset, first, end);
    }

    DataView* getInnerView() const { return m_inner; }

private:
    DataView* m_inner;
};

}  // namespace Utils
