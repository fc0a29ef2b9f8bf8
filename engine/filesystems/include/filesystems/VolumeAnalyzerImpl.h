#pragma once
// Rebuilds the volumes a layout analysis found: one scanner per FAT volume,
// each over a window of the medium, all driven through the medium in one pass
// of ascending sectors, then each volume's tree assembled at the end.
//
// The view is not owned and must outlive the analyzer. One thread at a time;
// the rebuilt volumes stay valid from the last step until end().
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "filesystems/ClippedSubsetDataView.h"
#include "filesystems/DataViewDelegate.h"
#include "filesystems/FSScanner.h"
#include "filesystems/FileSystemInfo.h"
#include "filesystems/VolumeImpl.h"
#include "framework/ResultCode.h"

namespace FileSystems {

class LayoutAnalyzerImpl;

class VolumeAnalyzerImpl : public Utils::DataViewDelegate {
public:
    static constexpr int32_t stateIdle = 0;
    static constexpr int32_t stateRunning = 1;
    static constexpr int32_t stateDone = 2;

    explicit VolumeAnalyzerImpl(Utils::DataView* view) : DataViewDelegate(view) {}
    ~VolumeAnalyzerImpl() override;

    void setSettings(const VolumeScanSettings& settings) { m_settings = settings; }
    const VolumeScanSettings& getSettings() const { return m_settings; }

    ResultCode addVolume(const FileSystemInfo& fileSystem);
    ResultCode removeVolume(uint32_t index);
    ResultCode setLayouts(const LayoutAnalyzerImpl& layouts);
    ResultCode begin();
    ResultCode step();
    // Ends a running analysis where it stands, as if the medium ended there
    // (one that stopped answering): the directories read so far are linked.
    void finishHere();
    void end();

    int32_t getState() const { return m_state; }
    uint64_t getPosition() const { return m_position; }
    uint64_t getSectorCount() const { return m_sectorCount; }
    uint32_t getVolumeCount() const { return uint32_t(m_volumes.size()); }
    const FileSystemInfo& getFileSystem(uint32_t index) const { return m_volumes.at(index).fileSystem; }
    // The rebuilt volume, null when the entry got no scanner.
    const VolumeImpl* getVolume(uint32_t index) const { return m_volumes.at(index).volume.get(); }
    const FSScanner* getScanner(uint32_t index) const { return m_volumes.at(index).scanner.get(); }

private:
    struct Entry {
        FileSystemInfo fileSystem;
        std::unique_ptr<Utils::ClippedSubsetDataView> window;
        std::unique_ptr<FSScanner> scanner;
        std::unique_ptr<VolumeImpl> volume;
    };

    void createScanner(Entry& entry);

    VolumeScanSettings m_settings;
    std::vector<Entry> m_volumes;
    std::map<std::pair<uint64_t, uint32_t>, bool> m_schedule;
    uint64_t m_position = 0;
    uint64_t m_sectorCount = 0;
    int32_t m_state = stateIdle;
};

}  // namespace FileSystems
