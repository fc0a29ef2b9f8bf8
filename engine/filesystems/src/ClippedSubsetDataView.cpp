/*
 * Refuses, with null, a read that is empty or crosses the subset's end.
 */
#include "filesystems/ClippedSubsetDataView.h"

namespace Utils {

ClippedSubsetDataView::ClippedSubsetDataView(DataView* parent, uint64_t begin, uint64_t end)
    : SubsetDataView(parent, begin, end), m_length(end > begin ? end - begin : 0) {}

const uint8_t* ClippedSubsetDataView::getData(uint64_t offset, uint32_t length) {
    // The offset is below m_length when the subtraction runs, so it cannot wrap.
    if (length == 0 || offset >= m_length || length > m_length - offset) return nullptr;
    return SubsetDataView::getData(offset, length);
}

}  // namespace Utils
