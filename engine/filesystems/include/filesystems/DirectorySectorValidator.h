#pragma once
// Decides whether a 512-byte sector looks like FAT directory content and what
// kind of directory sector it is. One validator per user, reused for every
// sector; its fields describe the last sector validated. One thread at a time.
#include <array>
#include <cstdint>
#include <vector>

#include "filesystems/ComponentFATDirectory.h"
#include "filesystems/DirectoryEntry.h"

namespace FileSystems {

// Sector results.
inline constexpr int32_t dsInvalid = 0;
inline constexpr int32_t dsEmpty = 1;         // 16 empty entries
inline constexpr int32_t dsRootStart = 2;     // a label, or "." naming cluster 0 with ".."
inline constexpr int32_t dsSubdirStart = 3;   // "." and "..", no label
inline constexpr int32_t dsContinuation = 4;  // entries without a start

class DirectorySectorValidator {
public:
    // Time stamps later than `latestYear` make an entry invalid.
    explicit DirectorySectorValidator(uint32_t latestYear = latestEntryYear()) : m_latestYear(latestYear) {}

    // Classifies the 16 entries of the sector and returns the sector result.
    int32_t validate(const uint8_t* sector);

    // Entries of classes 2 to 7 and damaged long-name parts (see
    // isDamagedLongNamePart), in sector order.
    const std::vector<RawDirectoryEntry>& getEntries() const { return m_entries; }
    // Damaged long-name parts among the entries.
    uint32_t getDamagedLongNameCount() const { return m_damagedLongNames; }
    uint32_t getClassCount(int32_t kind) const { return m_counts.at(size_t(kind)); }
    int32_t getLabelIndex() const { return m_labelIndex; }
    int32_t getDotIndex() const { return m_dotIndex; }
    int32_t getDotDotIndex() const { return m_dotDotIndex; }
    // The highest first cluster named by an entry of class 4 to 7, and the
    // size of the file that names it (0 for a directory).
    uint32_t getHighCluster() const { return m_highCluster; }
    uint32_t getHighClusterSize() const { return m_highClusterSize; }
    uint32_t getLatestYear() const { return m_latestYear; }

private:
    uint32_t m_latestYear;
    std::vector<RawDirectoryEntry> m_entries;
    std::array<uint32_t, 8> m_counts{};
    int32_t m_labelIndex = -1;
    int32_t m_dotIndex = -1;
    int32_t m_dotDotIndex = -1;
    bool m_dotNamesCluster0 = false;
    uint32_t m_highCluster = 0;
    uint32_t m_highClusterSize = 0;
    uint32_t m_damagedLongNames = 0;
};

}  // namespace FileSystems
