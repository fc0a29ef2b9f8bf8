#pragma once
// Master boot records, with the chain of extended boot records behind each
// extended partition (the records become the master record's children, the
// last of a chain first).
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "filesystems/Analyzers/Analyzer.h"
#include "filesystems/ComponentMasterBootRecord.h"

namespace FileSystems {

class AnalyzerMBRPartitionScheme : public Analyzer {
public:
    // A chain longer than this many records is cut there (real media hold a
    // few dozen logical partitions at most).
    static constexpr size_t maxChainRecords = 4096;

    std::unique_ptr<Component> analyze(const uint8_t* data, uint64_t sector, Utils::DataView& view) override;

    // The accepted entries of a record at `sector` (4 entries for a master,
    // 2 for an extended boot record), logging each rejection. False when no
    // entry was accepted or an entry's CHS values run backwards (the whole
    // record is rejected then).
    static bool readPartitionEntries(const uint8_t* data, uint64_t sector, uint32_t count,
                                     std::vector<PartitionEntry>& entries);

private:
    void walkChain(ComponentMasterBootRecord& master, uint64_t base, Utils::DataView& view);

    // Extended boot records this analyzer has read: a later master record
    // whose chain leads into them stops there (what lies behind is known), so
    // many records sharing one chain cost one walk.
    std::set<uint64_t> m_walked;
};

}  // namespace FileSystems
