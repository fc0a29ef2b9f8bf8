#pragma once
// The on-disk structures the reconstruction reads, described once. All
// multi-byte values are little-endian; a sector here is always 512 bytes.
#include <cstdint>

#include "fileinf/DataView.h"

namespace FileSystems {

inline constexpr uint32_t sectorBytes = 512;

// Partition record sector (master or extended boot record).
namespace PartitionRecord {
inline constexpr uint32_t firstEntry = 446;  // entry i at 446 + 16 x i
inline constexpr uint32_t entryBytes = 16;
inline constexpr uint32_t signature = 510;  // 0x55 0xAA
// Offsets inside an entry.
inline constexpr uint32_t status = 0;     // 0x80 active, 0x00 inactive
inline constexpr uint32_t chsBegin = 1;   // head, sector | cylinder high bits, cylinder low byte
inline constexpr uint32_t type = 4;       // 5 and 15: extended partition
inline constexpr uint32_t chsEnd = 5;
inline constexpr uint32_t firstSector = 8;  // relative to the record's sector
inline constexpr uint32_t sectorCount = 12;
}  // namespace PartitionRecord

// FAT boot sector (BIOS parameter block).
namespace BootSector {
inline constexpr uint32_t bytesPerSector = 11;     // 16-bit
inline constexpr uint32_t sectorsPerCluster = 13;  // 8-bit
inline constexpr uint32_t reservedSectors = 14;    // 16-bit
inline constexpr uint32_t fatCount = 16;           // 8-bit
inline constexpr uint32_t rootEntryCount = 17;     // 16-bit, FAT12/FAT16
inline constexpr uint32_t totalSectors16 = 19;     // 0: the 32-bit value applies
inline constexpr uint32_t fatSectors16 = 22;       // FAT12/FAT16
inline constexpr uint32_t totalSectors32 = 32;
inline constexpr uint32_t fatSectors32 = 36;       // FAT32
inline constexpr uint32_t extendedFlags = 40;      // FAT32, 16-bit: bit 7 mirroring off, bits 0-3 active FAT
inline constexpr uint32_t rootCluster = 44;        // FAT32
inline constexpr uint32_t fsInfoSector = 48;       // FAT32, 16-bit
inline constexpr uint32_t backupBootSector = 50;   // FAT32, 16-bit, relative
inline constexpr uint32_t fat1xTypeText = 54;      // "FAT12   " / "FAT16   "
inline constexpr uint32_t fat32TypeText = 82;      // "FAT32   "
inline constexpr uint32_t signature = 510;         // 0x55 0xAA
}  // namespace BootSector

// FAT directory entry (32 bytes) and long-name entry.
namespace DirEntry {
inline constexpr uint32_t size = 32;
inline constexpr uint32_t name = 0;         // 8 bytes; 0xE5 deleted, 0x05 for 0xE5, 0x00 free
inline constexpr uint32_t extension = 8;    // 3 bytes
inline constexpr uint32_t attributes = 11;  // 0x0F long-name part
inline constexpr uint32_t reserved = 12;    // case flags: bits 3 and 4 only
inline constexpr uint32_t createTenths = 13;
inline constexpr uint32_t createTime = 14;
inline constexpr uint32_t createDate = 16;
inline constexpr uint32_t accessDate = 18;
inline constexpr uint32_t clusterHigh = 20;
inline constexpr uint32_t writeTime = 22;
inline constexpr uint32_t writeDate = 24;
inline constexpr uint32_t clusterLow = 26;
inline constexpr uint32_t fileSize = 28;
// Long-name part: sequence byte at 0, checksum at 13, 13 UTF-16 characters.
inline constexpr uint32_t sequence = 0;
inline constexpr uint32_t checksum = 13;
inline constexpr uint32_t nameUnitOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

inline constexpr uint8_t attrReadOnly = 0x01;
inline constexpr uint8_t attrHidden = 0x02;
inline constexpr uint8_t attrSystem = 0x04;
inline constexpr uint8_t attrLabel = 0x08;
inline constexpr uint8_t attrDirectory = 0x10;
inline constexpr uint8_t attrArchive = 0x20;
inline constexpr uint8_t attrLongName = 0x0F;
}  // namespace DirEntry

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The 512 bytes of a sector (plus `extra` bytes after it), or null when the
// view cannot supply them or the sector's byte offset does not fit 64 bits.
inline const uint8_t* readSector(Utils::DataView& view, uint64_t sector, uint32_t extra = 0) {
    if (sector > ~uint64_t(0) / sectorBytes - 1) return nullptr;
    return view.getData(sector * sectorBytes, sectorBytes + extra);
}

}  // namespace FileSystems
