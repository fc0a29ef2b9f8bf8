#pragma once
// Who claims which sectors of a volume, by what evidence and written when: the
// one table every cut of a file read from clusters the FAT no longer gives it
// is derived from. Evidence, strongest first: a live chain (or a folder read
// along one), an entry's own first cluster where a look at its bytes bears it
// out, a chain still in the FAT, a run guessed contiguous from the first
// cluster, an entry found in free space. A
// file is cut where a stronger claim lies, or an equal one written strictly
// later; equal claims of one stamp cut nothing (which came last is not known):
// both keep their bytes, told as overlapping. A claim counts only as far as
// its own file is kept. Plain value, one thread at a time.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "filesystems/SectorRangeSet.h"

namespace FileSystems {

class ClusterClaims {
public:
    // Weakest first. ownFirst is an entry's first cluster whose bytes start a
    // file of a known type: one whose look fails (or shows no type) is the
    // first sector of its chain or guessed run, no more.
    enum class Evidence : uint8_t { freeSpace, guessedRun, chain, ownFirst };
    // Sectors [first, end) of a file, in the file's own order.
    struct Piece {
        uint64_t first;
        uint64_t end;
        Evidence evidence;
    };
    // live: a live chain or a folder read along one; anotherStart: the first
    // cluster of another entry not written strictly later (only that its
    // chain starts there is known); other: a stronger claim or one written
    // strictly later.
    enum class CutBy : uint8_t { live, other, anotherStart };
    // The file keeps its pieces before `piece` and `sectorsKept` sectors of it.
    struct Cut {
        size_t piece = 0;
        uint64_t sectorsKept = 0;
        CutBy by = CutBy::other;
    };

    // Sectors a live chain, or a folder read along a chain in use, holds: no
    // file read elsewhere keeps them.
    void holdLive(uint64_t first, uint64_t end);
    // Sectors read as a deleted folder's entries, a folder that grows at any
    // time: they cut every file, or with `foundInFreeSpace` (a folder no
    // entry names) only files found in free space.
    void holdFolder(uint64_t first, uint64_t end, bool foundInFreeSpace);
    // A file that may be cut, written at `stamp`; the evidence of a piece is
    // that of its first when it holds the file's own first cluster, of its
    // last otherwise (one kind for all pieces after the first); a piece of no
    // sectors claims nothing. With
    // `keptPieces` it keeps at most its first pieces, cut there by what lies
    // on the clusters it passed over (a live file). Its index, from 0.
    size_t addFile(std::vector<Piece> pieces, uint32_t stamp, std::optional<size_t> keptPieces = std::nullopt);

    // Sectors a file keeps that a file of a tied claim (equal evidence, one
    // stamp) keeps too: the first of them (the lowest), and that file.
    struct Overlap {
        size_t other = 0;
        uint64_t sector = 0;
    };
    struct Result {
        std::vector<std::optional<Cut>> cuts;         // by file; none: every piece kept
        std::vector<std::optional<Overlap>> overlaps;  // by file; none: it shares no sector it keeps at a tie
    };
    Result cuts() const;

private:
    struct File {
        std::vector<Piece> pieces;
        uint32_t stamp;
        std::optional<size_t> keptPieces;
    };
    SectorRangeSet m_live;
    SectorRangeSet m_folders;
    SectorRangeSet m_freeSpaceFolders;
    std::vector<File> m_files;
};

}  // namespace FileSystems
