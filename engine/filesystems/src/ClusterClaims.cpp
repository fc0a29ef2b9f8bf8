#include "filesystems/ClusterClaims.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace FileSystems {

namespace {

// The first sector of [first, end) that `set` holds; `end` when none.
uint64_t firstHeld(const SectorRangeSet& set, uint64_t first, uint64_t end) {
    if (set.empty() || first >= end) return end;
    const uint64_t at = set.nextStart(first);
    return at < end ? at : end;
}

}  // namespace

void ClusterClaims::holdLive(uint64_t first, uint64_t end) {
    if (first < end) m_live.insert({first, end - first});
}

void ClusterClaims::holdFolder(uint64_t first, uint64_t end, bool foundInFreeSpace) {
    if (first < end) (foundInFreeSpace ? m_freeSpaceFolders : m_folders).insert({first, end - first});
}

size_t ClusterClaims::addFile(std::vector<Piece> pieces, uint32_t stamp, std::optional<size_t> keptPieces) {
    m_files.push_back({std::move(pieces), stamp, keptPieces});
    return m_files.size() - 1;
}

ClusterClaims::Result ClusterClaims::cuts() const {
    Result result;
    result.cuts.resize(m_files.size());
    result.overlaps.resize(m_files.size());
    // The lowest shared sector is told, with a file that shares it.
    const auto overlap = [&](size_t file, size_t other, uint64_t sector) {
        std::optional<Overlap>& told = result.overlaps[file];
        if (!told || sector < told->sector) told = Overlap{other, sector};
    };
    const auto propose = [&](size_t file, size_t piece, uint64_t kept, CutBy by) {
        std::optional<Cut>& cut = result.cuts[file];
        if (!cut || piece < cut->piece || (piece == cut->piece && kept < cut->sectorsKept)) cut = Cut{piece, kept, by};
    };
    const auto ownFirst = [](const File& file) {
        return !file.pieces.empty() && file.pieces.front().evidence == Evidence::ownFirst;
    };
    const auto ownFirstHeld = [&](const File& file) {
        return ownFirst(file) && file.pieces.front().first < file.pieces.front().end;
    };
    // A file's first cluster as its own entry names it: cut only by a live
    // chain, a folder, or the first cluster of a file written strictly later.
    std::unordered_map<uint64_t, std::vector<size_t>> firsts;
    SectorRangeSet ownFirsts;
    std::map<uint64_t, std::pair<uint64_t, uint32_t>> latestFirst;  // first sector -> end, latest stamp
    uint64_t longestFirst = 0;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const File& file = m_files[i];
        if (file.keptPieces && *file.keptPieces < file.pieces.size()) propose(i, *file.keptPieces, 0, CutBy::live);
        if (!ownFirstHeld(file)) continue;
        const Piece& piece = file.pieces.front();
        firsts[piece.first].push_back(i);
        ownFirsts.insert({piece.first, piece.end - piece.first});
        longestFirst = std::max(longestFirst, piece.end - piece.first);
        auto [at, added] = latestFirst.try_emplace(piece.first, piece.end, file.stamp);
        if (!added) at->second = {std::max(at->second.first, piece.end), std::max(at->second.second, file.stamp)};
    }
    // Whether a first cluster held at `sector` is that of an entry written
    // strictly after `stamp`.
    const auto firstWrittenLater = [&](uint64_t sector, uint32_t stamp) {
        for (auto it = latestFirst.upper_bound(sector); it != latestFirst.begin();) {
            --it;
            if (it->first + longestFirst <= sector) break;
            if (it->second.first > sector && it->second.second > stamp) return true;
        }
        return false;
    };
    for (size_t i = 0; i < m_files.size(); ++i) {
        const File& file = m_files[i];
        if (!ownFirstHeld(file)) continue;
        const Piece& piece = file.pieces.front();
        if (const uint64_t at = firstHeld(m_live, piece.first, piece.end); at < piece.end)
            propose(i, 0, at - piece.first, CutBy::live);
        if (const uint64_t at = firstHeld(m_folders, piece.first, piece.end); at < piece.end)
            propose(i, 0, at - piece.first, CutBy::other);
        for (size_t other : firsts.at(piece.first)) {
            if (other == i) continue;
            if (m_files[other].stamp > file.stamp) propose(i, 0, 0, CutBy::other);
            if (m_files[other].stamp == file.stamp) overlap(i, other, piece.first);
        }
    }
    // The other pieces, strongest claims first: by evidence, then the latest
    // stamp. Every claim kept before a group beats that group's pieces; files
    // of one group (one evidence, one stamp) cut none of each other.
    std::vector<size_t> order;
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i].pieces.size() > (ownFirst(m_files[i]) ? 1u : 0u)) order.push_back(i);
    const auto kind = [&](size_t i) { return m_files[i].pieces.back().evidence; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return std::make_tuple(kind(a), m_files[a].stamp) > std::make_tuple(kind(b), m_files[b].stamp);
    });
    SectorRangeSet accepted;
    std::vector<std::tuple<uint64_t, uint64_t, size_t>> kept;  // first, end, file
    std::vector<std::pair<uint64_t, size_t>> open;             // end, file
    std::vector<size_t> metIn(m_files.size(), 0);              // by file: the group it met a shared sector in
    size_t group = 0;
    for (size_t from = 0; from < order.size();) {
        size_t to = from;
        while (to < order.size() && kind(order[to]) == kind(order[from]) &&
               m_files[order[to]].stamp == m_files[order[from]].stamp)
            ++to;
        kept.clear();
        for (size_t g = from; g < to; ++g) {
            const size_t i = order[g];
            const File& file = m_files[i];
            for (size_t k = ownFirst(file) ? 1 : 0; k < file.pieces.size(); ++k) {
                const std::optional<Cut>& cut = result.cuts[i];
                if (cut && cut->piece < k) break;
                const Piece& piece = file.pieces[k];
                const uint64_t end = cut && cut->piece == k ? piece.first + cut->sectorsKept : piece.end;
                const uint64_t byLive = firstHeld(m_live, piece.first, end);
                uint64_t at = std::min(byLive, firstHeld(m_folders, piece.first, end));
                at = std::min(at, firstHeld(accepted, piece.first, end));
                if (piece.evidence == Evidence::freeSpace)
                    at = std::min(at, firstHeld(m_freeSpaceFolders, piece.first, end));
                const uint64_t byFirst =
                    piece.evidence < Evidence::ownFirst ? firstHeld(ownFirsts, piece.first, end) : end;
                if (byFirst < at) {
                    // Another entry's first cluster, its bytes bearing it out:
                    // only its being written later makes it an overwrite.
                    propose(i, k, byFirst - piece.first,
                            firstWrittenLater(byFirst, file.stamp) ? CutBy::other : CutBy::anotherStart);
                    break;
                }
                if (at < end) {
                    propose(i, k, at - piece.first, at == byLive ? CutBy::live : CutBy::other);
                    break;
                }
            }
            // What it keeps claims its sectors against the groups after it.
            const std::optional<Cut>& cut = result.cuts[i];
            for (size_t k = 0; k < file.pieces.size() && (!cut || k <= cut->piece); ++k) {
                const Piece& piece = file.pieces[k];
                const uint64_t end = cut && cut->piece == k ? piece.first + cut->sectorsKept : piece.end;
                if (piece.first < end) kept.emplace_back(piece.first, end, i);
            }
        }
        // Tied claims: sectors two files of the group both keep. In the order
        // of their first sectors, a range shares its first sector with every
        // range still open there, so a file's lowest shared sector in the
        // group is the first such sector met: ranges whose file met none yet
        // wait in `open`, and the two that reach furthest (of two files) name
        // a partner for each range.
        std::sort(kept.begin(), kept.end());
        ++group;
        const auto met = [&](size_t file) { return metIn[file] == group; };
        const auto meet = [&](size_t file, size_t other, uint64_t sector) {
            metIn[file] = group;
            overlap(file, other, sector);
        };
        open.clear();
        std::pair<uint64_t, size_t> best{0, 0}, second{0, 0};  // end, file: reaching furthest, of another file
        for (const auto& [first, end, file] : kept) {
            const auto& partner = best.second != file ? best : second;
            if (partner.first > first && !met(file)) meet(file, partner.second, first);
            std::erase_if(open, [&, first = first, file = file](const auto& each) {
                const auto& [itsEnd, its] = each;
                if (itsEnd <= first || met(its)) return true;
                if (its == file) return false;
                meet(its, file, first);
                return true;
            });
            if (!met(file)) open.emplace_back(end, file);
            if (file == best.second) {
                best.first = std::max(best.first, end);
            } else if (end > best.first) {
                second = best;
                best = {end, file};
            } else if (end > second.first) {
                second = {end, file};
            }
        }
        for (const auto& [first, end, file] : kept) accepted.insert({first, end - first});
        from = to;
    }
    return result;
}

}  // namespace FileSystems
