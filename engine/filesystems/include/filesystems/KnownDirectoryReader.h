#pragma once
// Reads the entries of a directory known to be one (the volume's root, or a
// folder reached through its entry and cluster chain), sector after sector,
// judging each entry on its own: an entry that cannot be a file, folder,
// label or long-name part costs only itself, and so do a second label, a label
// outside the root, and "." or ".." anywhere but at a folder's first two
// entries. Telling directory sectors from data is not its task (see
// DirectorySectorValidator). One reader per directory; one thread at a time.
#include <cstdint>
#include <vector>

#include "filesystems/ComponentFATDirectory.h"

namespace FileSystems {

class KnownDirectoryReader {
public:
    // `root`: the volume's root, which may hold a label and has no "." or "..";
    // otherwise a folder whose first cluster, named by its ".", is `cluster`.
    KnownDirectoryReader(bool root, uint32_t cluster, uint32_t latestYear)
        : m_root(root), m_cluster(cluster), m_latestYear(latestYear) {}

    // Appends the 16 entries of the directory's next sector to `entries`,
    // empty ones left out; an entry passed over is replaced by 32 zero bytes,
    // so that no long name runs across it.
    void read(const uint8_t* sector, std::vector<RawDirectoryEntry>& entries);
    // The next sector could not be read: its entries are passed by.
    void skipSector() { m_index += 16; }

    // Entries passed over so far.
    uint64_t getPassedOver() const { return m_passedOver; }
    // Whether the folder's first entry is the "." naming its cluster.
    bool foundDot() const { return m_foundDot; }

private:
    bool m_root;
    uint32_t m_cluster;
    uint32_t m_latestYear;
    uint64_t m_index = 0;  // entries of the directory read or skipped
    uint64_t m_passedOver = 0;
    bool m_labelSeen = false;
    bool m_foundDot = false;
};

}  // namespace FileSystems
