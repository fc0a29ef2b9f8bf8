#include "filesystems/FATEntries.h"

#include <algorithm>

#include "OnDiskLayout.h"

namespace FileSystems {

namespace {

// Two 12-bit entries packed in three bytes.
void decodeGroup(const uint8_t* p, uint32_t& even, uint32_t& odd) {
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    even = v & 0xFFF;
    odd = v >> 12;
}

bool groupsValid(const uint8_t* sector, uint32_t from, uint32_t groups) {
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t even, odd;
        decodeGroup(sector + from + 3 * g, even, odd);
        if (even == 1 || odd == 1) return false;
    }
    return true;
}

// A bad-cluster mark (0xFFF7) is an ordinary entry; 0xFFF0..0xFFF6 are reserved.
bool goodFAT16Entry(uint32_t value) { return value != 1 && (value < 0xFFF0 || value > 0xFFF6); }

bool fat16EntriesGood(const uint8_t* sector, uint32_t from) {
    for (uint32_t i = from; i < 256; ++i)
        if (!goodFAT16Entry(le16(sector + 2 * i))) return false;
    return true;
}

ChainCounts countChains(const std::vector<uint16_t>& e, uint32_t endFirst, uint32_t endLast, uint32_t bad,
                        bool mergesAreDefects) {
    ChainCounts counts;
    const size_t n = e.size();
    // The chain each cluster was reached by (its start), 0 while unvisited: a
    // walk that reaches its own chain again loops, one that reaches another's
    // merges into it.
    std::vector<uint32_t> chainOf(n, 0);
    std::vector<bool> head(n, false);
    for (size_t i = 2; i < n; ++i) {
        if (chainOf[i] != 0 || e[i] == 0 || e[i] == bad) continue;
        if (e[i] == 1) {
            ++counts.defects;
            continue;
        }
        const uint32_t chain = uint32_t(i);
        chainOf[i] = chain;
        uint32_t v = e[i];
        // Every step marks a new cluster, so the walk ends within n steps.
        for (;;) {
            if (v < n && head[v]) {
                head[v] = false;  // this chain runs into an earlier one
                break;
            }
            if (v >= endFirst && v <= endLast) {
                ++counts.ends;
                break;
            }
            if (v < 2 || v >= n) {
                ++counts.defects;
                break;
            }
            if (chainOf[v] != 0) {
                if (chainOf[v] == chain || mergesAreDefects) ++counts.defects;
                break;
            }
            chainOf[v] = chain;
            v = e[v];
        }
        head[i] = true;
    }
    return counts;
}
}  // namespace

bool isFAT12TableStart(const uint8_t* sector) {
    return sector[1] == 0xFF && sector[2] == 0xFF && groupsValid(sector, 3, 169);
}

bool isFAT12TableContinuation(const uint8_t* sector, uint32_t p) { return groupsValid(sector, p, 170); }

bool isFAT16TableStart(const uint8_t* sector) {
    return sector[1] == 0xFF && sector[2] == 0xFF && (sector[3] == 0xFF || sector[3] == 0x7F) &&
           fat16EntriesGood(sector, 2);
}

bool isFAT16TableContinuation(const uint8_t* sector) { return fat16EntriesGood(sector, 0); }

bool isMediaByte(uint8_t value) { return value == 0xF0 || value >= 0xF8; }

namespace {

// Erased flash reads as 0xFF everywhere, which the start tests of a table
// with media byte 0xFF would take for a FAT; so would such a sector with a
// boot signature in its last two bytes.
bool allOnes(const uint8_t* sector) {
    return std::all_of(sector, sector + 510, [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

bool isFAT12FirstSector(const uint8_t* sector) {
    return isMediaByte(sector[0]) && isFAT12TableStart(sector) && !allOnes(sector);
}

bool isFAT16FirstSector(const uint8_t* sector) {
    return isMediaByte(sector[0]) && isFAT16TableStart(sector) && !allOnes(sector);
}

bool isValidFAT32Entry(uint32_t value) {
    const uint32_t entry = value & fat32EntryMask;
    return value == 0 || (value >= 2 && value <= 0x0FFFFFEF) || value == fat32Bad ||
           (entry >= fat32EndFirst && entry <= fat32EndLast);
}

bool isFAT32FirstSector(const uint8_t* sector) {
    const uint32_t e0 = le32(sector);
    const uint32_t e1 = le32(sector + 4);
    // Formatters differ in the reserved top bits of entries 0 and 1 (one
    // writes 0x0FFFFFF8 with 0xFFFFFFFF, another 0x0FFFFFF8 with 0x0FFFFFFF):
    // any pairing of the two forms of each is a table start. Entry 1 also
    // carries the volume's clean-shutdown and error flags (bits 27 and 26),
    // which a card removed while mounted leaves cleared.
    const uint32_t flagsSet = e1 | 0x0C000000;
    const bool e1Valid = e1 == 0xFFFFFFFF || (e1 >= fat32EndFirst && e1 <= fat32EndLast) ||
                         flagsSet == 0x0FFFFFFF || flagsSet == 0xFFFFFFFF;
    const bool head = (e0 & 0x0FFFFF00) == 0x0FFFFF00 && (e0 >> 28 == 0 || e0 >> 28 == 0xF) &&
                      isMediaByte(uint8_t(e0)) && e1Valid;
    if (!head) return false;
    for (uint32_t i = 2; i < 128; ++i)
        if (!isValidFAT32Entry(le32(sector + 4 * i))) return false;
    return true;
}

bool readFAT12Entries(Utils::DataView& view, uint64_t first, uint64_t sectorLimit, std::vector<uint16_t>& entries) {
    const uint64_t n = std::min<uint64_t>(sectorLimit, fat12MaxSectors);
    entries.clear();
    entries.reserve(n * 4096 / 12 + 16);
    // Each fetch takes the two bytes after the sector too: the group that
    // starts at byte 510 runs into the next sector.
    const uint8_t* data = readSector(view, first, 2);
    if (!data) return false;
    if (n == 0) return true;
    // Only a start with the same media byte begins the next copy: inside a
    // table, two end-of-chain links (0xFF 0xFF 0xFF) can start a sector too.
    const uint8_t media = data[0];
    const uint64_t end = first + n;
    uint64_t sector = first;
    uint32_t j = 0;
    while (sector < end) {
        uint32_t even, odd;
        decodeGroup(data + j, even, odd);
        entries.push_back(uint16_t(even));
        entries.push_back(uint16_t(odd));
        j += 3;
        if (j < 512) continue;
        ++sector;
        j -= 512;
        if (sector >= end) break;
        data = readSector(view, sector, 2);
        if (!data || (data[0] == media && isFAT12FirstSector(data)) || !isFAT12TableContinuation(data, j)) break;
    }
    // The last group straddled into the sector that was refused, or past the
    // sector limit: its entries do not belong to the copy.
    if (j != 0) entries.resize(entries.size() - 2);
    return true;
}

bool readFAT16Entries(Utils::DataView& view, uint64_t first, uint64_t sectorLimit, std::vector<uint16_t>& entries) {
    const uint64_t n = std::min<uint64_t>(sectorLimit, fat16MaxSectors);
    entries.clear();
    entries.reserve(n * 256 + 16);
    const uint8_t* data = readSector(view, first);
    if (!data) return false;
    const uint8_t media = data[0];
    for (uint64_t sector = first; sector < first + n; ++sector) {
        if (sector != first) {
            data = readSector(view, sector);
            if (!data || (data[0] == media && isFAT16FirstSector(data)) || !isFAT16TableContinuation(data)) break;
        }
        for (uint32_t i = 0; i < 256; ++i) entries.push_back(le16(data + 2 * i));
    }
    return true;
}

ChainCounts countFAT12Chains(const std::vector<uint16_t>& entries, bool mergesAreDefects) {
    return countChains(entries, fat12EndFirst, fat12EndLast, fat12Bad, mergesAreDefects);
}

ChainCounts countFAT16Chains(const std::vector<uint16_t>& entries, bool mergesAreDefects) {
    return countChains(entries, fat16EndFirst, fat16EndLast, fat16Bad, mergesAreDefects);
}

}  // namespace FileSystems
