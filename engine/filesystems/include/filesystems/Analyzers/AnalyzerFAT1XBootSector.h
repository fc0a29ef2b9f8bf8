#pragma once
// FAT12 and FAT16 boot sectors: signature, type text and plausible BIOS
// parameter block values.
#include "filesystems/Analyzers/Analyzer.h"

namespace FileSystems {

class AnalyzerFAT1XBootSector : public Analyzer {
public:
    std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) override;
};

}  // namespace FileSystems
