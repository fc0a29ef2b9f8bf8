#pragma once
// Test views over plain bytes.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fileinf/DataView.h"

namespace FileInfTest {

// A view over a byte vector, shaped like a block cache: whole blocks, an
// access granule, and (when strict) refusal of any read that crosses a
// granule boundary. Offsets listed in `failing` make every read covering
// them fail, as a defective sector would.
class MemoryDataView : public Utils::DataView {
public:
    MemoryDataView(std::vector<uint8_t> bytes, uint32_t blockSize, uint32_t granule, bool strict = true)
        : m_bytes(std::move(bytes)), m_blockSize(blockSize), m_granule(granule), m_strict(strict) {
        m_bytes.resize((m_bytes.size() + blockSize - 1) / blockSize * blockSize, 0);
    }

    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getBlockCount() const override { return m_bytes.size() / m_blockSize; }
    uint32_t getMaxDataLength() const override { return m_granule; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / m_granule * m_granule; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        ++calls;
        if (length == 0 || offset >= m_bytes.size() || length > m_bytes.size() - offset) return nullptr;
        if (m_strict && (length > m_granule || alignOffset(offset) != alignOffset(offset + length - 1)))
            return nullptr;
        for (uint64_t bad : failing)
            if (bad >= offset && bad < offset + length) return nullptr;
        return m_bytes.data() + offset;
    }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::set<uint64_t> failing;
    int calls = 0;

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_blockSize;
    uint32_t m_granule;
    bool m_strict;
};

// A lenient view over a byte string: any read inside the data is served.
inline MemoryDataView lenientView(const std::string& bytes, uint32_t blockSize = 1) {
    return MemoryDataView(std::vector<uint8_t>(bytes.begin(), bytes.end()), blockSize, 1 << 16, false);
}

// Bytes 0, 1, 2, ... 255, 0, 1, ... so that every offset is recognisable.
inline std::vector<uint8_t> countingBytes(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(i * 7 + seed + (i >> 8));
    return bytes;
}

}  // namespace FileInfTest
