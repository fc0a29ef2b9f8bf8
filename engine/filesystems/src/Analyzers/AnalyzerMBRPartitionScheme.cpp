/*
 * Reads the four partition entries of a master boot record, then follows each extended one through
 * its chain of further boot records, which become children of the master. Both levels decode their
 * entries with readPartitionEntries. On-disk starts count from differing origins, and walkChain
 * turns them into offsets from the master's sector.
 */
#include "filesystems/Analyzers/AnalyzerMBRPartitionScheme.h"

#include <set>

#include "../DebugLog.h"
#include "../OnDiskLayout.h"
#include "filesystems/ComponentExtendedBootRecord.h"
#include "framework/Log.h"

namespace FileSystems {

namespace {

bool isExtended(uint32_t type) { return type == 5 || type == 15; }

struct Chs {
    uint32_t head, sector, cylinder;
    bool zero() const { return head == 0 && sector == 0 && cylinder == 0; }
    // Gives begin and end one order to compare by, at 255 heads and 63 sectors a track, sectors
    // counting from 1: cylinder 1, head 0, sector 1 gives 16065.
    uint64_t linear() const { return (uint64_t(cylinder) * 255 + head) * 63 + sector - 1; }
};

// The top two bits of the second byte are bits 8 and 9 of the cylinder: bytes C1 05 after the head
// give sector 1 and cylinder 0x305, or 773.
Chs readChs(const uint8_t* p) { return Chs{p[0], uint32_t(p[1] & 0x3F), uint32_t(p[1] & 0xC0) << 2 | p[2]}; }

}  // namespace

// A bad status or a zero start costs just that entry, while a CHS end before its begin rejects the
// whole record and drops the entries already accepted. False also when no entry was left.
bool AnalyzerMBRPartitionScheme::readPartitionEntries(const uint8_t* data, uint64_t sector, uint32_t count,
                                                      std::vector<PartitionEntry>& entries) {
    entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + PartitionRecord::firstEntry + PartitionRecord::entryBytes * i;
        const uint8_t status = entry[PartitionRecord::status];
        const bool logging = debugLogOn();
        if (status != 0x00 && status != 0x80) {
            if (logging) KX_LOG(Log::llDebug) << "At sector 0x" << std::hex << sector << ": BR Entry " << std::dec << i
                                 << " Status 0x" << std::hex << uint32_t(status) << " is not valid";
            continue;
        }
        const Chs begin = readChs(entry + PartitionRecord::chsBegin);
        const Chs end = readChs(entry + PartitionRecord::chsEnd);
        if ((!begin.zero() || !end.zero()) && end.linear() < begin.linear()) {
            if (logging) KX_LOG(Log::llDebug) << "BR Entry " << i << " CHS Begin is greater than CHS End";
            entries.clear();
            return false;
        }
        const uint32_t start = le32(entry + PartitionRecord::firstSector);
        if (start == 0) {
            if (logging) KX_LOG(Log::llDebug) << "BR Entry " << i << " FirstAbsoluteSectorLBA is 0";
            continue;
        }
        PartitionEntry accepted{start, le32(entry + PartitionRecord::sectorCount), entry[PartitionRecord::type],
                                status == 0x80};
        if (logging)
            KX_LOG(Log::llDebug) << "At sector 0x" << std::hex << sector << ": BR Entry type " << std::dec
                             << accepted.type << " LBA 0x" << std::hex << accepted.start << " Count 0x"
                             << accepted.count;
        entries.push_back(accepted);
    }
    return !entries.empty();
}

std::unique_ptr<Component> AnalyzerMBRPartitionScheme::analyze(const uint8_t* data, uint64_t sector,
                                                               Utils::DataView& view) {
    if (!data || data[PartitionRecord::signature] != 0x55 || data[PartitionRecord::signature + 1] != 0xAA)
        return nullptr;
    std::vector<PartitionEntry> entries;
    if (!readPartitionEntries(data, sector, 4, entries)) return nullptr;
    auto master = std::make_unique<ComponentMasterBootRecord>(sector);
    for (const PartitionEntry& entry : entries) master->addPartition(entry);
    for (const PartitionEntry& entry : entries)
        if (isExtended(entry.type)) walkChain(*master, entry.start, view);
    return master;
}

void AnalyzerMBRPartitionScheme::walkChain(ComponentMasterBootRecord& master, uint64_t base, Utils::DataView& view) {
    // Depth-first through an explicit stack: a record is appended once the
    // walk behind its own links is done, so the records behind it come first.
    // A visited set ends chains that lead back to a record already read.
    struct Frame {
        std::unique_ptr<ComponentExtendedBootRecord> record;
        std::vector<PartitionEntry> entries;
        size_t next = 0;
    };
    const uint64_t m = master.getSector();
    std::set<uint64_t> visited{m};
    std::vector<Frame> stack;

    auto open = [&](uint64_t offset) {
        const uint64_t sector = m + offset;
        // The master is in the set from the start, so this admits maxChainRecords further sectors;
        // those that fail to read or decode use up the count too.
        if (visited.size() > maxChainRecords || !visited.insert(sector).second) return;
        // Unlike visited, this set is a member and outlasts the walk: a sector opened under one
        // master is not opened again under another.
        if (!m_walked.insert(sector).second) return;
        const uint8_t* data = readSector(view, sector);
        if (!data) return;
        Frame frame;
        if (!readPartitionEntries(data, sector, 2, frame.entries)) return;
        frame.record = std::make_unique<ComponentExtendedBootRecord>(sector);
        stack.push_back(std::move(frame));
    };

    open(base);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.entries.size()) {
            master.addChild(std::move(top.record));
            stack.pop_back();
            continue;
        }
        // Copied, with next advanced first, because open may grow the stack and leave top
        // dangling.
        const PartitionEntry entry = top.entries[top.next++];
        if (isExtended(entry.type)) {
            // Links count from the chain's base, not from the record holding them: with base 1000,
            // a link of 500 leads to offset 1500 from the master.
            open(base + entry.start);
        } else if (!top.record->hasPartition()) {
            // A logical partition counts from its own record instead: start 63 in the record at
            // offset 1500 gives 1563. Just the first non-extended entry is taken.
            top.record->setPartition(top.record->getSector() - m + entry.start, entry.count, entry.type);
        }
    }
}

}  // namespace FileSystems
