#include "filesystems/LayoutAnalyzerImpl.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "DebugLog.h"
#include "OnDiskLayout.h"
#include "PotentialLayout.h"
#include "filesystems/Analyzers/AnalyzerFAT1XBootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT1XTable.h"
#include "filesystems/Analyzers/AnalyzerFAT32BootSector.h"
#include "filesystems/Analyzers/AnalyzerFAT32Table.h"
#include "filesystems/Analyzers/AnalyzerFATDirectory.h"
#include "filesystems/Analyzers/AnalyzerMBRPartitionScheme.h"
#include "filesystems/ComponentExtendedBootRecord.h"
#include "filesystems/ComponentFAT1XBootSector.h"
#include "filesystems/ComponentFAT1XTable.h"
#include "filesystems/ComponentFAT32Table.h"
#include "filesystems/ComponentFAT32BootSector.h"
#include "filesystems/ComponentMasterBootRecord.h"
#include "filesystems/DirectorySectorValidator.h"
#include "filesystems/FATEntries.h"
#include "framework/Log.h"

namespace FileSystems {

namespace {

bool isBootSectorType(int32_t type) {
    return type == ctFAT12BootSector || type == ctFAT16BootSector || type == ctFAT32BootSector;
}

bool isExtendedPartitionType(uint32_t type) { return type == 5 || type == 15; }

// Partition starts of memory cards: 4, 8, 16, 32 and 64 MiB.
constexpr uint64_t cardPartitionStarts[] = {8192, 16384, 32768, 65536, 131072};

}  // namespace

LayoutAnalyzerImpl::LayoutAnalyzerImpl(Utils::DataView* view) : DataViewDelegate(view) { resetOptions(); }

LayoutAnalyzerImpl::~LayoutAnalyzerImpl() = default;

void LayoutAnalyzerImpl::resetOptions() {
    m_options.fill(1);
    m_options[mode] = 0;
}

ResultCode LayoutAnalyzerImpl::setOption(uint32_t index, int64_t value) {
    if (index >= optionCount) return resInvalidParameter;
    if (m_state != stateIdle) return resBusy;
    m_options[index] = value;
    return resOK;
}

int64_t LayoutAnalyzerImpl::getOption(uint32_t index) const { return index < optionCount ? m_options[index] : 0; }

const FileSystemInfo* LayoutAnalyzerImpl::getResult(uint32_t index) const {
    return index < m_results.size() ? &m_results[index] : nullptr;
}

const uint8_t* LayoutAnalyzerImpl::getData(uint64_t offset, uint32_t length) {
    m_sectorsRequested += (uint64_t(length) + 511) / 512;
    return DataViewDelegate::getData(offset, length);
}

const uint8_t* LayoutAnalyzerImpl::sectorData(uint64_t sector) { return readSector(*this, sector); }

ResultCode LayoutAnalyzerImpl::begin() {
    if (m_state != stateIdle) return resBusy;
    m_position = 0;
    m_sectorCount = uint64_t(getBlockSize()) * getBlockCount() / 512;
    const int64_t analysisMode = m_options[mode];
    if (analysisMode < 0 || analysisMode > 2) return resInvalidConfiguration;
    const auto on = [this](Option option) { return m_options[option] != 0; };
    if (analysisMode != 2) {
        const uint64_t limit = uint64_t(m_options[sectorLimit]);
        m_workSet.insert({0, limit});
        if (on(analyzeMBR)) m_mbrSet.insert({0, limit});
        if (on(analyzeEBR)) m_ebrSet.insert({0, limit});
        insertBootSectorRange({0, limit});
        if (analysisMode == 1) {
            // Card formatters start the first partition on an erase boundary
            // of 4 MiB or more; a wiped partition table leaves it there.
            for (uint64_t start : cardPartitionStarts)
                if (start >= limit && start < m_sectorCount) {
                    m_workSet.insert({start, 1});
                    insertBootSectorRange({start, 1});
                }
        }
        m_expectedBootSectors.push_back(0);
    } else {
        addSearchAnalyzers();
    }
    m_state = stateRunning;
    return resOK;
}

void LayoutAnalyzerImpl::addSearchAnalyzers() {
    const auto on = [this](Option option) { return m_options[option] != 0; };
    m_workSet.insert({0, m_sectorCount});
    if (on(analyzeMBR)) m_analyzers.push_back(std::make_unique<AnalyzerMBRPartitionScheme>());
    if (on(analyzeFAT12BootSector) || on(analyzeFAT16BootSector))
        m_analyzers.push_back(std::make_unique<AnalyzerFAT1XBootSector>());
    if (on(analyzeFAT32BootSector)) m_analyzers.push_back(std::make_unique<AnalyzerFAT32BootSector>());
    if (on(analyzeFAT12Table)) m_analyzers.push_back(std::make_unique<AnalyzerFAT12Table>());
    if (on(analyzeFAT16Table)) m_analyzers.push_back(std::make_unique<AnalyzerFAT16Table>());
    if (on(analyzeFAT32Table)) m_analyzers.push_back(std::make_unique<AnalyzerFAT32Table>());
    if (on(analyzeFATDirectory)) m_analyzers.push_back(std::make_unique<AnalyzerFATDirectory>());
}

bool LayoutAnalyzerImpl::startSearchForLostVolumes() {
    // A volume found where the sector stands (a FAT32 volume from its backup
    // boot sector) is no loss; nor is the first sector when a volume was found
    // elsewhere (a card's partition at its usual start): it held the
    // partition table.
    std::erase_if(m_unreadableBootSectors, [&](uint64_t sector) {
        return (sector == 0 && !m_results.empty()) ||
               std::any_of(m_results.begin(), m_results.end(),
                           [&](const FileSystemInfo& r) { return r.firstSector == sector; });
    });
    if (m_unreadableBootSectors.empty()) return false;
    KX_LOG(Log::llNotice) << "Boot sector at sector " << m_unreadableBootSectors.front()
                          << " unreadable: the medium is searched for its volume";
    m_searchAfterLoss = true;
    m_resultsBeforeSearch = m_results.size();
    m_workSet.clear();
    addSearchAnalyzers();
    m_position = 0;
    return true;
}

void LayoutAnalyzerImpl::insertBootSectorRange(SectorRange range) {
    static constexpr Option switches[] = {analyzeFAT12BootSector, analyzeFAT16BootSector, analyzeFAT32BootSector};
    for (int32_t kind = 1; kind <= 3; ++kind)
        if (m_options[switches[kind - 1]] != 0) m_bootSectorSets[kind].insert(range);
}

ResultCode LayoutAnalyzerImpl::step() {
    if (m_state != stateRunning) return resInactive;
    if (searching()) {
        const uint64_t p = m_position;
        const uint64_t granule = std::max<uint64_t>(getMaxDataLength() / 512, 1);
        uint64_t pieceEnd = alignOffset(p * 512) == p * 512 ? p + granule : p + 1;
        pieceEnd = std::min(pieceEnd, m_sectorCount);
        while (m_position < pieceEnd)
            if (!analyzeSector()) ++m_position;
        if (m_position >= m_sectorCount) runPasses();
    } else if (m_position < m_sectorCount) {
        // An empty medium ends at once: there is no sector 0 to read.
        if (!m_workSet.contains({m_position, 1})) {
            const uint64_t next = m_workSet.nextStart(m_position);
            m_position = next == SectorRangeSet::none ? m_sectorCount : next;
        } else {
            // Unreadable blocks come as zeros: a boot sector expected there
            // was not read.
            const uint64_t defects = getDefectiveBlocksServed();
            if (!(m_mbrSet.contains({m_position, 1}) && analyzeMBRAt(m_position)) && !m_bootSectorSets.empty()) {
                uint32_t mask = 0;
                for (const auto& [kind, set] : m_bootSectorSets)
                    if (set.contains({m_position, 1})) mask |= 1u << kind;
                if (mask) analyzeBootSectorAt(mask, m_position);
            }
            if (getDefectiveBlocksServed() != defects &&
                std::find(m_expectedBootSectors.begin(), m_expectedBootSectors.end(), m_position) !=
                    m_expectedBootSectors.end())
                m_unreadableBootSectors.push_back(m_position);
            ++m_position;
        }
        if (m_position >= m_sectorCount && startSearchForLostVolumes()) return resOK;
    }
    if (m_position >= m_sectorCount) {
        m_position = m_sectorCount;
        m_state = stateDone;
        logResults();
    }
    return resOK;
}

void LayoutAnalyzerImpl::finishHere() {
    if (m_state != stateRunning) return;
    if (!searching() && startSearchForLostVolumes()) return;
    if (searching()) runPasses();
    m_position = m_sectorCount;
    m_state = stateDone;
    logResults();
}

void LayoutAnalyzerImpl::logResults() const {
    KX_LOG(Log::llDebug) << "LayoutAnalyzer result:";
    for (const FileSystemInfo& info : m_results) KX_LOG(Log::llDebug) << "  " << info.toString();
    KX_LOG(Log::llDebug) << "Done";
}

void LayoutAnalyzerImpl::end() {
    m_results.clear();
    m_workSet.clear();
    m_mbrSet.clear();
    m_ebrSet.clear();
    m_bootSectorSets.clear();
    m_coveredSet.clear();
    m_analyzers.clear();
    m_mbrAnalyzer.reset();
    m_skipUntil.clear();
    m_components.clear();
    m_backupSectors.clear();
    m_expectedBootSectors.clear();
    m_unreadableBootSectors.clear();
    m_searchAfterLoss = false;
    m_resultsBeforeSearch = 0;
    m_position = 0;
    m_sectorCount = 0;
    m_state = stateIdle;
    resetOptions();
}

bool LayoutAnalyzerImpl::analyzeMBRAt(uint64_t sector) {
    const uint8_t* data = sectorData(sector);
    if (!data) return false;
    if (!m_mbrAnalyzer) m_mbrAnalyzer = std::make_unique<AnalyzerMBRPartitionScheme>();
    std::unique_ptr<Component> found = m_mbrAnalyzer->analyze(data, sector, *this);
    if (!found) return false;
    if (found->getType() != ctMasterBootRecord) {
        KX_LOG(Log::llError) << "Unhandled component type " << found->getType();
        return false;
    }
    auto* master = static_cast<ComponentMasterBootRecord*>(found.get());
    std::vector<uint64_t> starts;
    for (const PartitionEntry& entry : master->getPartitions())
        if (!isExtendedPartitionType(entry.type)) starts.push_back(sector + entry.start);
    for (const std::unique_ptr<Component>& child : master->takeChildren()) {
        if (child->getType() != ctExtendedBootRecord) {
            KX_LOG(Log::llError) << "Unhandled component type " << child->getType();
            continue;
        }
        const auto& ebr = static_cast<const ComponentExtendedBootRecord&>(*child);
        if (ebr.hasPartition() && !isExtendedPartitionType(ebr.getPartitionType()))
            starts.push_back(sector + ebr.getPartitionStart());
    }
    for (uint64_t start : starts) {
        m_expectedBootSectors.push_back(start);
        insertBootSectorRange({start, 1});
        m_workSet.insert({start, 1});
    }
    return true;
}

bool LayoutAnalyzerImpl::analyzeBootSectorAt(uint32_t mask, uint64_t sector) {
    const uint8_t* data = sectorData(sector);
    if (!data) return false;
    std::unique_ptr<Component> bootSector;
    if (mask & 0x6) {
        bootSector = AnalyzerFAT1XBootSector().analyze(data, sector, *this);
        if (bootSector && !(mask & (1u << bootSector->getType()))) bootSector.reset();
    }
    if (!bootSector) {
        if (!(mask & 0x8)) return false;
        data = sectorData(sector);
        if (!data) return false;
        bootSector = AnalyzerFAT32BootSector().analyze(data, sector, *this);
        if (bootSector && bootSector->getType() != ctFAT32BootSector) {
            KX_LOG(Log::llError) << "Unhandled component type " << bootSector->getType();
            return false;
        }
        if (!bootSector) return false;
    }
    uint64_t endSector = 0;
    addBootSectorRecord(static_cast<const ComponentFATBootSector&>(*bootSector), endSector);
    const uint64_t window = uint64_t(m_options[followWindow]);
    if (endSector != 0 && window != 0) {
        m_workSet.insert({endSector, window});
        insertBootSectorRange({endSector, window});
    }
    return true;
}

void LayoutAnalyzerImpl::addBootSectorRecord(const ComponentFATBootSector& bootSector, uint64_t& endSector) {
    uint64_t volumeStart = bootSector.getSector();
    if (bootSector.getType() == ctFAT32BootSector) {
        // A backup copy found where the primary is lost describes the volume
        // that starts `backup` sectors before it: its FAT lies there.
        const auto& fat32 = static_cast<const ComponentFAT32BootSector&>(bootSector);
        const uint64_t backup = fat32.toSectors512(fat32.getBackupBootSector());
        const uint64_t reserved = bootSector.getFATSectors512();
        if (backup != 0 && volumeStart >= backup) {
            // The backup of a volume recorded from its primary: a FAT sector
            // of many one-cluster files can look like a FAT's first sector.
            for (const FileSystemInfo& known : m_results)
                if (known.firstSector == volumeStart - backup && known.type == bootSector.getType()) {
                    m_backupSectors[volumeStart] = known.firstSector;
                    endSector = known.endSector;
                    return;
                }
            // The copy stands `backup` sectors into its volume, so the FAT
            // lies where that volume's reserved sectors end. Read from the
            // copy's own sector instead, the FAT would be met `backup` sectors
            // into itself, where a sector of one-cluster files starts with
            // two end marks like a FAT's first sector: the shifted reading
            // comes first. A primary read so meets its own reserved sectors,
            // where no FAT starts.
            const uint8_t* shifted = sectorData(volumeStart - backup + reserved);
            if (shifted && isFAT32FirstSector(shifted)) {
                m_backupSectors[volumeStart] = volumeStart - backup;
                volumeStart -= backup;
            }
        }
    }
    // The backup copy of a volume already recorded (modes 0 and 1 meet it in
    // their first sectors) would list every file twice.
    for (const FileSystemInfo& known : m_results)
        if (known.firstSector == volumeStart && known.type == bootSector.getType()) {
            endSector = known.endSector;
            return;
        }
    endSector = FileSystemInfo::fromBootSector(bootSector, m_results, volumeStart);
}

bool LayoutAnalyzerImpl::analyzeSector() {
    if (m_coveredSet.contains({m_position, 1})) return false;
    // One read per sector: analyzers read further sectors through the view,
    // which may reuse the buffer of this one, so each gets the copy.
    const uint8_t* data = sectorData(m_position);
    if (!data) return false;  // an unreadable sector is passed over
    std::array<uint8_t, 512> sector;
    std::copy(data, data + 512, sector.begin());
    bool found = false;
    for (const std::unique_ptr<Analyzer>& analyzer : m_analyzers) {
        auto skip = m_skipUntil.find(analyzer.get());
        if (skip != m_skipUntil.end()) {
            if (skip->second > m_position) continue;
            m_skipUntil.erase(skip);
        }
        std::unique_ptr<Component> component = analyzer->analyze(sector.data(), m_position, *this);
        if (!component) continue;
        const uint64_t length = component->getSectorCount();
        const uint64_t next = m_position + (length == 0 ? 1 : length);
        for (std::unique_ptr<Component>& child : component->takeChildren()) {
            if (child->occupiesExtent()) m_coveredSet.insert({child->getSector(), child->getSectorCount()});
            const uint64_t childSector = child->getSector();
            m_components.emplace(childSector, std::move(child));
        }
        if (isBootSectorType(component->getType())) {
            uint64_t unused = 0;
            addBootSectorRecord(static_cast<const ComponentFATBootSector&>(*component), unused);
            // A backup whose primary is lost stands for it where its volume
            // starts, so the passes meet the volume as they meet a primary.
            auto placed = m_backupSectors.find(m_position);
            if (placed != m_backupSectors.end() && m_components.count(placed->second) == 0)
                m_components.emplace(placed->second,
                                     std::make_unique<ComponentFAT32BootSector>(placed->second, sector.data()));
        }
        const bool occupies = component->occupiesExtent();
        m_components.emplace(m_position, std::move(component));
        if (occupies) {
            m_position = next;
            return true;
        }
        m_skipUntil[analyzer.get()] = next;
        found = true;
    }
    if (found) ++m_position;
    return found;
}

}  // namespace FileSystems

// The reconstruction after a mode-2 scan --------------------------------------

namespace FileSystems {

namespace {

using Candidates = std::multimap<uint64_t, std::unique_ptr<PotentialLayout>>;
// Root directory sizes in entries: the powers of two formatters choose (1024
// for a root that fills a cluster of 32 KiB), and the 112 and 224 of 720 KiB
// and 1.44 MiB floppies.
constexpr uint32_t rootEntryChoices[] = {32, 64, 112, 128, 224, 256, 512, 1024, 2048};

bool isRootGap(uint64_t sectors) {
    for (uint32_t entries : rootEntryChoices)
        if (sectors == entries * 32 / 512) return true;
    return false;
}

uint64_t fat1xEntriesIn(bool fat12, uint64_t sectors) { return fat12 ? sectors * 4096 / 12 : sectors * 256; }

void logCandidates(const char* heading, const Candidates& candidates) {
    if (!debugLogOn()) return;
    KX_LOG(Log::llDebug) << heading;
    for (const auto& [start, candidate] : candidates) {
        KX_LOG(Log::llDebug) << "  " << candidate->toString();
        for (const ComponentFATDirectory* directory : candidate->directories)
            KX_LOG(Log::llDebug) << "    " << directory->toString();
    }
}

void logPass(int pass) {
    KX_LOG(Log::llDebug) << "=========================== Pass " << pass
                         << " Begin ===========================";
}

std::unique_ptr<PotentialLayout> fromBootSectorComponent(const ComponentFATBootSector& boot) {
    auto candidate = std::make_unique<PotentialLayout>();
    candidate->type = boot.getType();
    candidate->bootSector = &boot;
    candidate->ClusterSize = boot.getClusterSize();
    candidate->DataStart = boot.getSector() + boot.getDataSectors512();
    candidate->MinEOF = candidate->MaxEOF =
        candidate->DataStart + uint64_t(boot.getClusterCount()) * boot.getClusterSize() / 512;
    candidate->logAdded();
    return candidate;
}

// The boot-sector tests shared by both table kinds.
bool bootSectorFitsTable(const ComponentFATBootSector& boot, int32_t bootType, uint64_t tableSector,
                         uint64_t tableLength) {
    return boot.getType() == bootType && boot.getSector() + boot.getFATSectors512() == tableSector &&
           boot.toSectors512(uint64_t(boot.getFatCount()) * boot.getFatSectors()) == tableLength;
}

bool attachTable(PotentialLayout& candidate, const Component& table) {
    const uint64_t s = table.getSector();
    const uint64_t length = table.getSectorCount();
    const int32_t tableType = table.getType();
    const FileSystemType kind = tableType == ctFAT12Table ? fstFAT12 : tableType == ctFAT16Table ? fstFAT16 : fstFAT32;
    const int32_t bootType = kind;  // boot-sector component numbers equal the kinds
    if (candidate.type != fstUnknown && candidate.type != kind) return false;
    if (kind == fstFAT32) {
        if (s + length != candidate.DataStart) return false;
        if (candidate.ClusterSize < 512 || candidate.ClusterSize > 65536) return false;
    } else {
        if (s + length >= candidate.DataStart) return false;
        // FAT12 cards of 16 to 64 MB are formatted with clusters of 8 to 32 KiB.
        if (candidate.ClusterSize < 512 || candidate.ClusterSize > 65536) return false;
        if (!candidate.bootSector) {
            const uint64_t gap = candidate.DataStart - (s + length);
            if (!isRootGap(gap)) return false;
        }
    }
    if (candidate.bootSector && !bootSectorFitsTable(*candidate.bootSector, bootType, s, length)) return false;
    if (candidate.fatTable) {
        KX_LOG(Log::llError) << "Matching FAT table but already have a table";
        return false;
    }
    candidate.fatTable = &table;
    candidate.type = kind;
    if (debugLogOn()) KX_LOG(Log::llDebug) << candidate.toString() << " - Set FATTable to " << table.toString();
    return true;
}

bool attachToAny(Candidates& candidates, uint64_t dataStart, const Component& table) {
    auto [first, last] = candidates.equal_range(dataStart);
    for (auto it = first; it != last; ++it)
        if (attachTable(*it->second, table)) return true;
    return false;
}

void tablePass1X(Candidates& candidates, const ComponentFAT1XTable& table) {
    const bool fat12 = table.getType() == ctFAT12Table;
    const uint64_t s = table.getSector();
    const uint64_t length = table.getSectorCount();
    for (uint32_t entries : rootEntryChoices)
        if (attachToAny(candidates, s + length + entries * 32 / 512, table)) return;
    const uint64_t copies = table.getCopyCount();
    const uint64_t perCopy = copies ? length / copies : 0;
    // Small cards are formatted FAT12 with clusters up to 64 KiB, as FAT16.
    for (uint32_t k = 512; k <= 65536; k *= 2) {
        for (uint32_t entries : rootEntryChoices) {
            auto candidate = std::make_unique<PotentialLayout>();
            candidate->type = fat12 ? fstFAT12 : fstFAT16;
            candidate->fatTable = &table;
            candidate->ClusterSize = k;
            candidate->DataStart = s + length + entries * 32 / 512;
            candidate->MaxEOF = candidate->DataStart + k * fat1xEntriesIn(fat12, perCopy) / 512;
            candidate->MinEOF = candidate->DataStart + k * fat1xEntriesIn(fat12, perCopy ? perCopy - 1 : 0) / 512;
            candidate->logAdded();
            const uint64_t key = candidate->DataStart;
            candidates.emplace(key, std::move(candidate));
        }
    }
}

void tablePass32(Candidates& candidates, const ComponentFAT32Table& table) {
    const uint64_t dataStart = table.getSector() + table.getSectorCount();
    if (attachToAny(candidates, dataStart, table)) return;
    const uint64_t entries = uint64_t(table.getFATSectors()) * 128;
    for (uint64_t k = 512; k <= 65536; k *= 2) {
        auto candidate = std::make_unique<PotentialLayout>();
        candidate->type = fstFAT32;
        candidate->fatTable = &table;
        candidate->ClusterSize = uint32_t(k);
        candidate->DataStart = dataStart;
        candidate->MaxEOF = dataStart + k * entries / 512;
        candidate->MinEOF = dataStart + k * (entries >= 128 ? entries - 128 : 0) / 512;
        candidate->logAdded();
        candidates.emplace(dataStart, std::move(candidate));
    }
}

bool directoryFits(const PotentialLayout& candidate, const ComponentFATDirectory& directory, bool relaxed) {
    const auto& f = directory.getFields();
    const uint64_t ds = directory.getSector();
    const uint64_t dl = directory.getSectorCount();
    const uint64_t sc = candidate.ClusterSize / 512;
    if (sc == 0 || dl < sc || f.HighCluster > candidate.highestCluster()) return false;
    const auto selfAt = [&] {
        return candidate.DataStart + (uint64_t(f.SelfReference) - 2) * candidate.ClusterSize / 512 == ds;
    };
    if (candidate.type == fstFAT32) {
        if (ds < candidate.DataStart || ds + dl > candidate.MaxEOF) return false;
        if (f.SelfReference != 0) return f.SelfReference >= 2 && selfAt();
        if (f.Root) return ds == candidate.DataStart;
        return relaxed;
    }
    if (ds + f.ValidCount > candidate.MaxEOF) return false;
    if (ds >= candidate.DataStart) {
        if (f.SelfReference != 0) return f.SelfReference >= 2 && selfAt();
        return relaxed;
    }
    // Before the data area lies only the fixed root, which names no cluster
    // of its own: a directory whose "." does is a subdirectory.
    if (f.SelfReference != 0) return false;
    if (candidate.bootSector) {
        const auto* boot = candidate.bootSector;
        return boot->getType() != ctFAT32BootSector &&
               ds == boot->getSector() + static_cast<const ComponentFAT1XBootSector*>(boot)->getRootSectors512();
    }
    // The root starts right after the table (a root of up to 2,048 entries,
    // as formatters give 64 KiB clusters), or within 512 entries of the data.
    const bool afterTable =
        candidate.fatTable && ds == candidate.fatTable->getSector() + candidate.fatTable->getSectorCount();
    return (afterTable || (candidate.DataStart >= 32 && ds >= candidate.DataStart - 32)) &&
           ds + 2 <= candidate.DataStart && ds + f.ValidCount <= candidate.DataStart;
}

bool attachDirectory(Candidates& candidates, const ComponentFATDirectory& directory, bool relaxed) {
    bool attached = false;
    // Strictly, a directory that names no cluster of its own (a fixed root)
    // fits every cluster size alike: it goes first to a candidate that other
    // evidence (a boot sector, directories) already supports.
    const bool preferSupported = !relaxed && directory.getFields().SelfReference == 0;
    for (int round = preferSupported ? 0 : 1; round < 2 && !attached; ++round) {
        auto it = candidates.upper_bound(directory.getSector() + 32);
        while (it != candidates.begin()) {
            --it;
            PotentialLayout& candidate = *it->second;
            if (round == 0 && !candidate.bootSector && candidate.directories.empty()) continue;
            if (candidate.type == fstUnknown || !directoryFits(candidate, directory, relaxed)) continue;
            candidate.directories.push_back(&directory);
            if (debugLogOn())
                KX_LOG(Log::llDebug) << candidate.toString() << " - added directory " << directory.toString();
            attached = true;
            if (!relaxed) break;
        }
    }
    return attached;
}

std::unique_ptr<PotentialLayout> fromDirectoryGroup(uint64_t d, uint32_t k,
                                                    const std::vector<const ComponentFATDirectory*>& group) {
    uint64_t h = 0;
    uint64_t z = 0;
    for (const ComponentFATDirectory* directory : group)
        if (directory->getFields().HighCluster > h) {
            h = directory->getFields().HighCluster;
            z = directory->getFields().HighClusterSize;
        }
    auto candidate = std::make_unique<PotentialLayout>();
    candidate->DataStart = d;
    candidate->ClusterSize = k;
    candidate->MinEOF = d + (h >= 2 ? (h - 2) * k / 512 : 0);
    candidate->MaxEOF = d + (h * k + z) / 512;
    candidate->type = h >= 65520 ? fstFAT32 : h >= 4080 ? fstFAT16 : fstFAT12;
    if (candidate->type == fstFAT12) candidate->MaxEOF = std::min<uint64_t>(candidate->MaxEOF, d + uint64_t(4078) * k / 512);
    if (candidate->type == fstFAT16) candidate->MaxEOF = std::min<uint64_t>(candidate->MaxEOF, d + uint64_t(65518) * k / 512);
    candidate->directories = group;
    candidate->logAdded();
    return candidate;
}

float scoreOf(const PotentialLayout& candidate) {
    float score = candidate.bootSector ? 1.0f : 0.5f;
    if (!candidate.fatTable) score *= 0.8f;
    const size_t n = candidate.directories.size();
    // Fewer directories are weaker evidence; the factor reaches 1 at eight.
    if (n < 8) score *= float(n + 8) / 16.0f;
    return score;
}

void addDirectoryRanges(const PotentialLayout& candidate, FileSystemInfo& record) {
    for (const ComponentFATDirectory* directory : candidate.directories) {
        const uint64_t ds = directory->getSector();
        if (ds >= record.firstSector && ds <= record.endSector)
            record.SR.insert({ds - record.firstSector, directory->getSectorCount()});
    }
}

bool recordFromCandidate(const PotentialLayout& candidate, FileSystemInfo& record) {
    if (candidate.type == fstUnknown || candidate.ClusterSize == 0) return false;
    record.type = candidate.type;
    record.BlockSize = candidate.ClusterSize;
    record.BlockCount =
        candidate.MaxEOF > candidate.DataStart ? (candidate.MaxEOF - candidate.DataStart) * 512 / candidate.ClusterSize : 0;
    record.endSector = candidate.MaxEOF;
    record.Score = scoreOf(candidate);
    const auto* boot = candidate.bootSector;
    const Component* table = candidate.fatTable;
    if (candidate.type == fstFAT32) {
        if (boot) {
            record.firstSector = boot->getSector();
            record.fat32.NumberOfFATs = boot->getFatCount();
            record.fat32.LengthOfFAT = boot->toSectors512(boot->getFatSectors()) * 512;
            record.fat32.OffsetOfFirstFAT = boot->getFATSectors512() * 512;
            if (boot->getType() == ctFAT32BootSector || boot->getType() == ctFAT32BackupBootSector)
                record.fat32.ActiveFAT = static_cast<const ComponentFAT32BootSector*>(boot)->getActiveFAT();
        } else if (table) {
            const auto* fat = static_cast<const ComponentFAT32Table*>(table);
            record.firstSector = table->getSector();
            record.fat32.NumberOfFATs = fat->getFATCount();
            record.fat32.LengthOfFAT = uint64_t(fat->getFATSectors()) * 512;
        } else {
            record.firstSector = candidate.DataStart;
        }
        // The root's cluster follows from where it lies; a root has no "."
        // entry to name it.
        record.fat32.RootDirectoryCluster = 2;
        for (const ComponentFATDirectory* directory : candidate.directories)
            if (directory->getFields().Root && directory->getSector() >= candidate.DataStart) {
                record.fat32.RootDirectoryCluster =
                    uint32_t((directory->getSector() - candidate.DataStart) * 512 / candidate.ClusterSize + 2);
                break;
            }
    } else if (boot) {
        const auto* fat1x = static_cast<const ComponentFAT1XBootSector*>(boot);
        record.firstSector = boot->getSector();
        record.fat1x.NumberOfFATs = boot->getFatCount();
        record.fat1x.LengthOfFAT = uint32_t(boot->toSectors512(boot->getFatSectors()) * 512);
        record.fat1x.OffsetOfFirstFAT = uint32_t(boot->getFATSectors512() * 512);
        record.fat1x.OffsetOfRootDirectory = uint32_t(fat1x->getRootSectors512() * 512);
        record.fat1x.LengthOfRootDirectory = uint32_t(fat1x->toSectors512(fat1x->getRootDirectorySectors()) * 512);
    } else if (table) {
        const auto* fat = static_cast<const ComponentFAT1XTable*>(table);
        record.firstSector = table->getSector();
        record.fat1x.NumberOfFATs = uint32_t(fat->getCopyCount());
        record.fat1x.LengthOfFAT = uint32_t(fat->getSectorsPerCopy() * 512);
        record.fat1x.OffsetOfRootDirectory = uint32_t(table->getSectorCount() * 512);
        record.fat1x.LengthOfRootDirectory =
            uint32_t((candidate.DataStart - table->getSector() - table->getSectorCount()) * 512);
    } else {
        record.firstSector = candidate.DataStart;
    }
    record.RelativeDataSector = candidate.DataStart - record.firstSector;
    addDirectoryRanges(candidate, record);
    return true;
}

// One volume per FAT: a table found inside the FAT area of a volume whose
// boot sector was read is part of that volume (a copy whose first sector could
// not be read is met as a table of its own), and of the candidates one table
// gave (one per cluster size and root size) only the one the structures
// support best is kept, with the folders of the others that fit it: the most
// folders whose "." names their own cluster there, then the largest fixed root
// whose sectors all hold directory entries (or none), then the largest
// clusters that still fit in the medium. Each kept would otherwise write the
// volume's tree again, with bytes read on another grid. A table none of whose
// candidates holds a folder is left to the pass that drops such candidates.
void keepOneVolumePerTable(Candidates& candidates, uint64_t sectorCount,
                           const std::function<bool(uint64_t)>& holdsEntries) {
    std::vector<std::pair<uint64_t, uint64_t>> fatAreas;  // [boot sector, data start)
    for (const auto& entry : candidates)
        if (entry.second->bootSector)
            fatAreas.emplace_back(entry.second->bootSector->getSector(), entry.second->DataStart);
    const auto inFatArea = [&](uint64_t sector) {
        return std::any_of(fatAreas.begin(), fatAreas.end(),
                           [&](const auto& area) { return sector > area.first && sector < area.second; });
    };
    std::erase_if(candidates, [&](const auto& entry) {
        return !entry.second->bootSector && entry.second->fatTable && inFatArea(entry.second->fatTable->getSector());
    });
    const auto selfNamed = [](const PotentialLayout& c) {
        return std::count_if(c.directories.begin(), c.directories.end(),
                             [](const ComponentFATDirectory* d) { return d->getFields().SelfReference >= 2; });
    };
    // A fixed root reaching into the data area is no root.
    const auto rootHoldsEntries = [&](const PotentialLayout& c) {
        if (c.type == fstFAT32) return true;
        for (uint64_t sector = c.fatTable->getSector() + c.fatTable->getSectorCount(); sector < c.DataStart; ++sector)
            if (!holdsEntries(sector)) return false;
        return true;
    };
    const auto key = [&](const PotentialLayout& c) {
        const bool fits = c.MinEOF <= sectorCount;
        return std::make_tuple(selfNamed(c), rootHoldsEntries(c), c.DataStart, fits, fits ? c.ClusterSize : 0u);
    };
    std::map<const Component*, std::vector<PotentialLayout*>> groups;
    for (const auto& entry : candidates)
        if (!entry.second->bootSector && entry.second->fatTable) groups[entry.second->fatTable].push_back(entry.second.get());
    std::set<const PotentialLayout*> dropped;
    for (auto& [table, group] : groups) {
        if (group.size() < 2 || std::all_of(group.begin(), group.end(), [](const PotentialLayout* c) {
                return c->directories.empty();
            }))
            continue;
        PotentialLayout* best = group.front();
        auto bestKey = key(*best);
        for (PotentialLayout* c : group)
            if (auto k = key(*c); k > bestKey) best = c, bestKey = k;
        std::set<const ComponentFATDirectory*> held(best->directories.begin(), best->directories.end());
        for (PotentialLayout* c : group) {
            if (c == best) continue;
            for (const ComponentFATDirectory* d : c->directories)
                if (held.count(d) == 0 && directoryFits(*best, *d, true)) {
                    best->directories.push_back(d);
                    held.insert(d);
                }
            dropped.insert(c);
        }
    }
    std::erase_if(candidates, [&](const auto& entry) { return dropped.count(entry.second.get()) != 0; });
}

}  // namespace

void LayoutAnalyzerImpl::runPasses() {
    const bool logging = debugLogOn();
    if (logging) {
        KX_LOG(Log::llDebug) << "Component list:";
        for (const auto& [sector, component] : m_components) KX_LOG(Log::llDebug) << "  " << component->toString();
    }

    Candidates candidates;
    std::vector<const ComponentFATDirectory*> directories;
    logPass(1);
    for (const auto& [sector, component] : m_components) {
        switch (component->getType()) {
        case ctFAT12BootSector:
        case ctFAT16BootSector:
        case ctFAT32BootSector: {
            // A backup's volume was recorded where it starts, when it was met.
            if (m_backupSectors.count(sector) != 0) break;
            auto candidate = fromBootSectorComponent(static_cast<const ComponentFATBootSector&>(*component));
            const uint64_t key = candidate->DataStart;
            candidates.emplace(key, std::move(candidate));
            break;
        }
        case ctFAT12Table:
        case ctFAT16Table:
            tablePass1X(candidates, static_cast<const ComponentFAT1XTable&>(*component));
            break;
        case ctFAT32Table:
            tablePass32(candidates, static_cast<const ComponentFAT32Table&>(*component));
            break;
        case ctFATDirectory:
            directories.push_back(static_cast<const ComponentFATDirectory*>(component.get()));
            break;
        default:
            break;
        }
    }
    logCandidates("Layout list after pass 1:", candidates);

    logPass(2);
    // Directories that name their own cluster first: they settle the cluster
    // grid that the others are then held to.
    std::erase_if(directories, [&](const ComponentFATDirectory* d) {
        return d->getFields().SelfReference != 0 && attachDirectory(candidates, *d, false);
    });
    std::erase_if(directories, [&](const ComponentFATDirectory* d) { return attachDirectory(candidates, *d, false); });
    logCandidates("Layout list after pass 2:", candidates);

    logPass(3);
    if (!directories.empty()) {
        // Two directories pair when both "." clusters put cluster 2 at the same
        // sector for the same cluster size, with different clusters. So each
        // directory is filed under the (data start, cluster size) of every
        // cluster size, and a key's group holds its directories when they name
        // at least two clusters: the pairs without trying every pair.
        std::map<std::pair<uint64_t, uint32_t>, std::vector<const ComponentFATDirectory*>> groups;
        for (const ComponentFATDirectory* d : directories) {
            const uint64_t self = d->getFields().SelfReference;
            if (self < 2) continue;
            for (uint64_t k = 1024; k <= 65536; k *= 2) {
                if (d->getSector() * 512 < k * (self - 2)) continue;
                groups[{(d->getSector() * 512 - k * (self - 2)) / 512, uint32_t(k)}].push_back(d);
            }
        }
        std::set<const ComponentFATDirectory*> paired;
        for (auto& [key, group] : groups) {
            const uint32_t firstSelf = group.front()->getFields().SelfReference;
            const bool pairs = std::any_of(group.begin(), group.end(), [&](const ComponentFATDirectory* d) {
                return d->getFields().SelfReference != firstSelf;
            });
            if (!pairs) continue;
            std::vector<const ComponentFATDirectory*> members = group;
            std::sort(members.begin(), members.end(),
                      [](const auto* a, const auto* b) { return a->getSector() < b->getSector(); });
            for (const ComponentFATDirectory* d : members) paired.insert(d);
            candidates.emplace(key.first, fromDirectoryGroup(key.first, key.second, members));
        }
        std::erase_if(directories, [&](const ComponentFATDirectory* d) { return paired.count(d) != 0; });
    }
    logCandidates("Layout list after pass 3:", candidates);

    logPass(4);
    std::erase_if(directories, [&](const ComponentFATDirectory* d) { return attachDirectory(candidates, *d, true); });
    logCandidates("Layout list after pass 4:", candidates);

    logPass(5);
    DirectorySectorValidator validator;
    std::map<uint64_t, bool> holdsEntries;  // each sector judged once, however many candidates ask
    keepOneVolumePerTable(candidates, m_sectorCount, [&](uint64_t sector) {
        auto [known, added] = holdsEntries.emplace(sector, false);
        if (added) {
            const uint64_t defects = getDefectiveBlocksServed();
            const uint8_t* data = sectorData(sector);
            known->second = data && getDefectiveBlocksServed() == defects && validator.validate(data) != dsInvalid;
        }
        return known->second;
    });
    std::erase_if(candidates, [](const auto& entry) {
        return !entry.second->bootSector && entry.second->directories.empty();
    });
    logCandidates("Layout list after pass 5:", candidates);

    logPass(6);
    for (const auto& entry : candidates) {
        // Named copies: lambdas capturing structured bindings need a newer clang.
        const auto& dataStart = entry.first;
        const auto& candidate = entry.second;
        auto known = std::find_if(m_results.begin(), m_results.end(), [&](const FileSystemInfo& r) {
            return r.firstSector + r.RelativeDataSector == dataStart && r.BlockSize == candidate->ClusterSize &&
                   r.type == candidate->type;
        });
        if (known != m_results.end()) {
            addDirectoryRanges(*candidate, *known);
            continue;
        }
        FileSystemInfo record;
        if (recordFromCandidate(*candidate, record))
            m_results.push_back(std::move(record));
        else
            KX_LOG(Log::llError) << "Could not create FSI from " << candidate->toString();
    }

    for (const ComponentFATDirectory* directory : directories) {
        const uint64_t ds = directory->getSector();
        for (FileSystemInfo& record : m_results) {
            if (ds < record.firstSector || ds >= record.endSector || record.BlockSize == 0) continue;
            const uint64_t offset = (ds - record.firstSector - record.RelativeDataSector) * 512;
            if (offset % record.BlockSize == 0)
                record.SR.insert({ds - record.firstSector, directory->getSectorCount()});
        }
    }
}

}  // namespace FileSystems
