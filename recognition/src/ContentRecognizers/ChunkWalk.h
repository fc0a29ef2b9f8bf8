#pragma once
// The chunk walk of the RIFF and IFF forms: a chunk is a four-character id,
// a 32-bit size (little-endian in RIFF, big-endian in IFF) and its data,
// padded to an even length.
#include <cstdint>
#include <cstring>

#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"

namespace ContentRecognition::ChunkWalk {

using namespace FileInf::Bytes;

inline bool isFourCC(const uint8_t* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// Lists inside lists are walked this deep; deeper ones are taken by their size.
inline constexpr int maxWalkDepth = 4;

// The chunks that writers leave oversized at a form's end.
inline bool isOversizedLast(const uint8_t* id) {
    for (const char* known : {"data", "SSND", "LIST", "idx1", "JUNK"})
        if (std::memcmp(id, known, 4) == 0) return true;
    return false;
}

// Walks the chunks in [from, end): each must have a four-character id and
// fit inside its parent (a final pad byte may reach one past it); lists are
// walked inside too. Returns end when they fill the range, else where the
// first chunk that is not one starts: the file was cut or damaged there.
inline uint64_t walkChunks(Utils::DataView& view, bool littleEndian, uint64_t from, uint64_t end, int depth) {
    while (from + 8 <= end) {
        const uint8_t* header = Utils::DataView::fetch(view, 8, from);
        if (header == nullptr || !isFourCC(header)) return from;
        const uint32_t size = littleEndian ? le32(header + 4) : be32(header + 4);
        const uint64_t next = from + 8 + size;
        // A sample or list chunk running past the form is taken up to the
        // form's end (some writers size the last chunk wrongly); any other,
        // or one past its list, is damage (or another file's bytes).
        if (next > end) return depth == 0 && isOversizedLast(header) ? end : from;
        if (depth < maxWalkDepth && size >= 4 && std::memcmp(header, "LIST", 4) == 0) {
            const uint8_t* type = Utils::DataView::fetch(view, 4, from + 8);
            if (type == nullptr || !isFourCC(type)) return from;
            const uint64_t inner = walkChunks(view, littleEndian, from + 12, next, depth + 1);
            if (inner != next) return inner;
        }
        from = next + (next & 1);
    }
    return end;  // fewer than 8 bytes left: padding
}

}  // namespace ContentRecognition::ChunkWalk
