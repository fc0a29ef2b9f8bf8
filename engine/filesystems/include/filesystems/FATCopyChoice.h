#pragma once
// Which FAT copy a volume's chains were read from, and why each other copy
// read was passed over. Plain values.
#include <cstdint>
#include <vector>

namespace FileSystems {

struct FATCopyPassedOver {
    enum class Why {
        unreadable,   // no sector of it could be read
        implausible,  // its links do not hold together
        erased,       // every entry the all-ones end mark
        blank,        // every entry free while the entries name chains
        fewerChains,  // it gives fewer of the tree's chains: `its` against the used copy's `used`
        moreInUse,    // as many chains, but more clusters in use (free or deleted space marked taken): `its`, `used`
        // a copy's walk stopped at its bound after `its` chain steps: the copies
        // were not compared (each live file's chain is still asked of it, and
        // each folder's chain where it gives more clusters)
        notCompared,
        // the same, the bound `its` directory sectors read
        notComparedSectors,
    };
    uint32_t copy = 0;  // 0-based
    Why why = Why::unreadable;
    uint64_t its = 0;
    uint64_t used = 0;
};

struct FATCopyChoice {
    uint32_t used = 0;  // 0-based
    std::vector<FATCopyPassedOver> passedOver;
    // Worth telling: a copy other than the first used, or one passed over.
    bool notable() const { return used != 0 || !passedOver.empty(); }
};

}  // namespace FileSystems
