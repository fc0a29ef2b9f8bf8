#pragma once
// Reproducible filler for fixtures: the same seed gives the same bytes.
#include <cstdint>
#include <random>
#include <string>

namespace TestSupport {

inline std::string randomBytes(size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

}  // namespace TestSupport
