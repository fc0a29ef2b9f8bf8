#pragma once
// FAT32 boot sectors, with the backup copy as a child when the sector the
// boot sector names holds an identical copy.
#include "filesystems/Analyzers/Analyzer.h"

namespace FileSystems {

class AnalyzerFAT32BootSector : public Analyzer {
public:
    std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) override;
};

}  // namespace FileSystems
