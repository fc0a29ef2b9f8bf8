#pragma once
// Checks an ARJ member's data against the CRC-32 of its original bytes:
// decodes methods 1 to 3 (a sliding dictionary with Huffman-coded blocks) and
// method 4 (the fast method's fixed codes); method 0 is stored. Nothing is
// written out: the decoded bytes are hashed as they come. Reads the view in
// its chunks; one thread at a time.
#include <cstdint>

#include "fileinf/DataView.h"

namespace FileInf {

struct ARJMember {
    uint64_t offset = 0;      // of the compressed data in the view
    uint64_t compressed = 0;  // bytes of compressed data
    uint64_t original = 0;    // bytes it decodes to
    uint8_t method = 0;       // 0 stored, 1-3 compressed, 4 fastest
    uint32_t crc = 0;         // CRC-32 of the original bytes
};

// Whether the method is one arjMemberHolds can decode.
inline bool isDecodableARJMethod(uint8_t method) { return method <= 4; }

// True when the data decodes, inside its compressed size, to exactly its
// original size with its CRC-32; false for bad codes, a reference before the
// start, a size or CRC that differs, or a byte of the range that cannot be read.
bool arjMemberHolds(Utils::DataView& view, const ARJMember& member);

}  // namespace FileInf
