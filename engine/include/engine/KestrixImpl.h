#pragma once
// The recovery engine: the recoverable sources, the file types to recover, the
// scan settings, and one recovery pass at a time over one source.
//
// A pass (recover) runs on the calling thread. It reads the source through one
// block cache with its read-ahead thread, feeds the content analyzer block by
// block, offers every find of an enabled type to the EventHandler and lets a
// WriterThread copy accepted finds into the application's FileWriter objects.
// All threads it starts are joined and everything it built is freed before it
// returns.
//
// Threads: the setters, the source lists, recover and analyzeLayout belong to the
// thread that owns the engine. cancel, pause, resume, isBusy, enableFileType,
// isFileTypeEnabled and setCacheThreadOption may be called from any thread, also
// from inside the engine's callbacks (no engine lock is held while the
// application is called). The engine must not be destroyed while recover runs.
//
// Busy: from the moment recover accepts a pass until it has released everything.
// During that window setters (other than the event handler, the enabled types and
// the cache thread option), source-list changes, analyzeLayout and a second
// recover answer resBusy.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/BlockReaderCacheView.h"
#include "engine/DefectHandler.h"
#include "engine/RecoverableFileImpl.h"
#include "engine/ReadCompletionHandler.h"
#include "engine/SourceList.h"
#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"

namespace ContentRecognition {
class ContentAnalyzerImpl;
struct ContentAnalysisResult;
}  // namespace ContentRecognition
namespace Devices {
class DeviceManager;
}
namespace Utils {
class BlockReader;
}
namespace DeviceUtils {
class BlockReaderCache;
}  // namespace DeviceUtils

namespace FileSystems {
struct FileSystemInfo;
class VolumeObjectImpl;
}  // namespace FileSystems

namespace KX {

class CopyLedger;
class EventHandler;
class FileWriter;
struct WriteRun;
class RecoverableFile;
class Source;
class WriterThread;

class KestrixImpl : public DeviceUtils::ReadCompletionHandler, public DeviceUtils::DefectHandler {
public:
    static constexpr uint32_t defaultCacheMemoryLimit = 0x8000000;
    static constexpr uint32_t minCacheMemoryLimit = 0x80000;
    static constexpr uint32_t progressIntervalMs = 500;
    static constexpr uint32_t pauseSleepMs = 100;
    static constexpr uint32_t drainSleepMs = 20;
    // The time the edges of one unreadable area are asked again for, once the
    // rest of the medium is read.
    static constexpr uint64_t areaRetryBudgetMs = 30000;

    // Creates and owns a device manager.
    KestrixImpl();
    // Over a manager the caller keeps owning; it must outlive the engine.
    explicit KestrixImpl(Devices::DeviceManager& manager);
    KestrixImpl(const KestrixImpl&) = delete;
    KestrixImpl& operator=(const KestrixImpl&) = delete;
    ~KestrixImpl() override;

    // Settings.
    ResultCode setEventHandler(EventHandler* handler);  // not owned; null removes
    EventHandler* getEventHandler() const { return m_handler.load(); }
    ResultCode enableFileType(uint32_t fileType, bool enable);
    bool isFileTypeEnabled(uint32_t fileType) const;
    ResultCode setCacheMemoryLimit(uint32_t bytes);
    uint32_t getCacheMemoryLimit() const { return m_cacheMemoryLimit; }
    ResultCode setCacheThreadOption(int32_t option);
    int32_t getCacheThreadOption() const { return m_cacheThreadOption.load(); }
    ResultCode setScanArea(uint32_t virtualBlockSize, uint64_t beginBlock, uint64_t endBlock);
    ResultCode setSectorRange(uint32_t first, uint32_t last);
    ResultCode setFileSystemPass(int32_t kind);
    ResultCode setContentOverlapping(bool overlapping);
    // Workers that prove the content pass's finds (a photo's decode) while
    // the scan goes on; 0 proves each on the scan thread. Default: the cores
    // the process may run on. The finds are the same either way.
    ResultCode setProofWorkers(uint32_t workers);
    uint32_t getProofWorkers() const { return m_proofWorkers; }
    ResultCode setDeletedOnly(bool deletedOnly);
    ResultCode setLayoutAnalysisMode(int32_t mode);
    ResultCode setVolumeAnalysisMode(int32_t mode);
    int32_t getFileSystemPass() const { return m_fileSystemPass; }
    bool getContentOverlapping() const { return m_contentOverlapping; }
    bool getDeletedOnly() const { return m_deletedOnly; }
    int32_t getLayoutAnalysisMode() const { return m_layoutAnalysisMode; }
    int32_t getVolumeAnalysisMode() const { return m_volumeAnalysisMode; }
    void getScanArea(uint32_t& virtualBlockSize, uint64_t& beginBlock, uint64_t& endBlock) const;
    void getSectorRange(uint32_t& first, uint32_t& last) const;

    // The supported FileType ids, ascending. getFileTypeAt throws std::out_of_range
    // past the end.
    uint32_t getFileTypeCount() const { return uint32_t(m_supportedTypes.size()); }
    uint32_t getFileTypeAt(uint32_t index) const;

    // Runs one pass over the source and returns when it is over: resOK,
    // resCancelled, the pass error (resNotReady), resBusy, resInvalidParameter (no
    // source), resNotReady (source not ready or no reader), resInvalidConfiguration
    // (scan area or sector range), or an error of the device, the reader or the
    // analyzer.
    ResultCode recover(const Source* source);
    // resInactive without a pass; else the pass ends with resCancelled. The
    // first cancel stops the search at once (no step of an analysis, no new
    // find) and lets the pass finish the finds it has taken: each is offered
    // once its proofs are ready, and written (the writer's queue too) as far as
    // the medium gives it, whole or partial as its proof says; the later try of
    // unreadable areas is not made. A second cancel aborts that finishing: the
    // reads are abandoned, a find being written stops after its current window
    // and every find queued keeps what was written of it as partial, marked
    // scan-canceled; finds not yet offered are dropped. A cancel that comes
    // while recover is still setting up is kept for that pass.
    ResultCode cancel();
    ResultCode pause();
    ResultCode resume();
    bool isBusy() const { return m_busy.load(); }
    bool isPaused() const { return m_paused.load(); }

    // Layout check of one source: the volumes its structures name, counted as
    // certain (score 0.999 and above) and other.
    ResultCode analyzeLayout(const char* identifier, int32_t* certainCount, int32_t* otherCount);

    // Sources (see SourceList).
    ResultCode refreshSources() { return m_sources.refreshSources(); }
    uint32_t getVolumeCount() const { return m_sources.getVolumeCount(); }
    uint32_t getDeviceCount() const { return m_sources.getDeviceCount(); }
    uint32_t getImageCount() const { return m_sources.getImageCount(); }
    const Source* getVolumeAt(uint32_t index) const { return m_sources.getVolumeAt(index); }
    const Source* getDeviceAt(uint32_t index) const { return m_sources.getDeviceAt(index); }
    const Source* getImageAt(uint32_t index) const { return m_sources.getImageAt(index); }
    const Source* findVolume(const char* id) const { return m_sources.findVolume(id); }
    const Source* findDevice(const char* id) const { return m_sources.findDevice(id); }
    const Source* findImage(const char* id) const { return m_sources.findImage(id); }
    ResultCode addImageFile(const std::string& path, uint32_t blockSize, uint64_t startOffset,
                            uint64_t endOffset) {
        return m_sources.addImageFile(path, blockSize, startOffset, endOffset);
    }
    ResultCode addImageFile(const std::u16string& path, uint32_t blockSize, uint64_t startOffset,
                            uint64_t endOffset) {
        return m_sources.addImageFile(path, blockSize, startOffset, endOffset);
    }
    ResultCode addImageFile(const std::string& path) { return m_sources.addImageFile(path); }
    ResultCode removeImageFile(const std::string& path) { return m_sources.removeImageFile(path); }
    ResultCode removeImageFile(const std::u16string& path) { return m_sources.removeImageFile(path); }
    Devices::DeviceManager& getDeviceManager() const { return m_manager; }

    // Stress test of a block cache: eight views and eight CacheTestThreads read
    // at random for `durationMs` (three minutes by default), then are stopped,
    // joined and deleted. Always resOK.
    static ResultCode runCacheTest(DeviceUtils::BlockReaderCache& cache, uint32_t durationMs = 180000);

    // Block cache reports, on the read-ahead thread.
    void handleReadCompletion(uint64_t firstBlock, uint32_t blockCount) override;
    void handleDefect(ResultCode code, uint64_t firstBlock, uint32_t blockCount) override;
    void handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t elapsedMs) override;
    void handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst, uint64_t leftCount,
                                     uint64_t elapsedMs) override;
    void handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) override;

private:
    using Clock = std::chrono::steady_clock;

    KestrixImpl(Devices::DeviceManager* given, std::unique_ptr<Devices::DeviceManager> owned);

    ResultCode validateScanArea(const Source& source);
    ResultCode runPass(const Source* source, bool& built);
    ResultCode runContentPass(DeviceUtils::BlockReaderCacheView& view);
    ResultCode runFileSystemPass(DeviceUtils::BlockReaderCacheView& view);
    // One analyzer step, or a pause of 100 ms; resCancelled once the cancel
    // flag is set, else the step's own result (a medium that stopped
    // answering does not stop the analysis).
    ResultCode stepAnalysis(const std::function<ResultCode()>& stepOnce);
    // Offers one rebuilt file; true when it was queued for copying.
    bool reportFileSystemFile(DeviceUtils::BlockReaderCacheView& view, const FileSystems::FileSystemInfo& info,
                              const FileSystems::VolumeObjectImpl& file);
    // `served`: the unreadable blocks the analysis step that found it read.
    void reportContentFile(const ContentRecognition::ContentAnalysisResult& result,
                           const DeviceUtils::BlockReaderCacheView& view,
                           const DeviceUtils::BlockReaderCacheView::ServedDefects& served);
    // What a content find is, by its recognizer's result: its bytes [start,
    // end) of the medium and why it is not whole (none when it is).
    struct ContentVerdict {
        uint64_t start = 0;
        uint64_t end = 0;
        RecoverableFileImpl::Cut cut = RecoverableFileImpl::Cut::none;
    };
    ContentVerdict judgeContentFind(const ContentRecognition::ContentAnalysisResult& result,
                                    const DeviceUtils::BlockReaderCacheView& view,
                                    const DeviceUtils::BlockReaderCacheView::ServedDefects& served) const;
    // The content search made again at byte `start` for the find of
    // `fileType` there, `size` bytes, over the medium as it reads now: true
    // with its cut and size when the search sizes it no longer, false
    // otherwise (or on a cancel).
    bool recheckContentFind(DeviceUtils::BlockReaderCacheView& view, uint64_t start, uint32_t fileType,
                            RecoverableFileImpl::Cut& cut, uint64_t& size);
    void handBack(std::unique_ptr<RecoverableFile> file, FileWriter* writer, bool canceled);
    enum class OfferOutcome { queued, declined, stopped };
    // Offers a find to the handler and queues its runs to the writer without
    // blocking on a full queue (completions are taken between tries). A refusal
    // cancels the run; a writer handed over with it, or one still waiting when
    // `stopOnError` or the cancel flag says stop, is given back canceled.
    // `recheck`: how its content is judged again where it was judged with zeros.
    OfferOutcome offerFind(EventHandler& handler, std::unique_ptr<RecoverableFile> file,
                           const std::vector<WriteRun>& runs, bool stopOnError,
                           const std::function<bool(DeviceUtils::BlockReaderCacheView&, RecoverableFileImpl::Cut&,
                                                    uint64_t&)>& recheck = {});
    void applyEnabledTypes(const std::set<uint32_t>& enabled);
    bool stopRequested() const { return m_cancelFlag.load() || m_errorFlag.load(); }
    // The first level of cancel, from the engine's own callbacks (a handler's
    // refusal): never aborts.
    void stopSearch();
    // The second level of cancel.
    void abortPass();
    // The byte offset of the first block that failed with resNotReady (the end
    // of what the medium still gave); UINT64_MAX while none did.
    uint64_t errorOffset() const;

    void startRateClock();
    void reportProgress(bool force = false);
    // waitMs: how long to wait for the first completion when none is there.
    void processWriterCompletions(uint32_t waitMs = 0);
    // After a pass the medium stopped answering in (its read-ahead thread
    // ended): tells the handler every block from that point to `passBlocks`.
    void tellBlocksNotAnswered(uint64_t passBlocks);
    void drainWriter();
    // Blocks [first, end), ascending and apart.
    using BlockRuns = std::vector<std::pair<uint64_t, uint64_t>>;
    // Once every find is written, and not again until m_areasRetried is
    // cleared (the file-system pass asks early for its structures):
    // the unreadable areas (`everyArea`, else those where finds hold
    // unreadable blocks) are asked again, and the blocks that read now
    // written into those finds (handed back after) and into the cache; the
    // finds whose content was judged with zeros there, all read now, are
    // judged again. Answers the blocks read.
    BlockRuns retryUnreadableAreas(bool everyArea);
    // The content search over blocks read at the later try: the finds that
    // start in them are offered as any other. resOK, resCancelled, or the
    // analyzer's error.
    ResultCode searchRecoveredBlocks(const BlockRuns& runs);
    // Answers whether the search goes on.
    using TakeFind = std::function<bool(const ContentRecognition::ContentAnalysisResult&)>;
    // The content search of `view` from byte `begin` on, for the finds that
    // start in its first `startBlocks` blocks (at sectors [sectorFirst,
    // sectorLast) of each), each running on as far as it goes: each is handed
    // to `take`, its proofs settled, at offsets of `view`, until `take`
    // answers false. The analyzer is ended before and after. resOK,
    // resCancelled, or the analyzer's error.
    ResultCode searchFrom(DeviceUtils::BlockReaderCacheView& view, uint64_t begin, uint64_t startBlocks,
                          uint32_t sectorFirst, uint32_t sectorLast, const TakeFind& take);
    uint64_t elapsedMs(Clock::time_point since, Clock::time_point now) const;

    std::unique_ptr<ContentRecognition::ContentAnalyzerImpl> m_analyzer;
    std::unique_ptr<Devices::DeviceManager> m_ownedManager;
    Devices::DeviceManager& m_manager;
    std::vector<uint32_t> m_supportedTypes;
    mutable CriticalSection m_typesLock;
    std::set<uint32_t> m_enabledTypes;
    // The enabled types as the running pass took them at its start.
    std::set<uint32_t> m_passTypes;
    SourceList m_sources;
    std::atomic<EventHandler*> m_handler{nullptr};  // read by the read-ahead thread too

    std::unique_ptr<DeviceUtils::BlockReaderCache> m_cache;
    std::unique_ptr<DeviceUtils::BlockReaderCacheView> m_view;  // view lock
    std::unique_ptr<WriterThread> m_writer;                     // writer lock
    // What the pass's finds copy of the medium; a find that would take the
    // copies past twice the medium is not offered.
    std::unique_ptr<CopyLedger> m_ledger;

    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_cancelFlag{false};  // the search stops; the finds taken are finished
    std::atomic<bool> m_abortFlag{false};   // that finishing is given up too
    std::atomic<bool> m_errorFlag{false};
    std::atomic<uint64_t> m_errorBlock{UINT64_MAX};
    std::atomic<bool> m_paused{false};
    bool m_areasRetried = false;  // pass thread only
    std::atomic<ResultCode> m_passError{resOK};

    uint64_t m_progressPosition = 0;
    uint64_t m_progressTotal = 0;
    Clock::time_point m_passStart{};
    Clock::time_point m_lastReport{};  // pass thread only
    uint64_t m_lastReportCoarseMs = 0;  // pass thread only
    uint64_t m_bytesRead = 0;           // counters lock
    uint64_t m_bytesSinceReport = 0;    // counters lock
    uint64_t m_bytesCompleted = 0;
    uint32_t m_passBlockSize = 0;  // the cache's, kept for the read-ahead thread

    uint32_t m_cacheMemoryLimit = defaultCacheMemoryLimit;
    std::atomic<int32_t> m_cacheThreadOption{0};
    uint32_t m_virtualBlockSize = 0;
    uint64_t m_beginBlock = 0;
    uint64_t m_endBlock = 0;
    uint32_t m_sectorFirst = 0;
    uint32_t m_sectorLast = 1;
    int32_t m_fileSystemPass = 0;
    bool m_contentOverlapping = true;
    uint32_t m_proofWorkers;
    bool m_deletedOnly = false;
    int32_t m_layoutAnalysisMode = 1;
    int32_t m_volumeAnalysisMode = 0;
    // Files of the file-system pass kept at a tie whose bytes prove them
    // whole as those of another file of the tie do: none of them is whole.
    std::unordered_set<const FileSystems::VolumeObjectImpl*> m_tiesProvenTwice;

    CriticalSection m_viewLock;
    CriticalSection m_countersLock;
    CriticalSection m_writerLock;
};

}  // namespace KX
