#pragma once
// The first sector of a FAT12 or FAT16 allocation table, with the copies that
// follow it back to back. A table is accepted when its chains end properly far
// more often than they break, and read as the other kind they do not break
// less (a FAT12 table of short chains reads as a FAT16 one too, and a FAT16
// one may pass the FAT12 tests). A copy ends where directory entries begin.
#include <cstdint>
#include <vector>

#include "filesystems/Analyzers/Analyzer.h"
#include "filesystems/FATEntries.h"

namespace FileSystems {

class AnalyzerFAT1XTable : public Analyzer {
public:
    // No volume has more copies than the boot sector's one-byte count allows.
    static constexpr uint32_t maxCopies = 255;

    std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) override;

protected:
    explicit AnalyzerFAT1XTable(bool fat12) : m_fat12(fat12) {}

private:
    bool isFirstSector(const uint8_t* data, bool fat12) const;
    // One copy's entries from `sector`, at most `limit` sectors, read as FAT12
    // or FAT16, and their chain statistics; false when they cannot be read or
    // fail the statistics.
    bool readCopy(Utils::DataView& view, uint64_t sector, uint64_t limit, std::vector<uint16_t>& entries,
                  bool fat12, ChainCounts* counts = nullptr) const;
    uint64_t sectorsFor(size_t entries) const;

    bool m_fat12;
};

class AnalyzerFAT12Table final : public AnalyzerFAT1XTable {
public:
    AnalyzerFAT12Table() : AnalyzerFAT1XTable(true) {}
};

class AnalyzerFAT16Table final : public AnalyzerFAT1XTable {
public:
    AnalyzerFAT16Table() : AnalyzerFAT1XTable(false) {}
};

}  // namespace FileSystems
