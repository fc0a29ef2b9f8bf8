#pragma once
// Long names written into a FAT12/16 image made by mkfs.vfat and mtools, as
// Windows writes them: mtools cuts long names of characters beyond ASCII by
// bytes, so names of up to 255 UTF-16 characters are put in by hand.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace TestSupport {

// Gives entries of the root of the FAT12/16 volume at the start of `image` the
// long names `names` (by their 11-byte short names): the long-name entries,
// 13 UTF-16 characters each and last first, before the short entry. False when
// the root has no room for them (the image is left as it was).
inline bool giveLongNames(const std::string& image, const std::map<std::string, std::u16string>& names) {
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(image, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (bytes.size() < 512) return false;
    const auto le16 = [&bytes](size_t at) { return size_t(bytes[at] | bytes[at + 1] << 8); };
    const size_t root = (le16(14) + bytes[16] * le16(22)) * 512;
    const size_t slots = le16(17);
    if (root + slots * 32 > bytes.size()) return false;
    std::vector<uint8_t> listing;
    for (size_t e = root; e < root + slots * 32 && bytes[e] != 0; e += 32) {
        const std::string shortName(reinterpret_cast<const char*>(&bytes[e]), 11);
        const auto named = names.find(shortName);
        if (named != names.end()) {
            uint8_t sum = 0;
            for (char c : shortName) sum = uint8_t(((sum & 1) << 7) + (sum >> 1) + uint8_t(c));
            std::u16string name = named->second;
            const size_t count = (name.size() + 12) / 13;
            if (name.size() % 13) name.push_back(0);
            name.resize(count * 13, 0xFFFF);
            static const int at[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
            for (size_t n = count; n >= 1; --n) {
                uint8_t entry[32] = {};
                entry[0] = uint8_t(n | (n == count ? 0x40 : 0));
                entry[11] = 0x0F;
                entry[13] = sum;
                for (int k = 0; k < 13; ++k) {
                    const char16_t c = name[(n - 1) * 13 + k];
                    entry[at[k]] = uint8_t(c), entry[at[k] + 1] = uint8_t(c >> 8);
                }
                listing.insert(listing.end(), entry, entry + 32);
            }
        }
        listing.insert(listing.end(), &bytes[e], &bytes[e] + 32);
    }
    if (listing.size() > slots * 32) return false;
    std::copy(listing.begin(), listing.end(), bytes.begin() + long(root));
    std::ofstream(image, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return true;
}

}  // namespace TestSupport
