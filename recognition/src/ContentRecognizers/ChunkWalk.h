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

// The movie list an index of chunks points into: where its type ("movi")
// stands and where the list ends; none (end 0) before one was walked.
struct MovieList {
    uint64_t at = 0, end = 0;
};

// The flags an index entry may have: a list, a key frame, a part of a frame,
// no time, and the bits left to the compressor.
inline constexpr uint32_t indexEntryFlags = 0x0FFF0173;

// Whether the chunk header at `at` is that of the chunk an index entry names
// with `id` and `size` (for a list, by its type).
inline bool isIndexedChunk(Utils::DataView& view, uint64_t at, const uint8_t* id, uint32_t size) {
    const uint8_t* chunk = Utils::DataView::fetch(view, 12, at);
    if (chunk == nullptr || le32(chunk + 4) != size) return false;
    return std::memcmp(chunk, id, 4) == 0 || (std::memcmp(chunk, "LIST", 4) == 0 && std::memcmp(chunk + 8, id, 4) == 0);
}

// Whether the `size` bytes at `at` are an index of the chunks in `movie`:
// 16-byte entries, each naming a chunk by its four-character id, flags, and
// its offset (from the list's type, or from the file's start) and size,
// which lie inside the list. The first entry and the last ones are held
// against the chunks they name: a cut inside the index leaves other bytes
// in its last entries.
inline bool isChunkIndex(Utils::DataView& view, uint64_t at, uint32_t size, const MovieList& movie) {
    constexpr uint32_t entrySize = 16, piece = 4096, lastHeld = 8;
    if (size == 0 || size % entrySize != 0 || movie.end == 0) return false;
    const uint8_t* first = Utils::DataView::fetch(view, entrySize, at);
    if (first == nullptr) return false;
    uint8_t id[4];
    std::memcpy(id, first, 4);
    const uint32_t firstOffset = le32(first + 8), firstSize = le32(first + 12);
    const uint64_t base = isIndexedChunk(view, movie.at + firstOffset, id, firstSize) ? movie.at
                          : isIndexedChunk(view, firstOffset, id, firstSize)          ? 0
                                                                                      : ~uint64_t(0);
    if (base == ~uint64_t(0)) return false;
    const uint32_t count = size / entrySize;
    for (uint64_t done = 0; done < size;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece, size - done));
        const uint8_t* entries = Utils::DataView::fetch(view, length, at + done);
        if (entries == nullptr) return false;
        for (uint32_t i = 0; i < length; i += entrySize) {
            const uint8_t* entry = entries + i;
            const uint64_t chunk = base + le32(entry + 8);
            if (!isFourCC(entry) || (le32(entry + 4) & ~indexEntryFlags) != 0 || chunk < movie.at + 4 ||
                chunk + 8 + le32(entry + 12) > movie.end)
                return false;
        }
        done += length;
    }
    for (uint32_t n = count > lastHeld ? count - lastHeld : 0; n < count; ++n) {
        const uint8_t* entry = Utils::DataView::fetch(view, entrySize, at + uint64_t(n) * entrySize);
        if (entry == nullptr) return false;
        std::memcpy(id, entry, 4);
        const uint64_t chunk = base + le32(entry + 8);
        if (!isIndexedChunk(view, chunk, id, le32(entry + 12))) return false;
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
    MovieList movie;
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
            const bool movieList = std::memcmp(type, "movi", 4) == 0;
            const uint64_t inner = walkChunks(view, littleEndian, from + 12, next, depth + 1);
            if (inner != next) return inner;
            if (movieList) movie = {from + 8, next};
            if (lastChecked) *lastChecked = true;
        } else if (lastChecked) {
            *lastChecked = index && isChunkIndex(view, from + 8, size, movie);
        }
        from = next + (next & 1);
    }
    return end;  // fewer than 8 bytes left: padding
}

}  // namespace ContentRecognition::ChunkWalk
