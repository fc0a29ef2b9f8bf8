/*
 * Translates offsets in the joined view through a table of parent pieces that is built once, in
 * the constructor. A read finds its first piece by binary search, then returns the parent's
 * pointer or copies several pieces into the one shared buffer, which the next gathered read
 * overwrites.
 */
#include "RunsDataView.h"

#include <algorithm>
#include <cstring>

namespace KX {

RunsDataView::RunsDataView(Utils::DataView& parent, const std::vector<WriteRun>& runs) : m_parent(parent) {
    const uint64_t parentSize = parent.getSize();
    uint64_t after = 0;
    for (const WriteRun& run : runs) {
        if (run.offset >= parentSize) break;
        const uint64_t length = std::min(run.length, parentSize - run.offset);
        if (length == 0) continue;
        // Runs {100, 10} and {50, 20} in a parent of 200 give pieces at 0 and 10, then a tail at
        // 30 that covers parent bytes 70 to 199.
        m_pieces.push_back({m_size, run.offset, length});
        m_size += length;
        after = run.offset + length;
    }
    if (!m_pieces.empty() && after < parentSize) {
        m_pieces.push_back({m_size, after, parentSize - after});
        m_size += parentSize - after;
    }
}

const uint8_t* RunsDataView::getData(uint64_t offset, uint32_t length) {
    // Comparing with m_size - offset keeps offset + length from overflowing.
    if (length == 0 || offset >= m_size || length > m_size - offset) return nullptr;
    auto piece = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                                  [](uint64_t at, const Piece& p) { return at < p.at; });
    // The first piece starts at 0, so stepping back is valid for any offset that passed the check.
    --piece;
    const uint64_t inside = offset - piece->at;
    if (length <= piece->length - inside) return m_parent.getData(piece->offset + inside, length);
    // Spans runs: gathered piece by piece.
    m_buffer.resize(length);
    uint64_t done = 0;
    for (uint64_t skip = inside; done < length; ++piece, skip = 0) {
        const uint32_t part = uint32_t(std::min<uint64_t>(length - done, piece->length - skip));
        const uint8_t* data = m_parent.getData(piece->offset + skip, part);
        if (!data) return nullptr;
        std::memcpy(m_buffer.data() + done, data, part);
        done += part;
    }
    return m_buffer.data();
}

}  // namespace KX
