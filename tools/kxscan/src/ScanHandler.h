#pragma once
// kxscan's listener: counts what the engine reports and hands every accepted find
// a writer of the chosen sink (a new file in the output folder, a CRC-32 with the
// size, or nothing). A find that is not saved whole is named on stderr; when the
// first output file cannot be created for a fault of its folder (no access, a
// read-only or full file system) the scan is stopped there, while a fault of
// one find's name never stops it. A folder is made only while the folders and
// the finds' bytes written stay within the medium's size; deeper folders are
// flattened into the file names.
// With `progress`, a one-line progress report is kept up to date on stderr.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BlockCoverage.h"
#include "Options.h"
#include "OutputTree.h"
#include "engine/EventHandler.h"
#include "engine/UnreadableRuns.h"

namespace KxScan {

class SinkWriter;

class ScanHandler : public KX::EventHandler {
public:
    // `outFd` is the open output folder (duplicated; -1 unless `sink` is files),
    // shown as `outDir`; `mediumBytes` is the size of the medium scanned.
    ScanHandler(Sink sink, int outFd, std::string outDir, uint64_t mediumBytes, bool progress = false);
    ~ScanHandler() override;

    bool handleProgress(uint64_t position, uint64_t total, uint64_t currentRate, uint64_t averageRate) override;
    bool handleDefect(uint64_t firstBlock, uint32_t blockCount) override;
    void handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t elapsedMs) override;
    // The blocks read at the later try leave the unreadable runs.
    void handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst, uint64_t leftCount,
                                     uint64_t elapsedMs) override;
    void handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) override;
    void handleMediumStopped(uint64_t firstBlock, uint64_t blockCount) override;
    bool handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) override;
    // Named on stderr, for the first folders only (a crafted medium may hold
    // many); all are counted.
    void handleEntriesPassedOver(const std::string& folder, uint64_t entries) override;
    // Its unreadable sectors count 16 entries each among those passed over.
    void handleFolderNotReadWhole(const std::string& folder, uint64_t sectors, KX::FolderTailLost tail,
                                  const std::string* restFolder) override;
    void handleFATNotUsed(const std::string& fileSystem, uint64_t firstSector, bool unreadable) override;
    void handleFATSectorsUnread(const std::string& fileSystem, uint64_t firstSector, uint64_t sectors) override;
    void handleFreeSpaceSearchStopped(const std::string& fileSystem, uint64_t firstSector, uint64_t entries) override;
    void handleFATCopyUsed(const std::string& fileSystem, uint64_t firstSector, uint32_t used,
                           const std::vector<KX::FATCopyPassedOver>& passedOver) override;
    void handleBootSectorUnreadable(uint64_t sector, uint32_t found) override;
    bool handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) override;
    bool handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) override;
    bool handleFileRecoveryCanceled(const KX::RecoverableFile& file, KX::FileWriter* writer) override;
    // Named on stderr and counted: nothing of it was written.
    void handleFindNotOffered(const KX::RecoverableFile& file, uint64_t offset) override;

    // Ends the progress line (if one is shown) so that later output starts on
    // a line of its own.
    void endProgress();

    uint64_t offered() const { return m_offered; }
    uint64_t completed() const { return m_completed; }
    // Each accepted find counts once among completed, partial, canceled and
    // notSaved; a find refused before it was written counts as notSaved.
    uint64_t canceled() const { return m_canceled; }
    // Kept as partial (for the sinks without files: all its bytes taken, not
    // whole).
    uint64_t partial() const { return m_partial; }
    // Not saved for another reason (the output file could not be made or
    // written, its data could not be read).
    uint64_t notSaved() const { return m_notSaved; }
    // Finds the engine did not offer (their bytes copied too often already);
    // not among the finds offered. The first kNotOfferedNamed are named.
    uint64_t notOffered() const { return m_notOffered; }
    static constexpr uint64_t notOfferedNamed() { return kNotOfferedNamed; }
    // Finds accepted but not saved whole (each was named on stderr).
    uint64_t unsaved() const { return m_unsaved; }
    // Of those, the ones kept under a partial name.
    uint64_t keptPartial() const { return m_keptPartial; }
    // Deleted files read in one piece whose data did not hold together.
    uint64_t deletedMixed() const { return m_deletedMixed; }
    // True when the scan was stopped because no output file could be created.
    bool stoppedForOutput() const { return m_stoppedForOutput; }
    uint64_t defects() const { return m_defects.load(); }
    // Directory entries the file-system pass passed over or could not read,
    // in all folders.
    uint64_t entriesPassedOver() const { return m_entriesPassedOver; }
    // Known folders with unreadable sectors or a tail not read (each named on
    // stderr, the first ones only).
    uint64_t foldersNotReadWhole() const { return m_foldersNotReadWhole; }
    // Volumes whose FAT was not used, and those whose FAT was used with sectors
    // no copy gave (each named on stderr).
    uint64_t fatsNotUsed() const { return m_fatsNotUsed; }
    uint64_t fatsNotReadWhole() const { return m_fatsNotReadWhole; }
    // Boot sectors that could not be read where no volume was found by its
    // other structures either (each named on stderr).
    uint64_t volumesNotFound() const { return m_volumesNotFound; }
    uint64_t defectBlocks() const { return m_defectBlocks.load(); }
    // The unreadable blocks met, as runs [first, end) joined where they touch,
    // ascending as met. Read after the scan has ended.
    const std::vector<KX::UnreadableRuns::Run>& unreadableRuns() const { return m_unreadableRuns.runs(); }
    // Of those, the runs never asked alone (the time for their area ran out):
    // not known to be unreadable.
    std::vector<KX::UnreadableRuns::Run> notAskedRuns() const { return m_unreadableRuns.common(m_notAsked); }
    // Where the medium stopped answering, as [first, end) to the pass's end:
    // only `first` was asked. Empty when it answered to the end.
    KX::UnreadableRuns::Run stoppedRun() const { return m_stopped; }
    // Each block of the medium counts once, however often it was read.
    uint64_t bytesRead(uint32_t blockSize) const { return m_blocksRead.count() * blockSize; }
    // Bytes written for every find, whole or not, and the disk space of the
    // folders made.
    uint64_t bytesWritten() const { return m_bytesWritten + (m_tree ? m_tree->folderBytes() : 0); }
    // Hash sink: (CRC-32, size) of every completed find, in completion order.
    const std::vector<std::pair<uint32_t, uint64_t>>& hashes() const { return m_hashes; }

private:
    // A writer for the find, or null (named on stderr); false stops the scan.
    bool createSink(const KX::RecoverableFile& file, std::unique_ptr<SinkWriter>& sink);
    bool refuseFind(const std::string& what, const std::string& folder, int error, uint64_t size);
    void reportUnsaved(const SinkWriter& sink, const KX::RecoverableFile& file, const char* why);
    void countUnsaved(const SinkWriter& sink, const KX::RecoverableFile& file);
    void clearProgressLine();

    Sink m_sink;
    std::string m_outDir;
    uint64_t m_mediumBytes;
    bool m_progress;
    bool m_progressShown = false;
    std::unique_ptr<OutputTree> m_tree;
    bool m_createdAny = false;
    bool m_stoppedForOutput = false;
    uint64_t m_offered = 0;
    uint64_t m_completed = 0;
    uint64_t m_canceled = 0;
    uint64_t m_partial = 0;
    uint64_t m_notSaved = 0;
    uint64_t m_notOffered = 0;
    uint64_t m_unsaved = 0;
    uint64_t m_keptPartial = 0;
    uint64_t m_deletedMixed = 0;
    uint64_t m_bytesWritten = 0;
    uint32_t m_nextNumber = 1;
    // Numbers of finds already in the output folder, read at the first find.
    std::unordered_set<uint32_t> m_numbersOnDisk;
    bool m_numbersRead = false;
    uint64_t m_entriesPassedOver = 0;
    uint64_t m_foldersPassedOver = 0;
    uint64_t m_foldersNotReadWhole = 0;
    uint64_t m_fatsNotUsed = 0;
    uint64_t m_fatsNotReadWhole = 0;
    uint64_t m_volumesNotFound = 0;
    static constexpr uint64_t kFoldersNamed = 100;
    static constexpr uint64_t kNotOfferedNamed = 99;
    static constexpr size_t kFolderShownBytes = 400;
    std::atomic<uint64_t> m_defects{0};
    std::atomic<uint64_t> m_defectBlocks{0};
    // Written on the engine's read thread only.
    KX::UnreadableRuns m_unreadableRuns;
    KX::UnreadableRuns m_notAsked;
    KX::UnreadableRuns::Run m_stopped{0, 0};
    BlockCoverage m_blocksRead;
    std::vector<std::pair<uint32_t, uint64_t>> m_hashes;
};

}  // namespace KxScan
