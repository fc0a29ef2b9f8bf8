// Cuts derived from the claims on a volume's sectors: stronger evidence cuts
// weaker, a strictly later stamp cuts an equal claim, a tie cuts nothing and
// is told as overlapping, and a claim counts only as far as its file is kept.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "filesystems/ClusterClaims.h"

using FileSystems::ClusterClaims;
using Evidence = ClusterClaims::Evidence;

namespace {

// One addFile call. Pieces are listed in file order, each as a half-open sector range with its
// evidence, so {100, 108} followed by {108, 200} touch without sharing a sector. A file's position
// in the list is the number by which results and ties refer to it.
struct File {
    std::vector<ClusterClaims::Piece> pieces;
    uint32_t stamp;
    // How many leading pieces are kept whatever the other claims say. With three pieces and a
    // count of 2, the expected cut is piece 2 with 0 sectors, told as live although no live range
    // was given. Left unset, nothing is dropped beforehand.
    std::optional<size_t> keptPieces = std::nullopt;
};

// What one file should get, matched by position to the files of the case.
struct Expected {
    std::optional<size_t> piece;  // none: not cut
    // Counted from the start of the cut piece, not of the file: piece {160, 180} cut at sector 170
    // is piece 2 with 10 sectors. Compared only when a cut is expected.
    uint64_t sectorsKept = 0;
    // The file named as sharing its lowest shared sector at a tie, and that sector.
    std::optional<std::pair<size_t, uint64_t>> overlap = std::nullopt;
    // A row that expects a cut and leaves this out still checks it: the cut must then be told as
    // other.
    ClusterClaims::CutBy by = ClusterClaims::CutBy::other;
};

// Rows are filled by position, so the order of the fields matters: a row that needs only a later
// range list has to pass {} for the ones before it. The three lists hold half-open sector ranges
// that belong to no file in the case.
struct Case {
    const char* what;
    std::vector<File> files;
    std::vector<Expected> expected;
    std::vector<std::pair<uint64_t, uint64_t>> live = {};
    std::vector<std::pair<uint64_t, uint64_t>> folders = {};
    std::vector<std::pair<uint64_t, uint64_t>> freeSpaceFolders = {};
};

constexpr auto own = Evidence::ownFirst;
constexpr auto guess = Evidence::guessedRun;
constexpr auto chain = Evidence::chain;
constexpr auto inFree = Evidence::freeSpace;

// Each case's claims, and the cut and tie told for each file.
template <size_t n>
void run(const Case (&cases)[n]) {
    // The array size is deduced, so a row added to a table runs without any count to update.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each case, so no claim carries over from one row to the next.
        ClusterClaims claims;
        for (const auto& [first, end] : c.live) claims.holdLive(first, end);
        for (const auto& [first, end] : c.folders) claims.holdFolder(first, end, false);
        // The flag marks a folder that was itself found in free space. Such a folder cuts
        // free-space entries only: over {120, 130} a guessed run stays whole, while at 304 it cuts
        // the entry {300, 310} to 4 sectors.
        for (const auto& [first, end] : c.freeSpaceFolders) claims.holdFolder(first, end, true);
        // Files go in by list order, since cuts, overlaps and the file named in a tie are all read
        // back by that index.
        for (const File& file : c.files) claims.addFile(file.pieces, file.stamp, file.keptPieces);
        const ClusterClaims::Result result = claims.cuts();
        // An ASSERT returns from run, so a wrong count here also skips the remaining cases of the
        // table. It has to come first because the loop indexes the cuts by the expected list.
        ASSERT_EQ(result.cuts.size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& e = c.expected[i];
            // Checked as an ASSERT because the lines below dereference the cut.
            ASSERT_EQ(result.cuts[i].has_value(), e.piece.has_value());
            if (e.piece) {
                EXPECT_EQ(result.cuts[i]->piece, *e.piece);
                EXPECT_EQ(result.cuts[i]->sectorsKept, e.sectorsKept);
                EXPECT_EQ(result.cuts[i]->by, e.by);
            }
            // Checked for every file, cut or not, so a row that names no overlap asserts that no
            // tie is told.
            ASSERT_EQ(result.overlaps[i].has_value(), e.overlap.has_value());
            if (e.overlap) {
                EXPECT_EQ(result.overlaps[i]->other, e.overlap->first);
                EXPECT_EQ(result.overlaps[i]->sector, e.overlap->second);
            }
        }
    }
}

}  // namespace

// A cut ends the file at the first sector it loses, even where the winner stops sooner. With
// guesses {160, 200} at stamp 5 and {170, 190} at stamp 9, the earlier file keeps 170 - 160 = 10
// sectors of piece 2, and 190 to 200 is gone as well. In a tie the lowest shared sector is told:
// chain {100, 200} meets {120, 130} and {150, 160}, so it names file 1 at 120, not file 2 at 150.
TEST(ClusterClaimsTest, CutsFollowEvidenceThenStamp) {
    using By = ClusterClaims::CutBy;
    // Several rows depend on cuts being settled against what the other file still keeps. A guess
    // {8, 90} at stamp 9 stops at the first cluster {10, 18} of a file at stamp 3, keeping 2
    // sectors; that file's own guess {18, 40} then stays whole, although the later stamp would
    // otherwise win there. Likewise a live range at 165 cuts chain {160, 180} to 5 sectors, so its
    // tie with {170, 190} at 170 is no longer told.
    const Case cases[] = {
        {"one stamp, one first cluster: neither cut, both told",
         {{{{100, 108, own}, {108, 200, guess}}, 5}, {{{100, 108, own}, {108, 150, guess}}, 5}},
         {{std::nullopt, 0, {{1, 100}}}, {std::nullopt, 0, {{0, 100}}}}},
        {"three at one stamp: none cut",
         {{{{100, 108, own}, {108, 300, guess}}, 5},
          {{{100, 108, own}, {108, 200, guess}}, 5},
          {{{100, 108, own}, {108, 150, guess}}, 5}},
         {{std::nullopt, 0, {{1, 100}}}, {std::nullopt, 0, {{0, 100}}}, {std::nullopt, 0, {{0, 100}}}}},
        {"chains of one stamp that run into one cluster: both keep it, each names the other there",
         {{{{0, 8, own}, {8, 20, chain}, {160, 180, chain}}, 5},
          {{{40, 48, own}, {48, 60, chain}, {170, 190, chain}}, 5}},
         {{std::nullopt, 0, {{1, 170}}}, {std::nullopt, 0, {{0, 170}}}}},
        {"three chains of one stamp: each names the lowest sector it shares, and a file sharing it",
         {{{{0, 8, own}, {100, 200, chain}}, 5},
          {{{10, 18, own}, {120, 130, chain}}, 5},
          {{{20, 28, own}, {150, 160, chain}}, 5}},
         {{std::nullopt, 0, {{1, 120}}}, {std::nullopt, 0, {{0, 120}}}, {std::nullopt, 0, {{0, 150}}}}},
        {"a tie on one first cluster and on a lower chain cluster: the lower is told",
         {{{{300, 308, own}, {100, 120, chain}}, 5}, {{{300, 308, own}, {110, 130, chain}}, 5}},
         {{std::nullopt, 0, {{1, 110}}}, {std::nullopt, 0, {{0, 110}}}}},
        {"chains of two stamps over one cluster: the earlier is cut there, no tie told",
         {{{{0, 8, own}, {8, 20, chain}, {160, 180, chain}}, 5},
          {{{40, 48, own}, {48, 60, chain}, {170, 190, chain}}, 6}},
         {{2, 10}, {std::nullopt}}},
        {"a tie of chains whose shared clusters one keeps past a cut: told only where both keep them",
         {{{{0, 8, own}, {8, 20, chain}, {160, 180, chain}}, 5},
          {{{40, 48, own}, {48, 60, chain}, {170, 190, chain}}, 5}},
         {{2, 5, std::nullopt, By::live}, {std::nullopt}},
         {{165, 168}}},
        {"one first cluster, the later stamp keeps it",
         {{{{100, 108, own}, {108, 200, guess}}, 5}, {{{100, 108, own}, {108, 150, guess}}, 6}},
         {{0, 0}, {std::nullopt}}},
        {"a later file's guessed run over an earlier file's first cluster: the guess is cut there, told as "
         "another file's start",
         {{{{116, 124, own}, {124, 200, guess}}, 5}, {{{100, 108, own}, {108, 300, guess}}, 11}},
         {{std::nullopt}, {1, 8, std::nullopt, By::anotherStart}}},
        {"guessed runs of two stamps: the earlier is cut where the later lies",
         {{{{100, 108, own}, {108, 120, guess}, {160, 200, guess}}, 5},
          {{{50, 58, own}, {58, 90, guess}, {170, 190, guess}}, 9}},
         {{2, 10}, {std::nullopt}}},
        {"a guess cut by a first cluster claims nothing past its cut",
         // The later file's guess stops at the earlier one's first cluster:
         // the earlier one's guess is not cut by what lay past it.
         {{{{10, 18, own}, {18, 40, guess}}, 3}, {{{0, 8, own}, {8, 90, guess}}, 9}},
         {{std::nullopt}, {1, 2, std::nullopt, By::anotherStart}}},
        {"a chain still in the FAT beats a later guess",
         {{{{100, 108, own}, {108, 200, chain}}, 5}, {{{20, 28, own}, {28, 40, guess}, {120, 140, guess}}, 9}},
         {{std::nullopt}, {2, 0}}},
        {"a live chain cuts whatever the stamps",
         {{{{100, 108, own}, {108, 200, guess}}, 9}},
         {{1, 20, std::nullopt, By::live}},
         {{128, 140}}},
        {"a live chain over a first cluster cuts it at once",
         {{{{100, 108, own}, {108, 200, guess}}, 9}},
         {{0, 0, std::nullopt, By::live}},
         {{100, 108}}},
        {"a deleted folder's entries cut a file's first cluster",
         {{{{100, 108, own}}, 9}},
         {{0, 0}},
         {},
         {{100, 108}}},
        {"free-space entries cut no file read from a folder, and are cut by it",
         {{{{100, 108, own}, {108, 200, guess}}, 1}, {{{150, 170, inFree}}, 9}, {{{90, 110, inFree}}, 9}},
         {{std::nullopt}, {0, 0}, {0, 10}}},
        {"free-space entries of two stamps: the later holds",
         {{{{100, 120, inFree}}, 1}, {{{110, 130, inFree}}, 2}, {{{200, 210, inFree}}, 4}},
         {{0, 10}, {std::nullopt}, {0, 5}},
         {},
         {},
         {{205, 210}}},
        {"a free-space folder cuts only free-space entries",
         {{{{100, 108, own}, {108, 200, guess}}, 1}, {{{300, 310, inFree}}, 1}},
         {{std::nullopt}, {0, 4}},
         {},
         {},
         {{120, 130}, {304, 305}}},
        {"clusters passed over that were written later: kept before them",
         {{{{100, 108, own}, {108, 120, guess}, {140, 160, guess}}, 1, 2}},
         {{2, 0, std::nullopt, By::live}}},
        {"a piece of no sectors claims nothing",
         {{{{100, 100, own}}, 9}, {{{100, 108, own}}, 1}},
         {{std::nullopt}, {std::nullopt}}},
    };
    run(cases);
}

// Where time decides: an entry's first cluster cuts another's guessed run
// only where a look at its bytes bears it out (whatever the stamps, told as
// that file's start unless it was written later) or where it was written
// strictly later; one whose look fails is no more than the first sector of
// its own guess, cut by a later guess and tied with one of its stamp.
TEST(ClusterClaimsTest, TimeDecidesWhereAFirstClusterIsNotBorneOut) {
    using By = ClusterClaims::CutBy;
    // A first cluster that is not borne out is written as a guess, or as chain, in place of own.
    // In all rows but the last the second file's guess {108, 300} covers the first file's start at
    // 116, so a cut of that guess keeps 116 - 108 = 8 sectors of piece 1. The borne-out rows
    // differ only in the first file's stamp: 5 against 5 is told as anotherStart, 11 against 5 as
    // other.
    const Case cases[] = {
        {"borne out, one stamp: the guess ends at it, told as its start",
         {{{{116, 124, own}, {124, 200, guess}}, 5}, {{{100, 108, own}, {108, 300, guess}}, 5}},
         {{std::nullopt}, {1, 8, std::nullopt, By::anotherStart}}},
        {"borne out, written later: the earlier guess is overwritten there",
         {{{{116, 124, own}, {124, 200, guess}}, 11}, {{{100, 108, own}, {108, 300, guess}}, 5}},
         {{std::nullopt}, {1, 8, std::nullopt, By::other}}},
        {"not borne out, written earlier: the later guess keeps every sector, the earlier file none",
         {{{{116, 124, guess}, {124, 200, guess}}, 5}, {{{100, 108, own}, {108, 300, guess}}, 11}},
         {{0, 0}, {std::nullopt}}},
        {"not borne out, one stamp: neither cut, both told from its first sector",
         {{{{116, 124, guess}, {124, 200, guess}}, 5}, {{{100, 108, own}, {108, 300, guess}}, 5}},
         {{std::nullopt, 0, {{1, 116}}}, {std::nullopt, 0, {{0, 116}}}}},
        {"not borne out, written later: the earlier guess is overwritten there",
         {{{{116, 124, guess}, {124, 200, guess}}, 11}, {{{100, 108, own}, {108, 300, guess}}, 5}},
         {{std::nullopt}, {1, 8, std::nullopt, By::other}}},
        {"not borne out, its chain still in the FAT: a stronger claim than a later guess",
         {{{{116, 124, chain}, {124, 200, chain}}, 5}, {{{100, 108, own}, {108, 300, guess}}, 11}},
         {{std::nullopt}, {1, 8}}},
        {"not borne out, a tie of one first sector and one stamp: neither cut, both told",
         {{{{100, 108, guess}, {108, 200, guess}}, 5}, {{{100, 108, guess}, {108, 200, guess}}, 5}},
         {{std::nullopt, 0, {{1, 100}}}, {std::nullopt, 0, {{0, 100}}}}},
    };
    // With the start only guessed, the stamps alone decide: 5 against 11 leaves the first file
    // nothing (piece 0, 0 sectors), 5 against 5 is a tie told at 116, and 11 against 5 cuts the
    // second file. As a chain the start wins even at 5 against 11.
    run(cases);
}
