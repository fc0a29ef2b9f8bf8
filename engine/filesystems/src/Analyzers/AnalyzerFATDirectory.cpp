/*
 * Gathers consecutive directory sectors into one component: the first must hold entries,
 * continuation sectors add theirs, and the empty sectors behind them are counted separately. The
 * validator holds the results of its latest call, so entries and high cluster are taken from it
 * before the next sector is validated.
 */
#include "filesystems/Analyzers/AnalyzerFATDirectory.h"

#include "../OnDiskLayout.h"
#include "filesystems/ComponentFATDirectory.h"

namespace FileSystems {

std::unique_ptr<Component> AnalyzerFATDirectory::analyze(const uint8_t* data, uint64_t sector,
                                                         Utils::DataView& view) {
    if (!data) return nullptr;
    const int32_t first = m_validator.validate(data);
    if (first == dsInvalid || first == dsEmpty) return nullptr;

    ComponentFATDirectory::Fields fields;
    fields.ContainsStart = first == dsRootStart || first == dsSubdirStart;
    fields.Root = first == dsRootStart;
    if (fields.ContainsStart && m_validator.getDotIndex() >= 0)
        fields.SelfReference = entryFirstCluster(m_validator.getEntries()[size_t(m_validator.getDotIndex())].data());
    fields.HighCluster = m_validator.getHighCluster();
    fields.HighClusterSize = m_validator.getHighClusterSize();
    std::vector<RawDirectoryEntry> entries = m_validator.getEntries();

    // Cluster and size change together, as the size belongs to the entry with that cluster; on a
    // tie the earlier pair stays.
    auto raiseHigh = [&] {
        if (m_validator.getHighCluster() > fields.HighCluster) {
            fields.HighCluster = m_validator.getHighCluster();
            fields.HighClusterSize = m_validator.getHighClusterSize();
        }
    };

    // Continuation sectors follow until a new start, a non-directory sector
    // or an empty one (the zero tail).
    uint64_t next = sector + 1;
    bool zeroTail = false;
    for (;; ++next) {
        if (next - sector >= maxValidSectors) break;
        const uint8_t* following = readSector(view, next);
        if (!following) {
            zeroTail = true;
            break;
        }
        const int32_t result = m_validator.validate(following);
        if (result == dsContinuation) {
            entries.insert(entries.end(), m_validator.getEntries().begin(), m_validator.getEntries().end());
            raiseHigh();
            continue;
        }
        // Another directory's start ends the run and its entries stay out, yet its high cluster
        // still counts towards this one's.
        if (result == dsRootStart || result == dsSubdirStart) raiseHigh();
        zeroTail = result == dsEmpty;
        break;
    }
    fields.ValidCount = uint32_t(next - sector);

    if (zeroTail) {
        // Empty sectors up to the end of the largest cluster (128 sectors)
        // that the valid sectors could begin.
        const uint64_t clusterEnd = sector + (uint64_t(fields.ValidCount) + 127) / 128 * 128;
        uint64_t zero = next;
        for (; zero < clusterEnd; ++zero) {
            const uint8_t* following = readSector(view, zero);
            if (!following || m_validator.validate(following) != dsEmpty) break;
        }
        fields.ZeroCount = uint32_t(zero - next);
    }
    return std::make_unique<ComponentFATDirectory>(sector, fields, std::move(entries));
}

}  // namespace FileSystems
