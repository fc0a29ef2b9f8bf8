#pragma once
// The image list of a multi-picture file: the MP Entry table of the index
// IFD that the APP2 "MPF" segment of its first image holds.
#include <cstdint>
#include <vector>

#include "fileinf/DataView.h"

namespace ContentRecognition::MpfIndex {

struct Image {
    uint64_t start = 0;  // view offset of its SOI
    uint64_t size = 0;   // as the index records it
};

// The images after the first that the index at the APP2 marker `marker`
// names (offsets count from the MP header, 8 bytes past the marker), in the
// index's order. `valid` is false when the index cannot be read or does not
// hold together (no MP Entry table, an entry count its segment cannot hold).
// Never throws for lack of data.
inline std::vector<Image> followingImages(Utils::DataView& view, uint64_t marker, bool& valid) {
    std::vector<Image> images;
    valid = false;
    const uint8_t* segment = Utils::DataView::fetch(view, 4, marker);
    if (segment == nullptr) return images;
    const uint32_t segmentLength = uint32_t(segment[2]) << 8 | segment[3];
    // Marker, length and "MPF" 00 come before the MP header.
    if (segmentLength < 6 + 8) return images;
    const uint64_t header = marker + 8;
    const uint32_t headerLength = segmentLength - 6;
    const uint8_t* data = Utils::DataView::fetch(view, headerLength, header);
    if (data == nullptr) return images;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) return images;
    const auto u16 = [&](uint32_t at) {
        return little ? uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 : uint32_t(data[at]) << 8 | data[at + 1];
    };
    const auto u32 = [&](uint32_t at) {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return images;
    const uint32_t ifd = u32(4);
    if (ifd > headerLength || headerLength - ifd < 2) return images;
    const uint32_t count = u16(ifd);
    if (uint64_t(count) * 12 > headerLength - ifd - 2) return images;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = ifd + 2 + i * 12;
        if (u16(entry) != 0xB002) continue;
        const uint32_t length = u32(entry + 4);
        const uint32_t table = u32(entry + 8);
        if (length % 16 != 0 || length < 16 || table > headerLength || headerLength - table < length) return images;
        for (uint32_t at = table + 16; at < table + length; at += 16) {
            const uint32_t size = u32(at + 4), offset = u32(at + 8);
            // Offset 0 is the first image.
            if (offset != 0) images.push_back({header + offset, size});
        }
        valid = true;
        return images;
    }
    return images;
}

}  // namespace ContentRecognition::MpfIndex
