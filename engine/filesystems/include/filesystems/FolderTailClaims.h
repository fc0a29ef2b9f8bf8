#pragma once
// Known folders whose chains run into a cluster that other links lead to too,
// each waiting there until every folder of the tree has been reached. The
// tail from such a cluster goes to the folder that reaches it after the most
// clusters of its own chain (on a tie, the folder of the lower first cluster),
// whatever the order the folders were read in: a damaged link that jumps into
// another folder's chain loses to that folder's own. One thread at a time.
#include <cstdint>
#include <map>
#include <vector>

#include "filesystems/KnownDirectoryReader.h"

namespace FileSystems {

class VolumeObjectImpl;

class FolderTailClaims {
public:
    struct Claim {
        VolumeObjectImpl* folder;          // not owned
        std::vector<uint32_t> own;         // the folder's clusters read, from its first
        KnownDirectoryReader reader;       // where the folder's entries stand
    };

    // `folder` reached `merge` after the clusters `claim.own`.
    void add(uint32_t merge, Claim claim);
    // Takes the claims on the lowest cluster still claimed, the winner first;
    // false when none is left.
    bool takeNext(uint32_t& merge, std::vector<Claim>& claims);
    bool empty() const { return m_claims.empty(); }
    void clear() { m_claims.clear(); }

private:
    std::map<uint32_t, std::vector<Claim>> m_claims;
};

}  // namespace FileSystems
