#pragma once
// Views for the benchmarks.
#include <cstdint>
#include <vector>

#include "fileinf/DataView.h"

namespace Bench {

// A block-cache-like view over memory: 512-byte blocks served in 64 KiB
// granules. A read across a granule border is refused unless `stitched` (the
// engine's cache serves those from a stitch buffer). The bytes must outlive
// the view.
class MemoryView : public Utils::DataView {
public:
    explicit MemoryView(const std::vector<uint8_t>& bytes, bool stitched = false)
        : m_bytes(bytes), m_stitched(stitched) {}
    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return m_bytes.size() / 512; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        if (offset + length > m_bytes.size()) return nullptr;
        if (!m_stitched && offset / 65536 != (offset + length - 1) / 65536) return nullptr;
        return m_bytes.data() + offset;
    }

private:
    const std::vector<uint8_t>& m_bytes;
    bool m_stitched;
};

}  // namespace Bench
