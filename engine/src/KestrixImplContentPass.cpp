// The content-signature pass of the recovery engine: the whole medium goes
// through the content analyzer block by block; finds of enabled types are
// offered to the application and accepted ones queued to the writer thread.
// A find whose proofs still run on the analyzer's workers waits, and the finds
// after it with it, until they are ready: finds are offered in the order and
// with the ends a scan running every proof itself gives.
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "WriterThread.h"
#include "engine/BlockReaderCache.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/EventHandler.h"
#include "engine/FileWriter.h"
#include "engine/KestrixImpl.h"
#include "engine/RecoverableFile.h"
#include "fileinf/SubsetDataView.h"
#include "fileinf/FileTypes.h"
#include "framework/LogEntry.h"
#include "recognition/ContentAnalysisResult.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"
#include "recognition/FindProofs.h"

namespace KX {

void KestrixImpl::applyEnabledTypes(const std::set<uint32_t>& enabled) {
    for (uint32_t i = 0; i < m_analyzer->getContentTypeCount(); ++i) {
        ContentRecognition::ContentType* type = m_analyzer->getContentType(i);
        if (!type) continue;
        bool on = false;
        for (uint32_t j = 0; j < type->getFileTypeCount() && !on; ++j)
            on = enabled.count(type->getFileType(j)) != 0;
        type->setEnabled(on);
    }
}

ResultCode KestrixImpl::runContentPass(DeviceUtils::BlockReaderCacheView& view) {
    // The flags are not cleared here: recover cleared them when it claimed the
    // pass, and a cancel since then must still count.
    m_analyzer->setOverlapping(m_contentOverlapping);  // resActive while begun: kept as it is
    m_analyzer->setProofWorkers(m_proofWorkers);
    {
        // One set of types for the whole pass, whatever other threads change.
        std::lock_guard lock(m_typesLock);
        m_passTypes = m_enabledTypes;
    }
    applyEnabledTypes(m_passTypes);

    const ResultCode begun = m_analyzer->begin(&view, view.getBlockCount(), m_sectorFirst, m_sectorLast);
    if (begun != resOK) return begun;
    // While the scan runs, a read far ahead of it that hangs does not hold
    // it (BlockReaderCache::setScanPosition); after it every read is searched.
    struct ScanPosition {
        DeviceUtils::BlockReaderCache& cache;
        ~ScanPosition() { cache.setScanPosition(UINT64_MAX); }
    } scanPosition{view.getCache()};
    startRateClock();
    m_writer->limitInputQueue();

    // Finds taken from the analyzer, in order, with the unreadable blocks the
    // step that gave each served (where its structure stopped may be one).
    struct Taken {
        ContentRecognition::ContentAnalysisResult result;
        DeviceUtils::BlockReaderCacheView::ServedDefects served;
    };
    std::deque<Taken> taken;
    // Offers the finds whose proofs are ready, in order, until a pause or an
    // abort (a stop lets them be offered); with `wait`, waits a little for the
    // first that is not.
    const auto offerReady = [&](bool wait) {
        while (!taken.empty() && !m_paused.load() && !m_abortFlag.load()) {
            Taken& find = taken.front();
            if (find.result.proofs) {
                if (!(wait ? find.result.proofs->waitFor(std::chrono::milliseconds(drainSleepMs))
                           : find.result.proofs->isReady()))
                    return;
                find.result.proofs->applyTo(find.result);
                find.result.proofs.reset();
            }
            const ContentRecognition::ContentAnalysisResult& result = find.result;
            if (m_passTypes.count(result.fileType) == 0) {
                KX_LOG(Log::llDebug) << "Ignoring file of type " << FileInf::getFileTypeName(result.fileType)
                                     << " - not enabled";
            } else if (result.startOffset < errorOffset() && m_handler.load()) {
                // Finds after a fatal read error would be made of zeros.
                reportContentFile(result, view, find.served);
            }
            taken.pop_front();
        }
    };
    // The finds still waiting once the scan has gone as far as it goes.
    const auto offerRest = [&] {
        while (!taken.empty() && !m_abortFlag.load()) {
            if (m_paused.load()) std::this_thread::sleep_for(std::chrono::milliseconds(pauseSleepMs));
            offerReady(true);
            processWriterCompletions();
        }
    };

    const uint64_t total = view.getSize();
    m_progressTotal = total;
    // A stopped search tells how far it searched, not its last report of up
    // to half a second before (0% for a search stopped early): as far as
    // every find it made was taken, so all of them before are offered; then
    // the finds taken are finished (the writer's queue at the pass's end).
    const auto cancelled = [&] {
        m_progressPosition = std::min(m_analyzer->getHandedOutOffset(), total);
        reportProgress(true);
        offerRest();
        return resCancelled;
    };
    while (!m_analyzer->isFinished() || !taken.empty()) {
        if (m_cancelFlag.load()) return cancelled();
        // A fatal read error ends the pass once the analysis reaches it.
        if (m_analyzer->getCurrentOffset() >= errorOffset()) {
            offerRest();
            break;
        }
        // As far as the finds offered: the scan may run ahead of a find whose
        // proofs still run.
        m_progressPosition = taken.empty() ? m_analyzer->getCurrentOffset()
                                           : std::min(m_analyzer->getCurrentOffset(), taken.front().result.startOffset);
        reportProgress();
        if (m_paused.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseSleepMs));
            processWriterCompletions();
            continue;
        }
        // A step that may wait for a failing medium (its area's many failed
        // reads) comes after the finds taken before it are offered, as their
        // proofs become ready (their reads are made beside the area's).
        if (!taken.empty() && !m_analyzer->isFinished() &&
            view.getCache().mayWaitAt(m_analyzer->getCurrentOffset() / view.getBlockSize())) {
            offerReady(true);
            processWriterCompletions();
            continue;
        }
        if (!m_analyzer->isFinished()) {
            // Which unreadable blocks (zeros) the step's recognizers read: a
            // file whose structure stops at them may have been ended by the
            // zeros.
            view.clearServedDefects();
            view.getCache().setScanPosition(m_analyzer->getCurrentOffset() / view.getBlockSize());
            const ResultCode stepped = m_analyzer->step();
            // The finds of a step a stop came in were made over a view closed
            // under them: not taken.
            if (m_cancelFlag.load()) return cancelled();
            if (stepped != resOK) {
                // A fatal read error ends the pass with its own code.
                if (m_errorFlag.load()) {
                    offerRest();
                    break;
                }
                return stepped;
            }
            ContentRecognition::ContentAnalysisResult result;
            while (m_analyzer->popResult(result)) taken.push_back({std::move(result), view.getServedDefects()});
        }
        // Once the scan is done, only the finds' proofs are left to wait for.
        offerReady(m_analyzer->isFinished());
        processWriterCompletions();
        if (m_analyzer->isFinished() && taken.empty() && !m_cancelFlag.load()) {
            m_progressPosition = total;
            reportProgress(true);
        }
    }
    if (m_cancelFlag.load()) return cancelled();
    if (m_errorFlag.load()) return m_passError.load();
    view.getCache().setScanPosition(UINT64_MAX);
    // Once the rest is read, what is left of every unreadable area is asked
    // again, and the blocks that read then are searched as any others.
    const ResultCode searched = searchRecoveredBlocks(retryUnreadableAreas(true));
    if (searched == resCancelled || m_cancelFlag.load()) {
        // The search had reached the end before.
        m_progressPosition = total;
        reportProgress(true);
        return resCancelled;
    }
    if (searched != resOK) return searched;
    if (m_errorFlag.load()) return m_passError.load();
    return resOK;
}

ResultCode KestrixImpl::searchRecoveredBlocks(const BlockRuns& runs) {
    if (runs.empty()) return resOK;
    // A view of its own: the pass's may hold stitched bytes from before.
    DeviceUtils::BlockReaderCacheView view(*m_cache);
    const uint64_t blockSize = view.getBlockSize();
    uint64_t blocks = 0;
    for (const auto& [first, end] : runs) blocks += end - first;
    KX_LOG(Log::llInfo) << blocks << " block(s) read at the later try, in " << runs.size()
                        << " run(s), are searched";
    ResultCode result = resOK;
    for (const auto& [first, end] : runs) {
        // The finds that start in the run; each runs on past it as far as it goes.
        result = searchFrom(view, first * blockSize, end - first, m_sectorFirst, m_sectorLast,
                            [&](const ContentRecognition::ContentAnalysisResult& found) {
                                if (m_passTypes.count(found.fileType) != 0 && found.startOffset < errorOffset() &&
                                    m_handler.load())
                                    reportContentFile(found, view, view.getServedDefects());
                                processWriterCompletions();
                                return true;
                            });
        if (result != resOK) break;
    }
    return m_cancelFlag.load() ? resCancelled : result;
}

ResultCode KestrixImpl::searchFrom(DeviceUtils::BlockReaderCacheView& view, uint64_t begin, uint64_t startBlocks,
                                   uint32_t sectorFirst, uint32_t sectorLast, const TakeFind& take) {
    m_analyzer->end();
    Utils::SubsetDataView window(&view, begin, view.getSize());
    ResultCode result = m_analyzer->begin(&window, window.getBlockCount(), sectorFirst, sectorLast);
    if (result == resOK) result = m_analyzer->limitStarts(startBlocks);
    bool more = true;
    while (result == resOK && more) {
        if (m_cancelFlag.load()) {
            result = resCancelled;
            break;
        }
        const bool finished = m_analyzer->isFinished();
        if (!finished) {
            view.clearServedDefects();
            result = m_analyzer->step();
            if (result != resOK) break;
        }
        ContentRecognition::ContentAnalysisResult found;
        while (result == resOK && more && m_analyzer->popResult(found)) {
            // Settled before the scan ends, which would stop its proofs.
            while (found.proofs && !found.proofs->waitFor(std::chrono::milliseconds(drainSleepMs)))
                if (m_cancelFlag.load()) result = resCancelled;
            if (result != resOK) break;
            if (found.proofs) {
                found.proofs->applyTo(found);
                found.proofs.reset();
            }
            found.startOffset += begin;
            found.endOffset += begin;
            more = take(found);
        }
        if (finished) break;
    }
    m_analyzer->end();
    return result;
}

void KestrixImpl::reportContentFile(const ContentRecognition::ContentAnalysisResult& result,
                                    const DeviceUtils::BlockReaderCacheView& view,
                                    const DeviceUtils::BlockReaderCacheView::ServedDefects& served) {
    EventHandler* handler = m_handler.load();
    if (!handler) return;
    const ContentVerdict verdict = judgeContentFind(result, view, served);
    auto file = std::make_unique<RecoverableFile>(
        RecoverableFileImpl::makeContentFind(verdict.end - verdict.start, result.fileType));
    if (verdict.cut != RecoverableFileImpl::Cut::none) file->markCut(verdict.cut);
    // Where its content was judged with zeros, it is judged again once they
    // are all read.
    const uint64_t start = verdict.start;
    const uint32_t type = result.fileType;
    offerFind(*handler, std::move(file), {{start, verdict.end - start}}, false,
              [this, start, type](DeviceUtils::BlockReaderCacheView& medium, RecoverableFileImpl::Cut& cut,
                                  uint64_t& size) { return recheckContentFind(medium, start, type, cut, size); });
}

KestrixImpl::ContentVerdict KestrixImpl::judgeContentFind(
    const ContentRecognition::ContentAnalysisResult& result, const DeviceUtils::BlockReaderCacheView& view,
    const DeviceUtils::BlockReaderCacheView::ServedDefects& served) const {
    const uint64_t mediumSize = view.getMediumSize();
    // The find is what the medium holds, and could give: a recognizer may size
    // a file past the medium's end, or past where the medium stopped answering.
    const uint64_t stopped = errorOffset();
    const uint64_t readable = std::min(mediumSize, stopped);
    ContentVerdict verdict;
    verdict.start = std::min(result.startOffset, readable);
    verdict.end = std::clamp(result.endOffset, verdict.start, readable);
    const uint64_t end = verdict.end;
    // Whole only when its recognizer proved its end within what could be read
    // (the writer then tells whether every byte of it was read). Else cut
    // short, for the reason its data ran out or where its structure broke, or
    // kept as sized with an end its bytes do not prove.
    using Cut = RecoverableFileImpl::Cut;
    using ContentRecognition::FileEnd;
    const uint64_t blockSize = view.getBlockSize();
    // A structure that stops or breaks at an unreadable block may go on in it;
    // so may one that stops short of the medium's end inside a last block only
    // partly there, at the zeros past that end (one that stops right at the
    // end is whole, as where the medium ends on a block border).
    const bool broken = result.end == FileEnd::broken;
    const bool walkStops = result.end == FileEnd::walkStops && blockSize != 0;
    // An unproven end where the data stops (frames, packets) may be an
    // unreadable block too.
    const bool unproven = result.end == FileEnd::unproven;
    const bool stopsAtDefect = (walkStops || ((broken || unproven) && blockSize != 0)) &&
                               served.within(end / blockSize, end / blockSize + 1);
    const bool stopsAtEnd = walkStops && mediumSize < view.getSize() && end < mediumSize &&
                            end / blockSize == (mediumSize - 1) / blockSize;
    // One that runs to where the medium ends or stops was cut there, as far
    // as anyone can tell.
    const bool notFound = result.end == FileEnd::cutShort || stopsAtDefect || stopsAtEnd || broken ||
                          (unproven && result.endOffset >= readable);
    if (result.endOffset > stopped || (notFound && result.endOffset >= stopped))
        verdict.cut = Cut::mediumStopped;
    else if (result.endOffset > mediumSize || (notFound && result.endOffset >= mediumSize) ||
             (stopsAtEnd && !stopsAtDefect))
        verdict.cut = Cut::mediumEnded;
    else if (broken && !stopsAtDefect)
        verdict.cut = Cut::structureBroken;
    else if (notFound)
        verdict.cut = Cut::unreadable;
    else if (result.end == FileEnd::tooCostly)
        verdict.cut = Cut::checkTooCostly;
    else if (!ContentRecognition::provesEnd(result.end))
        verdict.cut = Cut::unproven;
    return verdict;
}

bool KestrixImpl::recheckContentFind(DeviceUtils::BlockReaderCacheView& view, uint64_t start, uint32_t fileType,
                                     RecoverableFileImpl::Cut& cut, uint64_t& size) {
    // The search as at any start: from the find's first byte on, the medium
    // going on after it, the find's own proofs.
    bool judged = false;
    const ResultCode searched =
        searchFrom(view, start, 1, 0, 1, [&](const ContentRecognition::ContentAnalysisResult& found) {
            if (found.startOffset != start || found.fileType != fileType) return true;
            const ContentVerdict verdict = judgeContentFind(found, view, view.getServedDefects());
            // Longer than it was found only where its bytes prove it whole.
            if (verdict.start == start && verdict.end > start &&
                (verdict.end - start <= size || verdict.cut == RecoverableFileImpl::Cut::none)) {
                cut = verdict.cut;
                size = verdict.end - start;
                judged = true;
            }
            return false;
        });
    judged = judged && searched == resOK;
    KX_LOG(Log::llInfo) << "The find at byte " << start
                        << (judged ? " is checked again over the blocks read at the later try: " +
                                         std::to_string(size) + " bytes"
                                   : " is not found again as it was over the blocks read at the later try");
    return judged;
}

}  // namespace KX
