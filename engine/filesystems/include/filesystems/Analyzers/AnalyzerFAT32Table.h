#pragma once
// The first sector of a FAT32 allocation table: its length is found by
// scanning forward to the next copy or the first impossible entry, then the
// copies are counted that pass the chain statistics.
#include <cstdint>

#include "filesystems/Analyzers/Analyzer.h"
#include "filesystems/FAT32Entries.h"

namespace FileSystems {

class AnalyzerFAT32Table : public Analyzer {
public:
    static constexpr uint64_t maxLengthScan = 0x200000;  // sectors examined after the first
    static constexpr uint64_t minSectors = 512;          // 65518 entries and more
    static constexpr uint32_t maxCopies = 255;

    std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) override;

private:
    FAT32StatisticsWindow m_window;
};

}  // namespace FileSystems
