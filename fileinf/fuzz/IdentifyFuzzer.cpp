// libFuzzer target over identification and the data views.
//
// The input is identified as a whole; then its first bytes choose the shape
// of a view over the rest (block size, granule, strictness, a window) and a
// pattern search whose result is checked against a plain search.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fileinf/FindPattern.h"
#include "fileinf/Identify.h"
#include "fileinf/SubsetDataView.h"

namespace {

// Whole blocks over a copy of the bytes; refuses reads crossing a granule
// when strict, like a block cache.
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

uint32_t take(const uint8_t*& data, size_t& size, uint32_t bytes) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes && size; ++i, ++data, --size) value = (value << 8) | *data;
    return value;
}

void check(bool condition) {
    if (!condition) std::abort();
}

void fuzzViews(const uint8_t* data, size_t size) {
    const uint32_t blockSize = 1 + take(data, size, 1) % 64;
    const uint32_t granule = blockSize * (1 + take(data, size, 1) % 8);
    const bool strict = take(data, size, 1) & 1;
    const uint32_t begin = take(data, size, 2);
    const uint32_t end = take(data, size, 2);
    const uint32_t patternLength = take(data, size, 1) % 24;
    const uint32_t start = take(data, size, 2);
    if (size < patternLength) return;
    const std::vector<uint8_t> pattern(data, data + patternLength);
    data += patternLength;
    size -= patternLength;
    if (size == 0) return;

    FuzzView parent(data, size, blockSize, granule, strict);
    Utils::SubsetDataView window(&parent, begin, end);
    // What the window shows: the parent's bytes, zeros past the parent's end.
    std::vector<uint8_t> visible(window.getSize());
    for (uint64_t i = 0; i < visible.size(); ++i)
        visible[i] = begin + i < parent.bytes().size() ? parent.bytes()[begin + i] : 0;

    uint64_t expected = Utils::patternNotFound;
    const uint64_t clippedEnd = visible.size();
    if (start <= clippedEnd) {
        expected = patternLength == 0 ? start : Utils::patternNotFound;
        for (uint64_t p = start; patternLength && p + patternLength <= clippedEnd; ++p)
            if (std::memcmp(visible.data() + p, pattern.data(), patternLength) == 0) {
                expected = p;
                break;
            }
    }
    const uint64_t found = Utils::findPattern(window, pattern.data(), patternLength, start, ~uint64_t(0));
    check(found == expected);

    // Every non-null read equals the visible bytes (or the parent's own
    // bytes beyond the window, which the window forwards unclipped).
    for (uint64_t offset = 0; offset < visible.size(); offset += granule) {
        const uint32_t length = uint32_t(std::min<uint64_t>(granule, visible.size() - offset));
        const uint8_t* got = window.getData(offset, length);
        if (got) check(std::memcmp(got, visible.data() + offset, length) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::unique_ptr<FileInfo> info = FileInf::identifyBuffer(data, uint32_t(size));
    check(info != nullptr);
    for (uint32_t e = 0; e <= fieCount; ++e) (void)info->getElementText(e);
    fuzzViews(data, size);
    return 0;
}
