#include "IsoVolumeName.h"

#include <cstring>

namespace DiscRec {

namespace {
// Volume descriptor: type byte, "CD001", version 1; the primary one (type 1)
// holds the 32-byte volume identifier at offset 40. Type 255 ends the set.
constexpr size_t kDescriptorBlockSize = 2048;
constexpr int64_t kFirstDescriptor = 16;
constexpr int kMostDescriptors = 32;  // a damaged set never ends: stop looking
constexpr unsigned char kPrimary = 1;
constexpr unsigned char kTerminator = 255;
constexpr size_t kVolumeIdOffset = 40;
constexpr size_t kVolumeIdSize = 32;
}  // namespace

std::string readIsoVolumeName(const BlockReader& read, int64_t sessionStart) {
    unsigned char block[kDescriptorBlockSize];
    for (int i = 0; i < kMostDescriptors; ++i) {
        if (!read(sessionStart + kFirstDescriptor + i, block)) return std::string();
        if (std::memcmp(block + 1, "CD001", 5) != 0 || block[6] != 1) return std::string();
        if (block[0] == kTerminator) return std::string();
        if (block[0] != kPrimary) continue;
        std::string name(reinterpret_cast<const char*>(block + kVolumeIdOffset), kVolumeIdSize);
        const size_t end = name.find_last_not_of(" \0", std::string::npos, 2);
        return end == std::string::npos ? std::string() : name.substr(0, end + 1);
    }
    return std::string();
}

}  // namespace DiscRec
