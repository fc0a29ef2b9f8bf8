#pragma once
// The record of one volume found on a medium: kind, extent, cluster geometry,
// where its FATs and root directory lie, and the directory clusters the layout
// analysis found inside it. Sector numbers count 512-byte units; offsets and
// lengths are bytes. A plain value, copied freely.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "filesystems/FileSystemType.h"
#include "filesystems/SectorRangeSet.h"

namespace FileSystems {

struct FileSystemInfo {
    // Fields of FAT12 and FAT16 volumes; 0 for other kinds.
    struct FAT1X {
        uint32_t NumberOfFATs = 0;
        uint32_t LengthOfFAT = 0;
        uint32_t OffsetOfFirstFAT = 0;
        uint32_t OffsetOfRootDirectory = 0;
        uint32_t LengthOfRootDirectory = 0;
    };
    // Fields of FAT32 volumes; 0 for other kinds.
    struct FAT32 {
        uint32_t NumberOfFATs = 0;
        uint64_t LengthOfFAT = 0;
        uint64_t OffsetOfFirstFAT = 0;
        uint32_t RootDirectoryCluster = 0;
        // Mirroring off: the one copy the system keeps (0-based); -1 when
        // every copy is kept alike or it is not known.
        int32_t ActiveFAT = -1;
    };

    FileSystemType type = fstUnknown;
    uint64_t firstSector = 0;
    uint64_t endSector = 0;  // the sector after the volume
    float Score = 0.0f;      // 0.999 and above counts as certain
    uint64_t RelativeDataSector = 0;  // cluster 2, from firstSector
    uint32_t BlockSize = 0;           // cluster bytes
    uint64_t BlockCount = 0;          // clusters
    SectorRangeSet SR;                // directory clusters, relative to firstSector
    FAT1X fat1x;
    FAT32 fat32;

    // The FAT fields of the record's own kind (0 for kinds without a FAT).
    uint32_t getNumberOfFATs() const;
    uint64_t getLengthOfFAT() const;
    uint64_t getOffsetOfFirstFAT() const;

    // Appends the record of the volume a FAT boot-sector component describes and
    // answers its end sector. `volumeStart` is the volume's first sector (the
    // component's own sector unless it is a backup copy found in place of the
    // lost primary). Another component kind is logged and adds nothing (0).
    static uint64_t fromBootSector(const class Component& bootSector, std::vector<FileSystemInfo>& results,
                                   uint64_t volumeStart);

    // One line: kind, extent, score, geometry, SR and the kind's FAT fields.
    void dump(std::ostream& out) const;
    std::string toString() const;
};

}  // namespace FileSystems
