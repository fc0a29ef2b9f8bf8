#pragma once
// Little-endian byte strings for hand-made format fixtures.
#include <cstdint>
#include <string>

namespace FileInfTest {

inline std::string le16s(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string le32s(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string le64s(uint64_t v) { return le32s(uint32_t(v)) + le32s(uint32_t(v >> 32)); }

// Overwrites bytes of `s` at `at`, growing it with zeros as needed.
inline void put(std::string& s, size_t at, const std::string& bytes) {
    if (s.size() < at + bytes.size()) s.resize(at + bytes.size(), '\0');
    s.replace(at, bytes.size(), bytes);
}

}  // namespace FileInfTest
