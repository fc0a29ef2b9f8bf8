#pragma once
// Reading and judging FAT12 and FAT16 allocation tables: sector tests that find
// where a copy starts and ends, readers that decode a copy, and the chain
// statistics that tell a real table from data that merely looks like one.
// Sector numbers count 512-byte units of the view. No state; any thread.
#include <cstdint>
#include <vector>

#include "fileinf/DataView.h"

namespace FileSystems {

// Entry ranges of each kind: end-of-chain values and the bad-cluster mark.
inline constexpr uint32_t fat12EndFirst = 0xFF8;
inline constexpr uint32_t fat12EndLast = 0xFFF;
inline constexpr uint32_t fat16EndFirst = 0xFFF8;
inline constexpr uint32_t fat16EndLast = 0xFFFF;
inline constexpr uint32_t fat32EndFirst = 0x0FFFFFF8;
inline constexpr uint32_t fat32EndLast = 0x0FFFFFFF;
inline constexpr uint32_t fat12Bad = 0xFF7;
inline constexpr uint32_t fat16Bad = 0xFFF7;
inline constexpr uint32_t fat32Bad = 0x0FFFFFF7;
// A FAT32 entry is the low 28 bits of its 32; the top 4 are reserved.
inline constexpr uint32_t fat32EntryMask = 0x0FFFFFFF;
// The most sectors one copy can need: 4,096 12-bit or 65,536 16-bit links.
inline constexpr uint32_t fat12MaxSectors = 12;
inline constexpr uint32_t fat16MaxSectors = 256;

// On 512 bytes. The start tests look at bytes 1-3 and the entries after the
// two reserved ones; the continuation tests at every entry. A FAT12 entry fails
// when it is 1; a FAT16 entry when it is 1 or reserved (0xFFF0..0xFFF6).
bool isFAT12TableStart(const uint8_t* sector);
// From byte position p (0, 1 or 2: where the next three-byte group begins).
bool isFAT12TableContinuation(const uint8_t* sector, uint32_t p);
bool isFAT16TableStart(const uint8_t* sector);
bool isFAT16TableContinuation(const uint8_t* sector);
// A media descriptor: 0xF0 (removable media, floppies) or 0xF8..0xFF.
bool isMediaByte(uint8_t value);
// The first sector of a table as the structure analyzers require it: a media
// byte and the start test. FAT32: entry 0 the media byte with 0x0FFFFF or
// 0xFFFFFF above it,
// entry 1 0xFFFFFFFF or an end-of-chain value (the shutdown flags in bits 26
// and 27 either way), and entries 2..127 valid.
bool isFAT12FirstSector(const uint8_t* sector);
bool isFAT16FirstSector(const uint8_t* sector);
bool isFAT32FirstSector(const uint8_t* sector);
// 0, a cluster number (2..0x0FFFFFEF), the bad-cluster mark or an end-of-chain
// value; an end-of-chain value also with its reserved top bits set (some
// systems write 0xFFFFFFFF).
bool isValidFAT32Entry(uint32_t value);

// Decode one copy from `first` on, at most `sectorLimit` sectors (held at 12
// for FAT12 and 256 for FAT16), stopping early at a sector that starts the
// next copy or fails the continuation test. A FAT12 group that runs past the
// last sector read is dropped. False only when the first sector cannot be
// read. `entries` is replaced.
bool readFAT12Entries(Utils::DataView& view, uint64_t first, uint64_t sectorLimit, std::vector<uint16_t>& entries);
bool readFAT16Entries(Utils::DataView& view, uint64_t first, uint64_t sectorLimit, std::vector<uint16_t>& entries);

struct ChainCounts {
    uint32_t ends = 0;     // chains that reach an end-of-chain value
    // Broken links and loops, and where asked chains that run into the middle
    // of another (readers of a table take such merges as they are; data that
    // merely looks like a table is full of them). A bad-cluster mark starts no
    // chain.
    uint32_t defects = 0;
    // A copy is plausible when proper ends clearly outnumber the defects.
    bool plausible() const { return uint64_t(ends) >= 3 * uint64_t(defects); }
};

// Chain statistics over a whole FAT12 or FAT16 copy. Merges count as defects
// for a table found by searching, not for one a boot sector places.
ChainCounts countFAT12Chains(const std::vector<uint16_t>& entries, bool mergesAreDefects = true);
ChainCounts countFAT16Chains(const std::vector<uint16_t>& entries, bool mergesAreDefects = true);

}  // namespace FileSystems
