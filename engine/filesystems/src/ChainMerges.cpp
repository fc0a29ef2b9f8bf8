#include "filesystems/ChainMerges.h"

#include "filesystems/FATTable.h"

namespace FileSystems {

ChainMerges::ChainMerges(FATTable& fat, uint64_t limit) : m_merge(limit, false) {
    std::vector<bool> reached(limit, false);
    for (uint64_t cluster = 2; cluster < limit; ++cluster) {
        const uint32_t next = fat.getEntry(uint32_t(cluster));
        if (next < 2 || next >= limit) continue;
        if (reached[next])
            m_merge[next] = true;
        else
            reached[next] = true;
    }
}

}  // namespace FileSystems
