#pragma once
// The command line of kxscan:
//
//   kxscan scan IMAGE [--out DIR | --sink files|null|hash] [--block-size N]
//                     [--sectors FIRST:LAST] [--no-overlap] [--types NAME,NAME,...]
//                     [--cache-mb N] [--bad FIRST-END]... [--not-ready-from BLOCK]
//                     [--fs [--layout-mode 0|1|2] [--volume-mode 0|1|2]]
//   kxscan read IMAGE [--block-size N]
//
// Blocks are blocks of the image device (--block-size, 512 by default); --bad
// ranges are [FIRST, END) and read as failing with an I/O error. --fs recovers
// through the FAT file systems instead of by content, writing each file under
// its path in the rebuilt tree.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace KxScan {

enum class Sink { files, null, hash };

struct Options {
    std::string command;  // "scan" or "read"
    std::string image;
    std::string outDir;
    Sink sink = Sink::files;
    uint32_t blockSize = 512;
    bool sectorRangeSet = false;
    uint32_t firstSector = 0;
    uint32_t lastSector = 1;
    bool overlapping = true;
    std::vector<std::string> types;  // FileType names; empty: all
    uint32_t cacheMiB = 0;           // 0: the engine's default
    std::vector<std::pair<uint64_t, uint64_t>> badRanges;
    uint64_t notReadyFrom = UINT64_MAX;
    bool fileSystemPass = false;
    int32_t layoutMode = 1;
    int32_t volumeMode = 0;
};

// False with a message in `error` for a command line that cannot be used.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);
const char* usage();

}  // namespace KxScan
