#pragma once
// A window [begin, end) of a parent view, shown at offset 0, that refuses every
// read reaching past end. A volume's scanner reads through one, so that a
// volume's structures never pull in bytes of whatever follows the volume (the
// plain window serves such reads from the parent).
//
// The parent is not owned and must outlive the window. Not thread-safe.
#include <cstdint>

#include "fileinf/SubsetDataView.h"

namespace Utils {

class ClippedSubsetDataView : public SubsetDataView {
public:
    // A begin at or past end gives an empty window that serves nothing.
    ClippedSubsetDataView(DataView* parent, uint64_t begin, uint64_t end);

    // Null for a range that does not lie wholly inside [0, end - begin).
    const uint8_t* getData(uint64_t offset, uint32_t length) override;

    uint64_t getLength() const { return m_length; }

private:
    uint64_t m_length;
};

}  // namespace Utils
