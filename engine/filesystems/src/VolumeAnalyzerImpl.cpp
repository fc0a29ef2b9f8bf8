/*
 * Runs FAT scanners over several volumes in a single forward pass across the view. Volumes are
 * added while idle; begin gives each usable one a scanner and schedules its first sector, and step
 * then advances a shared position, visiting the scheduled sectors it has reached. Once the
 * position hits the end of the view, the directories are scanned and the state becomes done. end
 * drops volumes and settings alike, so a new run starts from an empty list.
 */
#include "filesystems/VolumeAnalyzerImpl.h"

#include <algorithm>

#include "filesystems/FSScannerFAT.h"
#include "filesystems/LayoutAnalyzerImpl.h"

namespace FileSystems {

VolumeAnalyzerImpl::~VolumeAnalyzerImpl() { end(); }

ResultCode VolumeAnalyzerImpl::addVolume(const FileSystemInfo& fileSystem) {
    if (m_state != stateIdle) return resBusy;
    m_volumes.push_back(Entry{fileSystem, nullptr, nullptr, nullptr});
    return resOK;
}

ResultCode VolumeAnalyzerImpl::removeVolume(uint32_t index) {
    // The schedule refers to volumes by index, so no entry may be removed during a run.
    if (m_state != stateIdle) return resBusy;
    if (index >= m_volumes.size()) return resOutOfBounds;
    m_volumes.erase(m_volumes.begin() + index);
    return resOK;
}

ResultCode VolumeAnalyzerImpl::setLayouts(const LayoutAnalyzerImpl& layouts) {
    if (m_state != stateIdle) return resBusy;
    if (!m_volumes.empty()) return resNotEmpty;
    for (const FileSystemInfo& info : layouts.getResults()) addVolume(info);
    return resOK;
}

void VolumeAnalyzerImpl::createScanner(Entry& entry) {
    const uint64_t viewBytes = uint64_t(getBlockSize()) * getBlockCount();
    const uint64_t first = entry.fileSystem.firstSector;
    const uint64_t end = entry.fileSystem.endSector;
    // Products held below 2^64: a damaged record cannot wrap the window.
    const uint64_t limit = ~uint64_t(0) / 512;
    const uint64_t begin = std::min(first, limit) * 512;
    const uint64_t stop = std::min(std::min(end, limit) * 512, viewBytes);
    const FileSystemType type = entry.fileSystem.type;
    if (type != fstFAT12 && type != fstFAT16 && type != fstFAT32) return;
    entry.window = std::make_unique<Utils::ClippedSubsetDataView>(this, begin, stop);
    entry.scanner = std::make_unique<FSScannerFAT>(entry.window.get(), m_settings, entry.fileSystem);
    if (entry.scanner->prepare() != resOK) {
        // The scanner was built on a pointer to the window, so it goes first. begin passes over an
        // entry left without a scanner.
        entry.scanner.reset();
        entry.window.reset();
        return;
    }
    entry.volume = std::make_unique<VolumeImpl>(entry.fileSystem);
    entry.scanner->setVolume(entry.volume.get());
}

ResultCode VolumeAnalyzerImpl::begin() {
    if (m_state != stateIdle) return resBusy;
    if (m_volumes.empty()) return resInvalidConfiguration;
    for (uint32_t i = 0; i < m_volumes.size(); ++i) {
        createScanner(m_volumes[i]);
        // The index in the key keeps apart two volumes that start at the same sector.
        if (m_volumes[i].scanner) m_schedule.emplace(std::make_pair(m_volumes[i].fileSystem.firstSector, i), true);
    }
    m_position = 0;
    m_sectorCount = uint64_t(getBlockSize()) * getBlockCount() / 512;
    m_state = stateRunning;
    setReadAhead(m_sectorCount * 512);
    return resOK;
}

ResultCode VolumeAnalyzerImpl::step() {
    if (m_state != stateRunning) return resInactive;
    uint32_t visits = 0;
    const uint32_t maxVisits = 2 * uint32_t(m_volumes.size());
    while (!m_schedule.empty()) {
        // Copied out of the key, since the erase below destroys it.
        auto [sector, index] = m_schedule.begin()->first;
        if (m_position < sector) break;
        m_schedule.erase(m_schedule.begin());
        Entry& entry = m_volumes[index];
        const uint64_t first = entry.fileSystem.firstSector;
        uint64_t next = sector;
        for (;;) {
            entry.scanner->visitSector(sector - first);
            // The scanner counts from its volume's start. Below 2^55, a sector number times 512
            // still fits 64 bits.
            next = (entry.scanner->getNextSector() + first) & ((uint64_t(1) << 55) - 1);
            // Forces progress if the scanner names the same or an earlier sector.
            if (next <= sector) next = sector + 1;
            ++visits;
            // Leaving past maxVisits puts the volume back in the schedule, where another with a
            // lower sector can go first.
            if (visits > maxVisits || next >= m_sectorCount || next > m_position) break;
            sector = next;
        }
        if (m_position < m_sectorCount && next < entry.fileSystem.endSector)
            m_schedule.emplace(std::make_pair(next, index), true);
    }
    if (m_schedule.empty()) {
        m_position = m_sectorCount;
    } else {
        ++m_position;
        // Jumps over sectors no volume wants: from 100, with the earliest entry at 500, straight
        // to 500.
        m_position = std::max(m_position, m_schedule.begin()->first.first);
    }
    if (m_position >= m_sectorCount) finishHere();
    return resOK;
}

void VolumeAnalyzerImpl::finishHere() {
    if (m_state != stateRunning) return;
    m_position = m_sectorCount;
    for (Entry& entry : m_volumes)
        if (entry.scanner) entry.scanner->scanDirectories();
    m_state = stateDone;
}

void VolumeAnalyzerImpl::end() {
    for (Entry& entry : m_volumes) {
        // Scanner first: it was given pointers to the other two.
        entry.scanner.reset();
        entry.window.reset();
        entry.volume.reset();
    }
    m_volumes.clear();
    m_schedule.clear();
    m_position = 0;
    m_sectorCount = 0;
    m_state = stateIdle;
    m_settings = VolumeScanSettings{};
}

}  // namespace FileSystems
