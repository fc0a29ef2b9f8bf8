#pragma once
// Decodes the entropy-coded data of a JPEG stream (at 1/8 scale, which still
// reads every coefficient) to tell whether its scans hold together: data of
// another file glued into a scan decodes to bad codes, runs short of a scan's
// blocks or leaves bytes over before the next marker.
//
// The check costs what the picture's own pixel count needs, within bounds
// its header cannot stretch: its memory (the whole frame's coefficients,
// where its scans need them all at once) is leased from one budget shared by
// every check running, and waited for while others hold it; a frame that
// alone would need more than the whole budget is not checked. Its work
// (blocks decoded, over all scans) is bounded by its frame's blocks, and its
// number of scans.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "recognition/ContentProof.h"
#include "recognition/MemoryBudget.h"

namespace Utils {
class DataView;
}

namespace ContentRecognition::JpegBytes {

// The most scans a stream may have; no camera or encoder writes this many.
inline constexpr int maxScans = 100;

// Bounds a caller sets below the defaults (tests).
struct DecodeLimits {
    uint64_t memory = 0;  // bytes of coefficients; 0: whatever the budget holds in all
    uint64_t blocks = 0;  // blocks decoded over all scans; 0: workLimit
};

// The blocks a check of a stream of `size` bytes whose frame holds
// `frameBlocks` blocks (over its components) may decode over all its scans:
// a pass over every block as many times as an encoder's scans take them,
// more for a stream whose bytes hold more.
uint64_t workLimit(uint64_t size, uint64_t frameBlocks);

// The verdict on the stream in data[0, size) (its SOI to just past its EOI):
// whole when every scan decodes whole; broken about where its data stops
// belonging to it (the offset, > 0, at which the decoder found a bad code, a
// marker too early, or the start of bytes left over before a marker);
// unprovable when the decoder cannot take it at all (a feature it lacks, a
// table it refuses) or `stop` turned true (also while it waited for memory);
// tooCostly past its limits. Its memory is leased from `memory` while it
// decodes; the call waits for it.
ProofVerdict checkDecode(const uint8_t* data, size_t size, const std::atomic<bool>& stop,
                         MemoryBudget& memory = MemoryBudget::ofProofs(), const DecodeLimits& limits = {});

// The decode check as a proof: its own copy of the stream's bytes.
class JpegDecodeProof : public ContentProof {
public:
    // Copies [begin, end) of the view. Null when the view serves an
    // unreadable block (zeros) inside it: the find is damaged there, which
    // no check tells more of. A range that cannot be read at all gives a
    // proof that proves nothing (unprovable).
    static std::unique_ptr<JpegDecodeProof> copy(Utils::DataView& view, uint64_t begin, uint64_t end);

    // A broken verdict's offset is in the view's. Its decode's memory comes
    // from MemoryBudget::ofProofs().
    ProofVerdict run(const std::atomic<bool>& stop) override;
    uint64_t getBytesHeld() const override { return m_bytes.capacity(); }

private:
    JpegDecodeProof(uint64_t begin, std::vector<uint8_t> bytes) : m_begin(begin), m_bytes(std::move(bytes)) {}

    uint64_t m_begin;
    std::vector<uint8_t> m_bytes;
};

}  // namespace ContentRecognition::JpegBytes
