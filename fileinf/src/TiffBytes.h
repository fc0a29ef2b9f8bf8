#pragma once
// Byte-order aware integer decoding for the TIFF family. ByteOrder 1 is
// little-endian (LSB first), anything else is read big-endian.
#include <cstdint>

namespace FileInf::TiffBytes {

inline uint16_t u16(const uint8_t* p, uint32_t byteOrder) {
    return byteOrder == 1 ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

inline uint32_t u32(const uint8_t* p, uint32_t byteOrder) {
    if (byteOrder == 1)
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline uint64_t u64(const uint8_t* p, uint32_t byteOrder) {
    const uint64_t a = u32(p, byteOrder);
    const uint64_t b = u32(p + 4, byteOrder);
    return byteOrder == 1 ? (b << 32) | a : (a << 32) | b;
}

// One element of size 1, 2, 4 or 8 as an unsigned value.
inline uint64_t element(const uint8_t* p, uint32_t size, uint32_t byteOrder) {
    switch (size) {
    case 1: return p[0];
    case 2: return u16(p, byteOrder);
    case 4: return u32(p, byteOrder);
    default: return u64(p, byteOrder);
    }
}

}  // namespace FileInf::TiffBytes
