#pragma once
// The chunk walk of the RIFF and IFF forms: a chunk is a four-character id,
// a 32-bit size (little-endian in RIFF, big-endian in IFF) and its data,
// padded to an even length.
#include <algorithm>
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

// Whether the `size` bytes at `at` are an index of chunks: 16-byte entries,
// each naming a chunk by its four-character id.
inline bool isChunkIndex(Utils::DataView& view, uint64_t at, uint32_t size) {
    constexpr uint32_t entrySize = 16, piece = 4096;
    if (size == 0 || size % entrySize != 0) return false;
    for (uint64_t done = 0; done < size;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece, size - done));
        const uint8_t* entries = Utils::DataView::fetch(view, length, at + done);
        if (entries == nullptr) return false;
        for (uint32_t i = 0; i < length; i += entrySize)
            if (!isFourCC(entries + i)) return false;
        done += length;
    }
    return true;
}

// Walks the chunks in [from, end): each must have a four-character id and
// fit inside its parent (a final pad byte may reach one past it); lists are
// walked inside too. Returns end when they fill the range, else where the
// first chunk that is not one starts: the file was cut or damaged there.
// `lastChecked`, when given, tells whether the last chunk's own bytes were
// checked too (a list walked inside, an index of chunks): only then does a
// walk that fills the range prove that the data ends there; a chunk of
// samples or pixels could end anywhere.
inline uint64_t walkChunks(Utils::DataView& view, bool littleEndian, uint64_t from, uint64_t end, int depth,
                           bool* lastChecked = nullptr) {
    if (lastChecked) *lastChecked = false;
    while (from + 8 <= end) {
        const uint8_t* header = Utils::DataView::fetch(view, 8, from);
        if (header == nullptr || !isFourCC(header)) return from;
        const uint32_t size = littleEndian ? le32(header + 4) : be32(header + 4);
        const uint64_t next = from + 8 + size;
        // A sample or list chunk running past the form is taken up to the
        // form's end (some writers size the last chunk wrongly); any other,
        // or one past its list, is damage (or another file's bytes).
        if (next > end) {
            if (lastChecked) *lastChecked = false;
            return depth == 0 && isOversizedLast(header) ? end : from;
        }
        const bool list = std::memcmp(header, "LIST", 4) == 0;
        const bool index = std::memcmp(header, "idx1", 4) == 0;
        if (depth < maxWalkDepth && size >= 4 && list) {
            const uint8_t* type = Utils::DataView::fetch(view, 4, from + 8);
            if (type == nullptr || !isFourCC(type)) return from;
            const uint64_t inner = walkChunks(view, littleEndian, from + 12, next, depth + 1);
            if (inner != next) return inner;
            if (lastChecked) *lastChecked = true;
        } else if (lastChecked) {
            *lastChecked = index && isChunkIndex(view, from + 8, size);
        }
        from = next + (next & 1);
    }
    return end;  // fewer than 8 bytes left: padding
}

}  // namespace ContentRecognition::ChunkWalk
