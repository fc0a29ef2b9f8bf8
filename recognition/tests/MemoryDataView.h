#pragma once
// A data view over bytes in memory, for tests and benchmarks. Ranges can be
// marked unreadable (as bad sectors), and the view counts what it serves.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fileinf/DataView.h"

namespace RecognitionTest {

class MemoryDataView : public Utils::DataView {
public:
    // Over a copy of `bytes`, padded with zeros to whole blocks.
    MemoryDataView(std::vector<uint8_t> bytes, uint32_t blockSize)
        : m_owned(std::move(bytes)), m_blockSize(blockSize) {
        m_owned.resize((m_owned.size() + blockSize - 1) / blockSize * blockSize);
        m_data = m_owned.data();
        m_size = m_owned.size();
    }
    // Over memory the caller owns (whole blocks; the tail is ignored).
    MemoryDataView(const uint8_t* data, uint64_t size, uint32_t blockSize)
        : m_data(data), m_size(size / blockSize * blockSize), m_blockSize(blockSize) {}

    void refuse(uint64_t begin, uint64_t end) { m_refused.emplace_back(begin, end); }

    uint32_t getBlockSize() const override { return m_blockSize; }
    uint64_t getBlockCount() const override { return m_size / m_blockSize; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        ++m_calls;
        if (length == 0 || offset > m_size || length > m_size - offset) return nullptr;
        for (const auto& [b, e] : m_refused)
            if (offset < e && offset + length > b) return nullptr;
        m_bytesServed += length;
        return m_data + offset;
    }

    uint64_t calls() const { return m_calls; }
    uint64_t bytesServed() const { return m_bytesServed; }
    uint8_t* mutableData() { return m_owned.data(); }

private:
    std::vector<uint8_t> m_owned;
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint32_t m_blockSize;
    std::vector<std::pair<uint64_t, uint64_t>> m_refused;
    uint64_t m_calls = 0;
    uint64_t m_bytesServed = 0;
};

// Writes bytes into a buffer at an offset, growing it when needed.
inline void put(std::vector<uint8_t>& buffer, uint64_t offset, const std::string& bytes) {
    if (buffer.size() < offset + bytes.size()) buffer.resize(offset + bytes.size());
    std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
}

inline void putLE32(std::vector<uint8_t>& buffer, uint64_t offset, uint32_t value) {
    put(buffer, offset, std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)});
}

}  // namespace RecognitionTest
