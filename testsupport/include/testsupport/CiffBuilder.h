#pragma once
// Canon CRW fixtures: CIFF heaps (values, then a table of 10-byte entries
// whose offsets count from the heap's start, then the table's offset) under
// the 26-byte little-endian file header.
#include <cstdint>
#include <utility>
#include <vector>

#include "testsupport/ByteBuilder.h"

namespace TestSupport {

// One CIFF heap entry: a value stored in the heap's data area, or (tags with
// bit 14) the 8 bytes of size and offset themselves.
struct CiffEntry {
    uint16_t tag;
    std::vector<uint8_t> value;
    uint32_t inlineSize = 0;
    uint32_t inlineOffset = 0;
    bool sharesPrevious = false;  // points at the previous entry's value
};

// A heap: the values, then the table (count, 10-byte entries with offsets
// relative to the heap's start), then the table's offset.
inline std::vector<uint8_t> ciffHeap(const std::vector<CiffEntry>& entries) {
    Bytes heap;
    std::vector<std::pair<uint32_t, uint32_t>> placed;
    for (const CiffEntry& entry : entries) {
        if (entry.tag & 0x4000) {
            placed.emplace_back(entry.inlineSize, entry.inlineOffset);
        } else if (entry.sharesPrevious) {
            placed.push_back(placed.back());
        } else {
            placed.emplace_back(uint32_t(entry.value.size()), uint32_t(heap.size()));
            heap.raw(heap.size(), entry.value);
        }
    }
    const uint32_t table = uint32_t(heap.size());
    heap.le16(table, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        heap.le16(table + 2 + 10 * i, entries[i].tag).le32(table + 4 + 10 * i, placed[i].first).le32(table + 8 + 10 * i, placed[i].second);
    heap.le32(heap.size(), table);
    return heap.data;
}

inline std::vector<uint8_t> crw(const std::vector<CiffEntry>& root) {
    Bytes file(26);
    file.text(0, std::string("II\x1a\0\0\0HEAPCCDR", 14)).le16(14, 2);
    file.raw(26, ciffHeap(root));
    return file.data;
}

}  // namespace TestSupport
