#pragma once
// A hostile medium for fixtures: a RIFF/WAVE header whose form and data sizes
// both say 0x7FFFFFFF at the start of every 512-byte sector, zeros after it.
// Each find claims far past the medium, so most land inside an earlier one's
// span and the content pass leaves them out rather than copy them again.
#include <cstdint>
#include <string>

namespace TestSupport {

inline std::string wavHeadersAtEverySector(int sectors) {
    std::string header("RIFF\xFF\xFF\xFF\x7FWAVEfmt ", 16);
    // fmt: size 16, PCM, 2 channels, 44,100 Hz, 176,400 B/s, 4-byte frames of 16 bits.
    for (const uint32_t field : {16u, 0x00020001u, 44100u, 176400u, 0x00100004u})
        for (int shift = 0; shift < 32; shift += 8) header.push_back(char(field >> shift));
    header += std::string("data\xFF\xFF\xFF\x7F", 8);
    header.resize(512, '\0');
    std::string medium;
    for (int i = 0; i < sectors; ++i) medium += header;
    return medium;
}

}  // namespace TestSupport
