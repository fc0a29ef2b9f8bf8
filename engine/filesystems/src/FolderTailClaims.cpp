/*
 * Files claims by merge number and hands out one group per call, removing it, until none remain.
 */
#include "filesystems/FolderTailClaims.h"

#include <algorithm>

namespace FileSystems {

void FolderTailClaims::add(uint32_t merge, Claim claim) { m_claims[merge].push_back(std::move(claim)); }

bool FolderTailClaims::takeNext(uint32_t& merge, std::vector<Claim>& claims) {
    if (m_claims.empty()) return false;
    auto first = m_claims.begin();
    merge = first->first;
    claims = std::move(first->second);
    m_claims.erase(first);
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
        // Longer own first, ties by first element: two claims with an empty own would break
        // front().
        if (a.own.size() != b.own.size()) return a.own.size() > b.own.size();
        return a.own.front() < b.own.front();
    });
    return true;
}

}  // namespace FileSystems
