#pragma once
// What the scan tool's FAT tests read off a card and a scan: the volume's
// geometry and links, short entries, what The Sleuth Kit lists, and what a
// scan wrote and told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FatCardEditing.h"
#include "ScanInProcess.h"
#include "testsupport/ExternalTool.h"

namespace FatCardEditing {

// The geometry of the FAT volume at the start of an image, from its boot
// sector (in bytes, whatever its sector size).
struct Geometry {
    explicit Geometry(const std::vector<uint8_t>& b)
        : sectorBytes(le16(b, 11)),
          clusterBytes(b[13] * sectorBytes),
          fatStart(le16(b, 14) * sectorBytes),
          fats(b[16]),
          fat32(le16(b, 22) == 0),
          fatBytes((fat32 ? le32(b, 36) : le16(b, 22)) * sectorBytes),
          dataStart(fatStart + fats * fatBytes + (le16(b, 17) * 32u + sectorBytes - 1) / sectorBytes * sectorBytes),
          fat12(!fat32 && ((le16(b, 19) ? le16(b, 19) : le32(b, 32)) * sectorBytes - dataStart) / clusterBytes < 4085) {}
    size_t clusterAt(uint32_t cluster) const { return dataStart + size_t(cluster - 2) * clusterBytes; }
    // The first byte of the entry of `cluster` in a copy.
    size_t entryOffset(uint32_t cluster) const { return fat32 ? cluster * 4u : fat12 ? cluster * 3u / 2u : cluster * 2u; }
    // Sets the FAT entry of `cluster` in every copy.
    void link(std::vector<uint8_t>& b, uint32_t cluster, uint32_t next) const {
        for (uint32_t copy = 0; copy < fats; ++copy) linkIn(b, copy, cluster, next);
    }
    // Sets the FAT entry of `cluster` in copy `copy` (0-based) alone.
    void linkIn(std::vector<uint8_t>& b, uint32_t copy, uint32_t cluster, uint32_t next) const {
        const size_t at = fatStart + copy * fatBytes;
        if (fat32) {
            put32(b, at + cluster * 4u, next);
        } else if (fat12) {
            const size_t pair = at + cluster * 3u / 2u;
            const uint32_t old = le16(b, pair);
            put16(b, pair, cluster % 2 ? (old & 0x000F) | next << 4 : (old & 0xF000) | (next & 0x0FFF));
        } else {
            put16(b, at + cluster * 2u, next);
        }
    }
    // The end-of-chain mark systems write.
    uint32_t end() const { return fat32 ? 0x0FFFFFFF : fat12 ? 0xFFF : 0xFFFF; }
    bool isEnd(uint32_t link) const { return link >= (end() & ~7u); }
    // The clusters of the chain from `first`, to its end.
    std::vector<uint32_t> chain(const std::vector<uint8_t>& b, uint32_t first) const {
        std::vector<uint32_t> clusters{first};
        for (uint32_t c = next(b, first); c >= 2 && !isEnd(c) && clusters.size() < 100000; c = next(b, c))
            clusters.push_back(c);
        return clusters;
    }
    uint32_t next(const std::vector<uint8_t>& b, uint32_t cluster) const {
        if (fat12) return le16(b, fatStart + cluster * 3u / 2u) >> (cluster % 2 ? 4 : 0) & 0x0FFF;
        return fat32 ? le32(b, fatStart + cluster * 4u) & 0x0FFFFFFF : le16(b, fatStart + cluster * 2u);
    }
    uint32_t entryBits() const { return fat32 ? 32 : fat12 ? 12 : 16; }
    // The entries of a copy, at most 100,000 (the tests' cards are small).
    uint32_t entries() const { return uint32_t(std::min<size_t>(fatBytes * 8 / entryBits(), 100000)); }
    // The last cluster in use in the first copy (2 where none is).
    uint32_t lastInUse(const std::vector<uint8_t>& b) const {
        uint32_t last = 2;
        for (uint32_t k = 2; k < entries(); ++k)
            if (next(b, k) != 0) last = k;
        return last;
    }
    // Erases the first copy past `last`'s entry (0xFF, as flash reads
    // erased), in whole bytes: a FAT12 entry sharing a byte with the entries
    // kept is left as it was.
    void eraseFirstCopyPast(std::vector<uint8_t>& b, uint32_t last) const {
        const size_t middle = ((size_t(last) + 1) * entryBits() + 7) / 8;
        std::fill(b.begin() + std::ptrdiff_t(fatStart + middle), b.begin() + std::ptrdiff_t(fatStart + fatBytes), 0xFF);
    }
    size_t sectorBytes, clusterBytes, fatStart, fats;
    bool fat32;
    size_t fatBytes, dataStart;
    bool fat12;
};

// The regular files fls lists, by inode: every path it prints for it (a folder
// naming an ancestor shows its files again, once, below it). No "$" entries.
inline std::map<std::string, std::set<std::string>> flsFilesByInode(const std::string& image) {
    std::map<std::string, std::set<std::string>> listed;
    std::istringstream rows(TestSupport::runCommand("fls -r -p '" + image + "'").out);
    static const std::regex row(R"(^r/r (?:\* )?(\d+)(?:\(realloc\))?:\t([^\t]*)$)");
    std::string line;
    for (std::smatch m; std::getline(rows, line);)
        if (std::regex_match(line, m, row) && m[2].str().find('$') != 0) listed[m[1]].insert(m[2]);
    return listed;
}

inline std::set<std::string> flsFiles(const std::string& image) {
    std::set<std::string> paths;
    for (const auto& [inode, each] : flsFilesByInode(image)) paths.insert(each.begin(), each.end());
    return paths;
}

// The path of fewest folders of each set.
inline std::string shallowest(const std::set<std::string>& paths) {
    const auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
    return *std::min_element(paths.begin(), paths.end(),
                             [&](const std::string& a, const std::string& b) { return depth(a) < depth(b); });
}

// The line kxscan tells for a folder whose chain's next link is free, marked
// bad or outside the volume: whether it goes on is not known.
inline std::string notReadWhole(const std::string& folder) {
    return "kxscan: folder '" + folder +
           "' not read whole: its cluster chain's next link is unknown (the FAT gives it free, marked bad or "
           "outside the volume), so whether the folder goes on is not known; any rest of it was not read";
}

// The line kxscan tells for a folder whose chain runs into that of `other`,
// which was given the rest and holds the files named there.
inline std::string restReadAs(const std::string& folder, const std::string& other) {
    return "kxscan: folder '" + folder + "' not read whole: its cluster chain runs into that of folder '" + other +
           "', which was given the rest; files named in the rest are under '" + other + "'";
}

// A scan of `image` into `out` writes exactly `expected`, exits 0 and tells
// of nothing passed over.
inline void expectWholeAndNothingTold(const std::string& image, const std::string& out,
                                      const std::map<std::string, std::string>& expected) {
    const ScanTold told = scanTelling(image, out);
    EXPECT_EQ(told.status, 0);
    expectExactlyWritten(out, expected);
    EXPECT_NE(told.json.find("\"entries_passed_over\":0,"), std::string::npos) << told.json;
    EXPECT_TRUE(told.lines.empty()) << *told.lines.begin();
}

// The files copied in (path -> content) less `lost`, each checked to be
// listed by fls on the image under that path.
inline std::map<std::string, std::string> listedOf(const std::string& image,
                                                   std::map<std::string, std::string> copied,
                                                   const std::set<std::string>& lost = {}) {
    for (const std::string& path : lost) EXPECT_EQ(copied.erase(path), 1u) << path;
    const std::set<std::string> listed = flsFiles(image);
    for (const auto& [path, content] : copied) EXPECT_TRUE(listed.count(path)) << path << " not listed by fls";
    return copied;
}

}  // namespace FatCardEditing
