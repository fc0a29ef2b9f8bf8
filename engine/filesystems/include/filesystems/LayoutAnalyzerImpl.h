#pragma once
// Finds the FAT12, FAT16 and FAT32 volumes of a medium. Modes 0 and 1 follow
// the partition table and boot sectors and read only the sectors they name;
// mode 2 examines every sector with every enabled structure analyzer and then
// rebuilds volumes whose boot sector is lost from their FATs and directories.
// When modes 0 and 1 cannot read a boot sector where one is expected (the
// medium's first sector, a partition's start) and no volume starts there,
// they go on as mode 2 does: the volume is searched for by its other
// structures.
//
// The analyzer is itself a view of the medium (the structure analyzers read
// through it). Sector numbers count 512-byte units from the view's start.
// The view is not owned and must outlive the analyzer. One thread at a time.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "filesystems/Analyzers/Analyzer.h"
#include "filesystems/Component.h"
#include "filesystems/DataViewDelegate.h"
#include "filesystems/FileSystemInfo.h"
#include "filesystems/SectorRangeSet.h"
#include "framework/ResultCode.h"

namespace FileSystems {

class ComponentFATBootSector;

class LayoutAnalyzerImpl : public Utils::DataViewDelegate {
public:
    enum Option : uint32_t {
        mode = 0,
        analyzeMBR,
        analyzeEBR,
        analyzeFAT12BootSector,
        analyzeFAT16BootSector,
        analyzeFAT32BootSector,
        analyzeFAT12Table,
        analyzeFAT16Table,
        analyzeFAT32Table,
        analyzeFATDirectory,
        sectorLimit,
        followWindow,
        optionCount
    };
    static constexpr int32_t stateIdle = 0;
    static constexpr int32_t stateRunning = 1;
    static constexpr int32_t stateDone = 2;

    explicit LayoutAnalyzerImpl(Utils::DataView* view);
    ~LayoutAnalyzerImpl() override;

    // resInvalidParameter for an index past the options; resBusy unless idle.
    ResultCode setOption(uint32_t index, int64_t value);
    int64_t getOption(uint32_t index) const;

    ResultCode begin();
    // One piece of the analysis; resInactive unless running.
    ResultCode step();
    // Ends a running analysis where it stands, as if the medium ended there
    // (one that stopped answering): the layouts found so far are the results.
    // A walk that met an unreadable boot sector first searches the sectors
    // before that point for the lost volume: the analysis then runs on from
    // sector 0, and the caller ends it again where it stands.
    void finishHere();
    // Back to idle: results, sets and components dropped, options reset.
    void end();

    int32_t getState() const { return m_state; }
    uint64_t getPosition() const { return m_position; }
    uint64_t getSectorCount() const { return m_sectorCount; }
    uint32_t getResultCount() const { return uint32_t(m_results.size()); }
    const FileSystemInfo* getResult(uint32_t index) const;
    const std::vector<FileSystemInfo>& getResults() const { return m_results; }
    // Sectors where modes 0 and 1 expected a boot sector that could not be
    // read, and where no volume was found starting, in the order met.
    const std::vector<uint64_t>& getUnreadableBootSectors() const { return m_unreadableBootSectors; }
    // Volumes the search after such a sector found (results past those found
    // before it).
    uint32_t getFoundBySearch() const { return uint32_t(m_results.size() - m_resultsBeforeSearch); }
    // Sectors read so far through this analyzer (each 512-byte request counts).
    uint64_t getSectorsRequested() const { return m_sectorsRequested; }

    const uint8_t* getData(uint64_t offset, uint32_t length) override;

private:
    void resetOptions();
    void addSearchAnalyzers();
    bool searching() const { return m_options[mode] == 2 || m_searchAfterLoss; }
    // At the end of modes 0 and 1: starts the search when a boot sector
    // expected could not be read and no volume starts there; false when none.
    bool startSearchForLostVolumes();
    const uint8_t* sectorData(uint64_t sector);
    bool analyzeMBRAt(uint64_t sector);
    bool analyzeBootSectorAt(uint32_t mask, uint64_t sector);
    bool analyzeSector();
    void addBootSectorRecord(const ComponentFATBootSector& bootSector, uint64_t& endSector);
    void insertBootSectorRange(SectorRange range);
    void runPasses();
    void logResults() const;

    std::array<int64_t, optionCount> m_options{};
    std::vector<FileSystemInfo> m_results;
    SectorRangeSet m_workSet;
    SectorRangeSet m_mbrSet;
    SectorRangeSet m_ebrSet;
    std::map<int32_t, SectorRangeSet> m_bootSectorSets;
    SectorRangeSet m_coveredSet;
    std::vector<std::unique_ptr<Analyzer>> m_analyzers;
    // Modes 0 and 1: one master-record analyzer for the whole analysis, so a
    // chain of extended records is walked once however many records lead in.
    std::unique_ptr<Analyzer> m_mbrAnalyzer;
    std::map<const Analyzer*, uint64_t> m_skipUntil;
    std::multimap<uint64_t, std::unique_ptr<Component>> m_components;
    // Sectors of FAT32 boot sectors taken as the backup of a volume that starts
    // before them -> that volume's first sector: mode 2 builds no volume of
    // their own from them.
    std::map<uint64_t, uint64_t> m_backupSectors;
    // Modes 0 and 1: where a boot sector is expected (the first sector, the
    // partitions' starts), and those that could not be read.
    std::vector<uint64_t> m_expectedBootSectors;
    std::vector<uint64_t> m_unreadableBootSectors;
    bool m_searchAfterLoss = false;
    size_t m_resultsBeforeSearch = 0;
    uint64_t m_position = 0;
    uint64_t m_sectorCount = 0;
    uint64_t m_sectorsRequested = 0;
    int32_t m_state = stateIdle;
};

}  // namespace FileSystems
