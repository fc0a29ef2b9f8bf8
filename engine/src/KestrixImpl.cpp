#include "engine/KestrixImpl.h"

#include <time.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "CopyLedger.h"
#include "WriterThread.h"
#include "devices/BlockReader.h"
#include "devices/Device.h"
#include "devices/DeviceManager.h"
#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/EventHandler.h"
#include "engine/FileWriter.h"
#include "engine/RecoverableFile.h"
#include "engine/Source.h"
#include "engine/SubsetBlockReader.h"
#include "filesystems/LayoutAnalyzerImpl.h"
#include "framework/LogEntry.h"
#include "recognition/ContentAnalyzer.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ProofPool.h"
#include "recognition/ContentType.h"

namespace KX {

namespace {

// Milliseconds on the coarse monotonic clock: a few milliseconds' resolution for
// a few nanoseconds a reading, enough to tell whether a progress report may be
// due (the pass asks once per block).
uint64_t coarseMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
}

std::unique_ptr<ContentRecognition::ContentAnalyzerImpl> makeAnalyzer() {
    std::unique_ptr<ContentRecognition::ContentAnalyzerImpl> analyzer;
    ContentRecognition::createContentAnalyzer(analyzer);
    if (!analyzer) throw std::bad_alloc();
    return analyzer;
}

}  // namespace

KestrixImpl::KestrixImpl() : KestrixImpl(nullptr, Devices::DeviceManager::create()) {}

KestrixImpl::KestrixImpl(Devices::DeviceManager& manager) : KestrixImpl(&manager, nullptr) {}

KestrixImpl::KestrixImpl(Devices::DeviceManager* given, std::unique_ptr<Devices::DeviceManager> owned)
    : m_analyzer(makeAnalyzer()),
      m_ownedManager(std::move(owned)),
      m_manager(given ? *given : *m_ownedManager),
      m_sources(m_manager, [this] { return isBusy(); }) {
    m_proofWorkers = ContentRecognition::ProofPool::availableCores();
    for (uint32_t i = 0; i < m_analyzer->getContentTypeCount(); ++i) {
        const ContentRecognition::ContentType* type = m_analyzer->getContentType(i);
        for (uint32_t j = 0; type && j < type->getFileTypeCount(); ++j)
            m_supportedTypes.push_back(type->getFileType(j));
    }
    std::sort(m_supportedTypes.begin(), m_supportedTypes.end());
    m_supportedTypes.erase(std::unique(m_supportedTypes.begin(), m_supportedTypes.end()),
                           m_supportedTypes.end());
    m_enabledTypes.insert(m_supportedTypes.begin(), m_supportedTypes.end());
}

KestrixImpl::~KestrixImpl() = default;

// Settings ------------------------------------------------------------------

ResultCode KestrixImpl::setEventHandler(EventHandler* handler) {
    m_handler = handler;
    return resOK;
}

ResultCode KestrixImpl::enableFileType(uint32_t fileType, bool enable) {
    std::lock_guard lock(m_typesLock);
    if (enable)
        m_enabledTypes.insert(fileType);
    else
        m_enabledTypes.erase(fileType);
    return resOK;
}

bool KestrixImpl::isFileTypeEnabled(uint32_t fileType) const {
    std::lock_guard lock(m_typesLock);
    return m_enabledTypes.count(fileType) != 0;
}

ResultCode KestrixImpl::setCacheMemoryLimit(uint32_t bytes) {
    if (bytes < minCacheMemoryLimit) return resInvalidParameter;
    if (isBusy()) return resBusy;
    m_cacheMemoryLimit = bytes;
    return resOK;
}

ResultCode KestrixImpl::setCacheThreadOption(int32_t option) {
    m_cacheThreadOption.store(option);
    // The cache exists only inside the busy window; the pass thread owns the
    // pointer, so hand the option over through the view lock it also takes.
    std::lock_guard lock(m_viewLock);
    if (m_view && m_cache) m_cache->setThreadOption(option);
    return resOK;
}

ResultCode KestrixImpl::setScanArea(uint32_t virtualBlockSize, uint64_t beginBlock, uint64_t endBlock) {
    const bool valid = virtualBlockSize == 0 ? (beginBlock == 0 && endBlock == 0)
                                             : (endBlock == 0 ? beginBlock == 0 : beginBlock < endBlock);
    if (!valid) return resInvalidParameter;
    if (isBusy()) return resBusy;
    m_virtualBlockSize = virtualBlockSize;
    m_beginBlock = beginBlock;
    m_endBlock = endBlock;
    return resOK;
}

ResultCode KestrixImpl::setSectorRange(uint32_t first, uint32_t last) {
    if (first >= last) return resInvalidParameter;
    if (isBusy()) return resBusy;
    m_sectorFirst = first;
    m_sectorLast = last;
    return resOK;
}

ResultCode KestrixImpl::setFileSystemPass(int32_t kind) {
    if (isBusy()) return resBusy;
    m_fileSystemPass = kind;
    return resOK;
}

ResultCode KestrixImpl::setContentOverlapping(bool overlapping) {
    if (isBusy()) return resBusy;
    m_contentOverlapping = overlapping;
    return resOK;
}

ResultCode KestrixImpl::setProofWorkers(uint32_t workers) {
    if (isBusy()) return resBusy;
    m_proofWorkers = workers;
    return resOK;
}

ResultCode KestrixImpl::setDeletedOnly(bool deletedOnly) {
    if (isBusy()) return resBusy;
    m_deletedOnly = deletedOnly;
    return resOK;
}

ResultCode KestrixImpl::setLayoutAnalysisMode(int32_t mode) {
    if (isBusy()) return resBusy;
    m_layoutAnalysisMode = mode;
    return resOK;
}

ResultCode KestrixImpl::setVolumeAnalysisMode(int32_t mode) {
    if (isBusy()) return resBusy;
    m_volumeAnalysisMode = mode;
    return resOK;
}

void KestrixImpl::getScanArea(uint32_t& virtualBlockSize, uint64_t& beginBlock, uint64_t& endBlock) const {
    virtualBlockSize = m_virtualBlockSize;
    beginBlock = m_beginBlock;
    endBlock = m_endBlock;
}

void KestrixImpl::getSectorRange(uint32_t& first, uint32_t& last) const {
    first = m_sectorFirst;
    last = m_sectorLast;
}

uint32_t KestrixImpl::getFileTypeAt(uint32_t index) const {
    if (index >= m_supportedTypes.size()) throw std::out_of_range("invalid vector<T> subscript");
    return m_supportedTypes[index];
}

// Scan area ------------------------------------------------------------------

ResultCode KestrixImpl::validateScanArea(const Source& source) {
    const uint32_t nativeSize = source.getBlockSize();
    const uint64_t nativeCount = source.getBlockCount();
    if (m_virtualBlockSize != 0 || m_beginBlock != 0 || m_endBlock != 0) {
        if (m_virtualBlockSize == 0) m_virtualBlockSize = nativeSize;
        if (nativeSize == 0 || m_virtualBlockSize % nativeSize != 0) {
            KX_LOG(Log::llDebug) << "Virtual block size " << m_virtualBlockSize
                                 << " not a multiple of native block size " << nativeSize;
            return resInvalidConfiguration;
        }
        if (m_beginBlock >= nativeCount) {
            KX_LOG(Log::llDebug) << "Native begin block " << m_beginBlock
                                 << " outside valid range [0, " << nativeCount << ">";
            return resInvalidConfiguration;
        }
        if (m_endBlock != 0 && m_beginBlock >= m_endBlock) {
            KX_LOG(Log::llDebug) << "Native begin block " << m_beginBlock
                                 << " not less than Native end block " << m_endBlock;
            return resInvalidConfiguration;
        }
        const uint64_t ratio = m_virtualBlockSize / nativeSize;
        if (m_endBlock == 0) {
            // To the end of the source, in whole virtual blocks.
            const uint64_t whole = (nativeCount - m_beginBlock) / ratio * ratio;
            if (whole == 0) {
                KX_LOG(Log::llDebug) << "Native block count " << (nativeCount - m_beginBlock)
                                     << " not a multiple of virtual block size " << m_virtualBlockSize;
                return resInvalidConfiguration;
            }
            m_endBlock = m_beginBlock + whole;
        } else if ((m_endBlock - m_beginBlock) % ratio != 0) {
            KX_LOG(Log::llDebug) << "Native block count " << (m_endBlock - m_beginBlock)
                                 << " not a multiple of virtual block size " << m_virtualBlockSize;
            return resInvalidConfiguration;
        }
        if (m_endBlock > nativeCount) {
            KX_LOG(Log::llDebug) << "Native end block " << m_endBlock << " larger than block count "
                                 << nativeCount;
            return resInvalidConfiguration;
        }
    }
    if (m_sectorFirst == 0 && m_sectorLast == 0) m_sectorLast = 1;
    if (m_sectorFirst >= m_sectorLast) {
        KX_LOG(Log::llDebug) << "Sector begin offset " << m_sectorFirst << " >= Sector end offset "
                             << m_sectorLast;
        return resInvalidConfiguration;
    }
    const uint32_t passBlockSize = m_virtualBlockSize != 0 ? m_virtualBlockSize : nativeSize;
    if (m_sectorLast > passBlockSize) {
        KX_LOG(Log::llDebug) << "Sector end offset " << m_sectorLast << " larger than block size "
                             << passBlockSize;
        return resInvalidConfiguration;
    }
    return resOK;
}

// The pass -------------------------------------------------------------------

ResultCode KestrixImpl::recover(const Source* source) {
    // Claim the one pass state before anything is built, so that a second recover
    // or a refresh of the sources cannot free what this pass is about to use.
    bool idle = false;
    if (!m_busy.compare_exchange_strong(idle, true)) return resBusy;
    // The flags are cleared here only: a cancel that comes while the pass is
    // still setting up is kept and ends it.
    m_cancelFlag.store(false);
    m_abortFlag.store(false);
    m_errorFlag.store(false);
    m_errorBlock.store(UINT64_MAX);
    m_paused.store(false);
    m_passError.store(resOK);

    bool built = false;
    ResultCode result = resInternalError;
    try {
        result = runPass(source, built);
    } catch (...) {
        m_busy.store(false);
        throw;
    }
    if (built) {
        m_virtualBlockSize = 0;
        m_beginBlock = 0;
        m_endBlock = 0;
        m_sectorFirst = 0;
        m_sectorLast = 1;
    }
    // The cancel and error flags stay as the pass left them; the next pass clears
    // them when it claims the engine.
    m_paused.store(false);
    m_busy.store(false);
    return result;
}

ResultCode KestrixImpl::runPass(const Source* source, bool& built) {
    if (!source) return resInvalidParameter;
    if (!source->isReady()) return resNotReady;
    if (ResultCode r = validateScanArea(*source); r != resOK) return r;
    Devices::Device* device = source->getDevice();
    if (!device) return resNotReady;

    Utils::BlockReader* reader = nullptr;
    const ResultCode created = device->createBlockReader(reader);
    if (created != resOK) {
        m_manager.releaseBlockReader(reader);
        return created;
    }
    if (!reader) {
        KX_LOG(Log::llDebug) << "Device " << (source->getName() ? source->getName() : "")
                             << " gave no block reader";
        return resNotReady;
    }
    built = true;

    std::unique_ptr<Utils::SubsetBlockReader> subset;
    // Everything built below is released here, also when the pass leaves by an
    // exception (allocation failure, a recognizer's own exception), so that the
    // engine is idle and usable again afterwards.
    auto tearDown = [&] {
        // While the view is there a cancel reaches the cache, and so ends the
        // later try of the unreadable areas after the read under way.
        if (m_writer && !m_cancelFlag.load()) retryUnreadableAreas(false);
        {
            std::lock_guard lock(m_viewLock);
            m_view.reset();
        }
        if (m_writer) {
            // Only an abort stops the writer: after a stop or a fatal read
            // error the queued finds are written as far as the medium gives them.
            if (m_abortFlag.load()) {
                std::lock_guard lock(m_writerLock);
                m_writer->cancel();
            }
            m_writer->releaseHeld();
            drainWriter();
        }
        // Finished: what a stopped pass left queued to read is not read.
        if (m_cancelFlag.load() && m_cache) m_cache->abandonReads();
        m_analyzer->end();
        // Stop and join the writer outside the writer lock: it may be waiting for
        // a segment from the read-ahead thread, which may be inside cancel().
        std::unique_ptr<WriterThread> writer;
        {
            std::lock_guard lock(m_writerLock);
            writer = std::move(m_writer);
        }
        if (writer) {
            writer->stop();
        }
        writer.reset();
        m_cache.reset();
        subset.reset();
        m_manager.releaseBlockReader(reader);
    };

    ResultCode result = resOK;
    m_areasRetried = false;
    try {
        if (m_virtualBlockSize != 0 || m_beginBlock != 0 || m_endBlock != 0)
            subset = std::make_unique<Utils::SubsetBlockReader>(*reader, m_virtualBlockSize, m_beginBlock,
                                                                m_endBlock);
        Utils::BlockReader& passReader = subset ? static_cast<Utils::BlockReader&>(*subset) : *reader;
        m_cache = std::make_unique<DeviceUtils::BlockReaderCache>(
            passReader, passReader.readsPastCache() ? DeviceUtils::BlockReaderCache::uncachedSegmentSize
                                                    : DeviceUtils::BlockReaderCache::defaultSegmentSize);
        if (m_cache->getStatus() != resOK) {
            result = m_cache->getStatus();
        } else {
            m_passBlockSize = m_cache->getBlockSize();
            m_cache->setMemoryLimit(m_cacheMemoryLimit);
            m_cache->setThreadOption(m_cacheThreadOption.load());
            m_cache->start();
            m_cache->setReadCompletionHandler(this);
            m_cache->setDefectHandler(this);
            {
                std::lock_guard lock(m_writerLock);
                m_writer = std::make_unique<WriterThread>(*m_cache, [this] { return errorOffset(); });
                m_writer->holdPartialFinds();
            }
            m_bytesCompleted = 0;
            m_ledger = std::make_unique<CopyLedger>(uint64_t(m_passBlockSize) * m_cache->getBlockCount());
            {
                std::lock_guard lock(m_viewLock);
                m_view = std::make_unique<DeviceUtils::BlockReaderCacheView>(*m_cache);
                // A cancel that came during the set-up found no view to close.
                if (m_cancelFlag.load()) m_view->close();
                if (m_abortFlag.load()) m_cache->abandonReads();
            }
            result = m_fileSystemPass != 0 ? runFileSystemPass(*m_view) : runContentPass(*m_view);
        }
    } catch (...) {
        // Queued finds go back canceled, quickly.
        m_cancelFlag.store(true);
        m_abortFlag.store(true);
        tearDown();
        throw;
    }
    const uint64_t passBlocks = m_cache ? m_cache->getBlockCount() : 0;
    tearDown();
    tellBlocksNotAnswered(passBlocks);

    // A cancel or a fatal read error that came after the pass's own last check
    // (while the writer drained) still decides how the pass ended.
    if (result == resOK && m_cancelFlag.load()) result = resCancelled;
    if (result == resOK && m_errorFlag.load()) result = m_passError.load();
    return result;
}

ResultCode KestrixImpl::analyzeLayout(const char* identifier, int32_t* certainCount, int32_t* otherCount) {
    if (isBusy()) return resBusy;
    if (!certainCount || !otherCount) return resInvalidParameter;
    *certainCount = 0;
    *otherCount = 0;
    const Source* source = identifier ? findVolume(identifier) : nullptr;
    if (!source && identifier) source = findDevice(identifier);
    if (!source && identifier) source = findImage(identifier);
    if (!source) return resNotFound;
    if (!source->isReady() || source->getBlockCount() == 0 || source->getBlockSize() == 0)
        return resNotReady;
    Devices::Device* device = source->getDevice();
    if (!device) return resNotReady;
    Utils::BlockReader* reader = nullptr;
    const ResultCode created = device->createBlockReader(reader);
    if (created != resOK || !reader) {
        m_manager.releaseBlockReader(reader);
        return created != resOK ? created : resNotReady;
    }
    ResultCode result = resOK;
    {
        // A private cache, not started and without handlers: no callbacks, no
        // read statistics.
        DeviceUtils::BlockReaderCache cache(*reader);
        result = cache.getStatus();
        if (result == resOK) {
            cache.setMemoryLimit(m_cacheMemoryLimit);
            cache.setThreadOption(m_cacheThreadOption.load());
            {
                std::lock_guard lock(m_viewLock);
                m_view = std::make_unique<DeviceUtils::BlockReaderCacheView>(cache);
            }
            FileSystems::LayoutAnalyzerImpl layout(m_view.get());
            for (uint32_t option = FileSystems::LayoutAnalyzerImpl::analyzeMBR;
                 option <= FileSystems::LayoutAnalyzerImpl::analyzeFATDirectory; ++option)
                layout.setOption(option, 1);
            layout.setOption(FileSystems::LayoutAnalyzerImpl::mode, 0);
            layout.setOption(FileSystems::LayoutAnalyzerImpl::sectorLimit, 1);
            layout.setOption(FileSystems::LayoutAnalyzerImpl::followWindow, 1);
            result = layout.begin();
            while (result == resOK && layout.getState() == FileSystems::LayoutAnalyzerImpl::stateRunning)
                result = layout.step();
            if (result == resOK)
                for (const FileSystems::FileSystemInfo& info : layout.getResults())
                    ++(info.Score >= 0.999f ? *certainCount : *otherCount);
            std::lock_guard lock(m_viewLock);
            m_view.reset();
        }
    }
    m_manager.releaseBlockReader(reader);
    return result;
}

ResultCode KestrixImpl::cancel() {
    if (!isBusy()) return resInactive;
    if (m_cancelFlag.load()) {
        abortPass();
        return resOK;
    }
    stopSearch();
    return resOK;
}

void KestrixImpl::stopSearch() {
    if (m_cancelFlag.exchange(true)) return;
    KX_LOG(Log::llDebug) << " cancel issued: the search stops, the finds taken are finished";
    // The search's own view: a step waiting for a read (a hanging medium)
    // ends now; the writer reads through a view of its own.
    std::lock_guard lock(m_viewLock);
    if (m_view) m_view->close();
}

void KestrixImpl::abortPass() {
    m_cancelFlag.store(true);
    if (m_abortFlag.exchange(true)) return;
    KX_LOG(Log::llDebug) << " cancel issued again: the finishing is given up";
    {
        // The cache outlives the writer (the pass's end takes the writer
        // away first), also after the search's view has gone.
        std::lock_guard lock(m_writerLock);
        if (m_writer) {
            m_writer->cancel();
            // A read of a hanging area would hold the finishing for its every block.
            m_cache->abandonReads();
        }
    }
    std::lock_guard lock(m_viewLock);
    if (m_view) {
        m_view->close();
        m_view->getCache().abandonReads();
    }
}

ResultCode KestrixImpl::pause() {
    if (!isBusy()) return resInactive;
    if (m_paused.exchange(true)) return resInvalidParameter;
    return resOK;
}

ResultCode KestrixImpl::resume() {
    if (!isBusy()) return resInactive;
    if (!m_paused.exchange(false)) return resInvalidParameter;
    return resOK;
}

// Cache reports ----------------------------------------------------------------

void KestrixImpl::handleReadCompletion(uint64_t firstBlock, uint32_t blockCount) {
    {
        std::lock_guard lock(m_countersLock);
        const uint64_t bytes = uint64_t(blockCount) * m_passBlockSize;
        m_bytesRead += bytes;
        m_bytesSinceReport += bytes;
    }
    EventHandler* handler = m_handler.load();
    if (handler && !handler->handleBlocksRead(firstBlock, blockCount)) stopSearch();
}

void KestrixImpl::handleDefect(ResultCode code, uint64_t firstBlock, uint32_t blockCount) {
    EventHandler* handler = m_handler.load();
    if (handler && !handler->handleDefect(firstBlock, blockCount)) stopSearch();
    if (code == resNotReady) {
        // The read-ahead thread runs ahead of the pass: remember where the medium
        // failed, so that the pass still analyses everything before it.
        uint64_t known = m_errorBlock.load();
        while (firstBlock < known && !m_errorBlock.compare_exchange_weak(known, firstBlock)) {
        }
        m_passError.store(resNotReady);
        m_errorFlag.store(true);
    }
}

void KestrixImpl::handleUnreadableArea(uint64_t firstBlock, uint64_t blockCount, uint64_t elapsedMs) {
    if (EventHandler* handler = m_handler.load()) handler->handleUnreadableArea(firstBlock, blockCount, elapsedMs);
}

void KestrixImpl::handleUnreadableAreaRetried(uint64_t firstBlock, uint64_t blockCount, uint64_t leftFirst,
                                              uint64_t leftCount, uint64_t elapsedMs) {
    if (EventHandler* handler = m_handler.load())
        handler->handleUnreadableAreaRetried(firstBlock, blockCount, leftFirst, leftCount, elapsedMs);
}

void KestrixImpl::handleBlocksNotAsked(uint64_t firstBlock, uint64_t blockCount) {
    if (EventHandler* handler = m_handler.load()) handler->handleBlocksNotAsked(firstBlock, blockCount);
}

void KestrixImpl::tellBlocksNotAnswered(uint64_t passBlocks) {
    // The pass ends where the medium stopped answering: every block from there
    // on is unreadable, also those of segments never asked for.
    EventHandler* handler = m_handler.load();
    if (!handler || m_cancelFlag.load() || !m_errorFlag.load() || m_passError.load() != resNotReady) return;
    const uint64_t stopped = m_errorBlock.load();
    if (stopped < passBlocks) handler->handleMediumStopped(stopped, passBlocks - stopped);
    for (uint64_t block = stopped; block < passBlocks;) {
        const uint32_t count = uint32_t(std::min<uint64_t>(passBlocks - block, UINT32_MAX));
        handler->handleDefect(block, count);
        block += count;
    }
}

uint64_t KestrixImpl::errorOffset() const {
    if (!m_errorFlag.load()) return UINT64_MAX;
    const uint64_t block = m_errorBlock.load();
    if (block == UINT64_MAX || m_passBlockSize == 0 || block > UINT64_MAX / m_passBlockSize) return 0;
    return block * m_passBlockSize;
}

// Progress -------------------------------------------------------------------

uint64_t KestrixImpl::elapsedMs(Clock::time_point since, Clock::time_point now) const {
    if (now <= since) return 0;
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
}

void KestrixImpl::startRateClock() {
    std::lock_guard lock(m_countersLock);
    m_passStart = m_lastReport = Clock::now();
    m_lastReportCoarseMs = coarseMs();
    m_bytesRead = 0;
    m_bytesSinceReport = 0;
}

void KestrixImpl::reportProgress(bool force) {
    // The report times are written only on this thread, so they are read here
    // without the lock; the cheap clock rules out most calls.
    if (!force && coarseMs() - m_lastReportCoarseMs <= progressIntervalMs) return;
    const Clock::time_point now = Clock::now();
    if (!force && elapsedMs(m_lastReport, now) <= progressIntervalMs) return;
    uint64_t currentRate = 0;
    uint64_t averageRate = 0;
    {
        std::lock_guard lock(m_countersLock);
        // Rates in bytes per second over microseconds, so a short interval gives
        // a rate rather than a division by zero; 0 when no time passed.
        auto rate = [&](uint64_t bytes, Clock::time_point since) -> uint64_t {
            if (now <= since) return 0;
            const auto us = uint64_t(
                std::chrono::duration_cast<std::chrono::microseconds>(now - since).count());
            if (us == 0) return 0;
            return uint64_t((unsigned __int128)bytes * 1000000u / us);
        };
        averageRate = rate(m_bytesRead, m_passStart);
        currentRate = rate(m_bytesSinceReport, m_lastReport);
        m_bytesSinceReport = 0;
        m_lastReport = now;
        m_lastReportCoarseMs = coarseMs();
    }
    EventHandler* handler = m_handler.load();
    if (handler && !handler->handleProgress(m_progressPosition, m_progressTotal, currentRate, averageRate))
        stopSearch();
}

// Writer ---------------------------------------------------------------------

void KestrixImpl::handBack(std::unique_ptr<RecoverableFile> file, FileWriter* writer, bool canceled) {
    m_bytesCompleted += file->getSize();
    // A find the writer gave up on after a cancel was not saved for that reason.
    if (canceled && !file->isPartial() && m_cancelFlag.load()) file->markScanCanceled();
    if (EventHandler* handler = m_handler.load()) {
        if (canceled)
            handler->handleFileRecoveryCanceled(*file, writer);
        else
            handler->handleFileRecoveryCompleted(*file, writer);
    }
}

void KestrixImpl::processWriterCompletions(uint32_t waitMs) {
    if (!m_writer) return;
    std::unique_ptr<RecoverableFile> file;
    FileWriter* writer = nullptr;
    bool canceled = false;
    while (m_writer->getOutstandingCount() > 0 && m_writer->takeCompletedJob(file, writer, canceled, waitMs)) {
        waitMs = 0;
        handBack(std::move(file), writer, canceled);
        reportProgress();
    }
}

KestrixImpl::BlockRuns KestrixImpl::retryUnreadableAreas(bool everyArea) {
    BlockRuns runs;
    if (std::exchange(m_areasRetried, true)) return runs;
    while (m_writer->getActiveCount() > 0 && !m_cancelFlag.load()) processWriterCompletions(drainSleepMs);
    // After the medium stopped answering, every further read may hang.
    if (m_cancelFlag.load() || m_errorFlag.load() || (!everyArea && m_writer->getHeldCount() == 0)) return runs;
    if (m_writer->getHeldCount() > 0)
        KX_LOG(Log::llInfo) << m_writer->getHeldCount()
                            << " find(s) hold unreadable blocks; their areas are asked again";
    WriterThread& writer = *m_writer;
    // Told on the read-ahead thread while this one waits for it.
    std::vector<uint64_t> read;
    m_cache->retryUnreadableAreas(
        areaRetryBudgetMs,
        [&writer, everyArea](uint64_t first, uint64_t end) { return everyArea || writer.holdsBlocksIn(first, end); },
        [&writer, &read](uint64_t block, const uint8_t* data) {
            writer.patchHeld(block, data);
            read.push_back(block);
        });
    // The finds checked with zeros where blocks read now are checked again
    // (the cache serves what read).
    if (!read.empty() && !m_cancelFlag.load()) {
        DeviceUtils::BlockReaderCacheView medium(*m_cache);
        writer.recheckHeld(medium, [this] { return m_cancelFlag.load(); });
    }
    std::sort(read.begin(), read.end());
    for (const uint64_t block : read) {
        if (!runs.empty() && runs.back().second >= block)
            runs.back().second = std::max(runs.back().second, block + 1);
        else
            runs.emplace_back(block, block + 1);
    }
    return runs;
}

void KestrixImpl::drainWriter() {
    while (m_writer && m_writer->getOutstandingCount() > 0) {
        processWriterCompletions();
        if (m_writer->getOutstandingCount() == 0) break;
        if (m_abortFlag.load() && !m_writer->isCanceled()) {
            std::lock_guard lock(m_writerLock);
            m_writer->cancel();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(drainSleepMs));
    }
}

}  // namespace KX
