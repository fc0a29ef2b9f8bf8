// The content-signature pass of the recovery engine: the whole medium goes
// through the content analyzer block by block; finds of enabled types are
// offered to the application and accepted ones queued to the writer thread.
#include <algorithm>
#include <mutex>
#include <thread>

#include "WriterThread.h"
#include "engine/BlockReaderCacheView.h"
#include "engine/EventHandler.h"
#include "engine/FileWriter.h"
#include "engine/KestrixImpl.h"
#include "engine/RecoverableFile.h"
#include "fileinf/FileTypes.h"
#include "framework/LogEntry.h"
#include "recognition/ContentAnalysisResult.h"
#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentType.h"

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
    {
        // One set of types for the whole pass, whatever other threads change.
        std::lock_guard lock(m_typesLock);
        m_passTypes = m_enabledTypes;
    }
    applyEnabledTypes(m_passTypes);

    const ResultCode begun = m_analyzer->begin(&view, view.getBlockCount(), m_sectorFirst, m_sectorLast);
    if (begun != resOK) return begun;
    startRateClock();
    m_writer->limitInputQueue();

    const uint64_t total = view.getSize();
    m_progressTotal = total;
    while (!m_analyzer->isFinished()) {
        if (m_cancelFlag.load()) return resCancelled;
        // A fatal read error ends the pass once the analysis reaches it.
        if (m_analyzer->getCurrentOffset() >= errorOffset()) break;
        m_progressPosition = m_analyzer->getCurrentOffset();
        reportProgress();
        if (m_paused.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseSleepMs));
            processWriterCompletions();
            continue;
        }
        // Which unreadable blocks (zeros) the step's recognizers read: a find
        // over them or ending at them may have been sized by the zeros.
        view.clearServedDefects();
        const ResultCode stepped = m_analyzer->step();
        if (stepped != resOK) {
            // A cancel closes the view under the analyzer; that is a cancel, not a
            // data-view error. A fatal read error ends the pass with its own code.
            if (m_cancelFlag.load()) return resCancelled;
            if (m_errorFlag.load()) break;
            return stepped;
        }
        ContentRecognition::ContentAnalysisResult result;
        while (m_analyzer->popResult(result)) {
            if (m_passTypes.count(result.fileType) == 0) {
                KX_LOG(Log::llDebug) << "Ignoring file of type " << FileInf::getFileTypeName(result.fileType)
                                     << " - not enabled";
                continue;
            }
            // Finds after a fatal read error would be made of zeros.
            if (!m_cancelFlag.load() && result.startOffset < errorOffset() && m_handler.load())
                reportContentFile(result, total, view);
        }
        processWriterCompletions();
        if (m_analyzer->isFinished()) {
            m_progressPosition = total;
            reportProgress(true);
        }
    }
    if (m_cancelFlag.load()) return resCancelled;
    if (m_errorFlag.load()) return m_passError.load();
    return resOK;
}

void KestrixImpl::reportContentFile(const ContentRecognition::ContentAnalysisResult& result,
                                    uint64_t mediumSize,
                                    const DeviceUtils::BlockReaderCacheView& view) {
    EventHandler* handler = m_handler.load();
    if (!handler) return;
    // A recognizer may size a file past the medium's end (a cut-off file); the
    // find is what the medium holds.
    const uint64_t start = std::min(result.startOffset, mediumSize);
    const uint64_t end = std::clamp(result.endOffset, start, mediumSize);
    auto file = std::make_unique<RecoverableFile>(
        RecoverableFileImpl::makeContentFind(end - start, result.fileType));
    // Clipped by the medium's end, or sized by zeros: unreadable blocks the step
    // read inside the find, in the block right after it, or anywhere its
    // recognizer read. A find away from them stays whole.
    const uint64_t blockSize = view.getBlockSize();
    bool sizedByZeros = false;
    if (blockSize != 0) {
        const uint64_t endBlock = std::max((end + blockSize - 1) / blockSize + 1,
                                           (result.readEnd + blockSize - 1) / blockSize);
        sizedByZeros = view.servedDefectsWithin(start / blockSize, endBlock);
    }
    if (sizedByZeros || result.endOffset > mediumSize) file->markPartial(0);

    offerFind(*handler, std::move(file), {{start, end - start}}, false);
}

}  // namespace KX
