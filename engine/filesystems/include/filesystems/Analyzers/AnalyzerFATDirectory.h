#pragma once
// The first sector of a run of FAT directory sectors, found by content: the
// run continues while sectors hold directory entries without a new start, and
// all-zero sectors after it are counted up to the end of the largest cluster.
#include <cstdint>

#include "filesystems/Analyzers/Analyzer.h"
#include "filesystems/DirectorySectorValidator.h"

namespace FileSystems {

class AnalyzerFATDirectory : public Analyzer {
public:
    // A directory holds at most 65,536 entries (4,096 sectors); a longer run
    // of entry-like sectors is cut there.
    static constexpr uint32_t maxValidSectors = 4096;

    explicit AnalyzerFATDirectory(uint32_t latestYear = latestEntryYear()) : m_validator(latestYear) {}

    std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) override;

private:
    DirectorySectorValidator m_validator;
};

}  // namespace FileSystems
