#pragma once
// The first sector of a FAT12 or FAT16 allocation table, with the copies that
// follow it back to back. A table is accepted when its chains end properly far
// more often than they break.
#include <cstdint>
#include <vector>

#include "filesystems/Analyzers/Analyzer.h"

namespace FileSystems {

class AnalyzerFAT1XTable : public Analyzer {
public:
    // No volume has more copies than the boot sector's one-byte count allows.
    static constexpr uint32_t maxCopies = 255;

    std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) override;

protected:
    explicit AnalyzerFAT1XTable(bool fat12) : m_fat12(fat12) {}

private:
    bool isFirstSector(const uint8_t* data) const;
    // One copy's entries from `sector`, at most `limit` sectors; false when
    // they cannot be read or fail the chain statistics.
    bool readCopy(Utils::DataView& view, uint64_t sector, uint64_t limit, std::vector<uint16_t>& entries) const;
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
