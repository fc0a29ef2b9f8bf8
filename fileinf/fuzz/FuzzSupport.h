#pragma once
// What the fuzz targets share: a view over a copy of the input, shaped like
// the views the parsers meet (block size, access granule, and refusal of
// reads that cross a granule, as a block cache does), an abort-on-failure
// check, and a handler run that takes a short read as a rejection.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fileinf/DataView.h"
#include "fileinf/FileInfo.h"

namespace Fuzz {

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
        if (m_strict && alignOffset(offset) != alignOffset(offset + length - 1)) return nullptr;
        return m_bytes.data() + offset;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_blockSize;
    uint32_t m_granule;
    bool m_strict;
};

// The view shape from one input byte: 1 or 512-byte blocks, a granule of
// 64 KiB or 4 KiB, strict or not.
inline FuzzView makeView(const uint8_t* data, size_t size, uint8_t shape) {
    const uint32_t blockSize = shape & 1 ? 1 : 512;
    const uint32_t granule = shape & 2 ? 4096 : 65536;
    return FuzzView(data, size, blockSize, granule, (shape & 4) != 0);
}

inline void check(bool condition) {
    if (!condition) std::abort();
}

template <class Handler>
void runHandler(Utils::DataView& view, uint64_t size) {
    FileInfo info;
    auto handler = Handler::create(&view, size, &info);
    try {
        handler->analyze();
    } catch (const Utils::DataAccessError&) {
        // A rejection, as identification takes it.
    }
}

}  // namespace Fuzz
