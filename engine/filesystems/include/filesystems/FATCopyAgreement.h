#pragma once
// How far one FAT copy holds the tree a volume's live entries describe: from
// the root down, every live file's chain against its size and every folder's
// chain, each folder read along the chain this copy gives. A copy that holds
// the files gives each of them a chain that ends at exactly its size; an
// erased or stale copy gives free first links, single clusters or chains of
// other lengths.
//
// The walk is bounded: at most `maxChainSteps` chain steps and `maxSectors`
// directory sectors, a folder once; past either the counts so far stand.
// Reads through the caller's sector reader. One thread at a time.
#include <cstdint>
#include <functional>

#include "filesystems/FileSystemInfo.h"

namespace FileSystems {

class FATTable;

struct CopyAgreement {
    uint64_t agreeing = 0;  // chains that fit their entry
    uint64_t all = 0;       // chains judged
    bool holdsAll() const { return agreeing == all; }
};

class FATCopyAgreement {
public:
    static constexpr uint64_t maxChainSteps = uint64_t(1) << 22;
    static constexpr uint64_t maxSectors = uint64_t(1) << 18;

    // The volume's sector `s` (relative to its first), null when it cannot be read.
    using SectorReader = std::function<const uint8_t*(uint64_t)>;

    // `rootStart`, `rootSectors`: the fixed root of FAT12 and FAT16 (FAT32
    // roots follow their cluster); `endSector`: the volume's sectors the
    // medium holds.
    FATCopyAgreement(const FileSystemInfo& fileSystem, uint64_t rootStart, uint64_t rootSectors, uint64_t endSector,
                     SectorReader read);

    CopyAgreement judge(FATTable& fat) const;

private:
    const FileSystemInfo& m_fileSystem;
    uint64_t m_rootStart;
    uint64_t m_rootSectors;
    uint64_t m_endSector;
    SectorReader m_read;
};

}  // namespace FileSystems
