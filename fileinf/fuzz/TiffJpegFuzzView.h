#pragma once
// A view over a copy of the fuzz input, shaped by a few leading bytes like the
// views the parsers meet: block size, access granule, and refusal of reads
// that cross a granule (as a block cache does).
#include <cstdint>
#include <vector>

#include "fileinf/DataView.h"

namespace TiffJpegFuzz {

class FuzzView : public Utils::DataView {
public:
    FuzzView(const uint8_t* data, size_t size, uint32_t blockSize, uint32_t granule, bool strict)
        : m_bytes(data, data + size), m_blockSize(blockSize), m_granule(granule), m_strict(strict) {
        m_bytes.resize((size + blockSize - 1) / blockSize * blockSize, 0);
    }
    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getBlockCount() const override { return m_bytes.size() / m_blockSize; }
    uint32_t getMaxDataLength() const override { return m_granule; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / m_granule * m_granule; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        if (length == 0 || offset >= m_bytes.size() || length > m_bytes.size() - offset) return nullptr;
        if (m_strict && (length > m_granule || alignOffset(offset) != alignOffset(offset + length - 1))) return nullptr;
        return m_bytes.data() + offset;
    }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_blockSize;
    uint32_t m_granule;
    bool m_strict;
};

// The view shape from the first input byte: 1 or 512-byte blocks, a granule
// of 64 KiB or 4 KiB, strict or not.
inline FuzzView makeView(const uint8_t* data, size_t size, uint8_t shape) {
    const uint32_t blockSize = shape & 1 ? 1 : 512;
    const uint32_t granule = shape & 2 ? 4096 : 65536;
    return FuzzView(data, size, blockSize, granule, (shape & 4) != 0);
}

}  // namespace TiffJpegFuzz
