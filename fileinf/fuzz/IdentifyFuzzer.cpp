// libFuzzer target over identification and the data views.
//
// The input is identified as a whole; then its first bytes choose the shape
// of a view over the rest (block size, granule, strictness, a window) and a
// pattern search whose result is checked against a plain search.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "fileinf/FindPattern.h"
#include "fileinf/Identify.h"
#include "fileinf/SubsetDataView.h"

namespace {

using Fuzz::check;
using Fuzz::FuzzView;

uint32_t take(const uint8_t*& data, size_t& size, uint32_t bytes) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < bytes && size; ++i, ++data, --size) value = (value << 8) | *data;
    return value;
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
