#pragma once
// How far one FAT copy holds the tree a volume's live entries describe: from
// the root down, every live file's chain against its size and every folder's
// chain, each folder read along the chain this copy gives. A copy that holds
// the files gives each of them a chain that ends at exactly its size; an
// erased or stale copy gives free first links, single clusters or chains of
// other lengths.
//
// The walk is bounded: by default at most twice the volume's clusters (and
// no fewer than `minChainSteps`) chain steps, so a sound table is walked
// whole however long its chains, and `maxSectors` directory sectors, a folder
// once. A walk that stops at a bound has not compared: `complete` is false.
// Reads through the caller's sector reader. One thread at a time.
#include <cstdint>
#include <functional>

#include "filesystems/FileSystemInfo.h"

namespace FileSystems {

class FATTable;

struct CopyAgreement {
    uint64_t agreeing = 0;  // chains that fit their entry
    uint64_t all = 0;       // chains judged
    uint64_t steps = 0;     // chain steps taken
    bool complete = true;   // false: the walk stopped at a bound, the counts are of a part
    bool sectorBound = false;  // with `complete` false: the bound reached was maxSectors
    bool holdsAll() const { return agreeing == all; }
};

class FATCopyAgreement {
public:
    static constexpr uint64_t minChainSteps = uint64_t(1) << 22;
    static constexpr uint64_t maxSectors = uint64_t(1) << 18;

    // The volume's sector `s` (relative to its first), null when it cannot be read.
    using SectorReader = std::function<const uint8_t*(uint64_t)>;

    // `rootStart`, `rootSectors`: the fixed root of FAT12 and FAT16 (FAT32
    // roots follow their cluster); `endSector`: the volume's sectors the
    // medium holds; `maxChainSteps`: the step bound, 0 for the default.
    FATCopyAgreement(const FileSystemInfo& fileSystem, uint64_t rootStart, uint64_t rootSectors, uint64_t endSector,
                     SectorReader read, uint64_t maxChainSteps = 0);

    CopyAgreement judge(FATTable& fat) const;

private:
    const FileSystemInfo& m_fileSystem;
    uint64_t m_rootStart;
    uint64_t m_rootSectors;
    uint64_t m_endSector;
    SectorReader m_read;
    uint64_t m_maxChainSteps;
};

}  // namespace FileSystems
