#include "recognition/ContentAnalyzerImpl.h"

#include <algorithm>
#include <limits>

#include "SignatureTrie.h"
#include "fileinf/DataView.h"
#include "fileinf/FileTypes.h"
#include "fileinf/SubsetDataView.h"
#include "framework/LogEntry.h"
#include "recognition/ContentRecognizer.h"
#include "recognition/ContentTypeImpl.h"
#include "recognition/ContentTypeRecord.h"
#include "recognition/ContentTypeRegister.h"
#include "recognition/FindProofs.h"
#include "recognition/ProofPool.h"

namespace ContentRecognition {

namespace {

constexpr uint32_t windowFetchLength = 32;
static_assert(windowFetchLength >= preFilterLength, "pre-filters see the fetched bytes");
constexpr uint64_t closeAll = std::numeric_limits<uint64_t>::max();

uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return a > closeAll - b ? closeAll : a + b;
}

// Signatures are short; a plain loop beats a library call here.
inline bool bytesEqual(const uint8_t* a, const uint8_t* b, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

// One type matching at the position being examined. The window is declared
// before the recognizer so that the recognizer, which reads it, goes first.
struct ContentAnalyzerImpl::Candidate {
    uint32_t typeIndex = 0;
    WindowPtr view;
    std::unique_ptr<ContentRecognizer> recognizer;
};

// A hit of a signature-only type waiting for its end. `view` is the window the
// recognizer was created on; its begin is `start`.
struct ContentAnalyzerImpl::PendingHit {
    uint64_t maxEnd = 0;
    uint64_t start = 0;
    uint32_t typeIndex = 0;
    bool recorded = false;  // maxEnd is the length the file records: it ends there
    WindowPtr view;
    std::unique_ptr<ContentRecognizer> recognizer;
};

// A (type, signature) pair found by the search, before its type's checks.
struct ContentAnalyzerImpl::Match {
    uint32_t priority;
    uint32_t typeIndex;
    uint32_t signatureIndex;
    bool beyondWindow;  // an offset signature still to be read and compared
};

ContentAnalyzerImpl::ContentAnalyzerImpl() : ContentAnalyzerImpl(ContentTypeRegister::get()) {}

ContentAnalyzerImpl::ContentAnalyzerImpl(const ContentTypeRegister& contentTypes)
    : m_register(contentTypes) {
    const uint32_t count = m_register.getCount();
    m_contentTypes.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const ContentTypeRecord& record = *m_register.getEntry(i).record;
        m_contentTypes.push_back(std::make_unique<ContentTypeImpl>(record, this));
        m_nameIndex.emplace(record.name, i);  // the first of equal names wins
        m_records.push_back(&record);
        m_priorities.push_back(record.priority);
        m_preFilters.push_back(m_register.getEntry(i).preFilter);
    }
    m_suspendCounts.assign(count, 0);
    m_active.assign(count, 0);
    m_matches.reserve(256);
    m_candidates.reserve(64);
}

ContentAnalyzerImpl::~ContentAnalyzerImpl() = default;

uint32_t ContentAnalyzerImpl::getContentTypeCount() const { return uint32_t(m_contentTypes.size()); }

ContentType* ContentAnalyzerImpl::getContentType(uint32_t index) {
    return index < m_contentTypes.size() ? m_contentTypes[index].get() : nullptr;
}

ContentType* ContentAnalyzerImpl::findContentType(const char* name) {
    if (name == nullptr) return nullptr;
    const auto it = m_nameIndex.find(name);
    return it == m_nameIndex.end() ? nullptr : m_contentTypes[it->second].get();
}

ResultCode ContentAnalyzerImpl::setOverlapping(bool overlapping) {
    if (isBegun()) return resActive;
    m_overlapping = overlapping;
    return resOK;
}

ResultCode ContentAnalyzerImpl::setProofWorkers(unsigned workers) {
    if (isBegun()) return resActive;
    m_proofWorkers = workers;
    return resOK;
}

ResultCode ContentAnalyzerImpl::begin(Utils::DataView* view, uint64_t blockCount,
                                      uint32_t firstPosition, uint32_t lastPosition) {
    if (isBegun()) return resActive;
    if (view == nullptr) return resInvalidParameter;
    const uint32_t blockSize = view->getBlockSize();
    const uint64_t viewBlocks = view->getBlockCount();
    if (viewBlocks == 0 || blockSize == 0 || firstPosition > lastPosition || lastPosition > blockSize ||
        firstPosition >= blockSize || blockCount > viewBlocks)
        return resInvalidParameter;

    m_view = view;
    m_blockCount = blockCount;
    m_startBlocks = blockCount;
    m_blockIndex = 0;
    m_blockSize = blockSize;
    m_scanEnd = uint64_t(blockSize) * blockCount;
    m_coveredUntil = 0;
    m_firstPosition = firstPosition;
    m_lastPosition = lastPosition;
    m_nextPosition = firstPosition;
    m_storedError = resOK;
    m_window = std::make_shared<Utils::SubsetDataView>(view, 0, m_scanEnd);
    m_window->setReadAhead(uint64_t(m_window->getBlockSize()) * m_window->getBlockCount());
    m_rebuildNeeded = true;
    m_searchMemo.clear();
    if (m_proofWorkers != 0) m_pool = std::make_unique<ProofPool>(m_proofWorkers, proofBudget);
    return resOK;
}

ResultCode ContentAnalyzerImpl::step() {
    if (!isBegun()) return resInactive;
    if (m_storedError != resOK) return m_storedError;
    if (m_blockIndex >= m_startBlocks) return resOK;

    const uint64_t blockStart = m_blockIndex * m_blockSize;
    const uint64_t blockEnd = blockStart + m_blockSize;
    for (uint32_t p = m_nextPosition;;) {
        const uint64_t position = blockStart + p;
        // A start a find named runs in its turn; one on a position runs as it.
        const uint64_t regular = p < m_lastPosition ? position : blockEnd;
        if (!m_namedStarts.empty() && *m_namedStarts.begin() < blockEnd && *m_namedStarts.begin() <= regular) {
            const uint64_t named = *m_namedStarts.begin();
            m_namedStarts.erase(m_namedStarts.begin());
            if (named == regular || named < blockStart) continue;
            m_nextPosition = p;
            const ResultCode code = analyzePosition(named);
            if (code != resOK) {
                m_storedError = code;
                return code;
            }
            continue;
        }
        if (p >= m_lastPosition) break;
        if (!m_overlapping && m_coveredUntil > position) {
            // Inside a file already found: go on at its end when that lies in
            // this block, so a file right behind a short one is still found.
            const uint64_t next = m_coveredUntil - blockStart;
            p = next >= m_lastPosition ? m_lastPosition : uint32_t(next);
            continue;
        }
        // Set before the position runs, so a step after an exception goes on
        // with the next position instead of repeating this one.
        m_nextPosition = p + 1;
        const ResultCode code = analyzePosition(position);
        if (code != resOK) {
            m_storedError = code;
            return code;
        }
        ++p;
    }
    m_nextPosition = m_firstPosition;
    ++m_blockIndex;
    // A file still pending runs to the end of the scanned range (or its
    // maximum span), so it keeps its last block.
    if (m_blockIndex >= m_startBlocks) closePending(closeAll, uint64_t(m_blockSize) * m_startBlocks);
    return resOK;
}

ResultCode ContentAnalyzerImpl::end() {
    if (!isBegun()) return resInactive;
    resetScanState();
    return resOK;
}

void ContentAnalyzerImpl::resetScanState() {
    // Stops the proofs in flight; every result handed out is ready then.
    m_pool.reset();
    m_candidates.clear();
    m_matches.clear();
    m_pending.clear();
    m_results.clear();
    m_rawDataHolds.clear();
    m_namedStarts.clear();
    m_poppedCount = 0;
    m_trie.reset();
    m_offsetSignatures.clear();
    std::fill(m_suspendCounts.begin(), m_suspendCounts.end(), 0);
    m_reenableSchedule.clear();
    m_provenSuspensions.clear();
    m_searchMemo.clear();
    m_nextReenable = closeAll;
    m_window.reset();
    m_view = nullptr;
    m_blockIndex = m_blockCount = m_startBlocks = m_scanEnd = m_coveredUntil = 0;
    m_firstPosition = m_lastPosition = m_nextPosition = 0;
    m_blockSize = 0;
    m_storedError = resOK;
    m_rebuildNeeded = true;
}

uint64_t ContentAnalyzerImpl::getCurrentOffset() const {
    return isBegun() ? m_blockIndex * m_blockSize : 0;
}

uint64_t ContentAnalyzerImpl::getHandedOutOffset() const {
    uint64_t offset = getCurrentOffset();
    for (const ContentAnalysisResult& result : m_results) offset = std::min(offset, result.startOffset);
    for (const PendingHit& hit : m_pending) offset = std::min(offset, hit.start);
    return offset;
}

bool ContentAnalyzerImpl::isFinished() const { return isBegun() && m_blockIndex >= m_startBlocks; }

ResultCode ContentAnalyzerImpl::limitStarts(uint64_t blocks) {
    if (!isBegun()) return resInactive;
    if (m_blockIndex > 0 || m_nextPosition != m_firstPosition) return resActive;
    m_startBlocks = std::min(m_startBlocks, blocks);
    return resOK;
}

bool ContentAnalyzerImpl::popResult(ContentAnalysisResult& result) {
    if (m_results.empty()) return false;
    if (!m_rawDataHolds.empty() && m_rawDataHolds.front().number == m_poppedCount) {
        if (!isFinished() && getCurrentOffset() < m_rawDataHolds.front().end) return false;
        m_rawDataHolds.pop_front();
    }
    result = m_results.front();
    m_results.pop_front();
    ++m_poppedCount;
    return true;
}

const char* ContentAnalyzerImpl::typeName(uint32_t typeIndex) const {
    return m_register.getEntry(typeIndex).record->name;
}

ResultCode ContentAnalyzerImpl::analyzePosition(uint64_t position) {
    // Whatever happens below, no candidate outlives the position.
    struct ClearCandidates {
        std::vector<Candidate>& candidates;
        ~ClearCandidates() { candidates.clear(); }
    } clearCandidates{m_candidates};

    if (position >= m_nextReenable) reenable(position);
    if (m_rebuildNeeded) rebuildSearch();
    const ResultCode code = searchSignatures(position);
    if (code != resOK) return code;
    if (!m_pending.empty() && m_pending.front().maxEnd <= position) closePending(position, position);

    for (Candidate& candidate : m_candidates) {
        const uint32_t typeIndex = candidate.typeIndex;
        const ContentTypeRecord& record = *m_records[typeIndex];
        if (!candidate.recognizer) {
            syncWindow(position);
            candidate.recognizer =
                m_register.createRecognizer(typeIndex, *m_contentTypes[typeIndex], m_window.get());
            if (!candidate.recognizer) continue;
            candidate.recognizer->setSearchMemo(&m_searchMemo, position);
            candidate.view = m_window;
        }
        if (record.sizeUnknown == 1) {
            queuePending(position, candidate);
            continue;
        }
        Sized sized = sizeCandidate(candidate);
        if (sized.size == 0 && candidate.recognizer->isEndedByNextFind()) {
            queuePending(position, candidate);
            continue;
        }
        if (sized.size == 0) {
            candidate.recognizer.reset();
            candidate.view.reset();
            continue;
        }
        acceptFile(position, std::move(sized), candidate);
        break;  // acceptFile emptied the candidate list
    }
    return resOK;
}

ContentAnalyzerImpl::Sized ContentAnalyzerImpl::sizeCandidate(Candidate& candidate) {
    const ContentTypeRecord& record = *m_records[candidate.typeIndex];
    ContentRecognizer& recognizer = *candidate.recognizer;
    recognizer.deferProofs(m_pool != nullptr);
    Sized sized;
    try {
        sized.size = recognizer.getFileSize();
    } catch (const Utils::DataAccessError& error) {
        KX_LOG(Log::llWarning) << "DataAccessError [" << error.offset << "," << error.length << "]";
        sized.size = 0;
    }
    sized.fileType = recognizer.getFileType();
    sized.end = recognizer.getEnd();
    sized.proofs = recognizer.takeProofs();
    const auto inRange = [&record](uint64_t size) { return size >= record.minSize && size <= record.maxSize; };
    // The verdicts decide now where the find would be refused as sized (a
    // broken verdict ends it earlier, as its recognizer would have) and where
    // the scan passes over a whole find.
    if (sized.proofs && (!inRange(sized.size) || !m_overlapping)) {
        static const std::atomic<bool> never{false};
        sized.proofs->run(never);
        ContentAnalysisResult settled;
        settled.endOffset = sized.size;
        settled.fileType = sized.fileType;
        settled.end = sized.end;
        sized.proofs->applyTo(settled);
        sized.size = settled.endOffset;
        sized.fileType = settled.fileType;
        sized.end = settled.end;
        sized.proofs.reset();
    }
    if (sized.size != 0 && !inRange(sized.size)) {
        KX_LOG(Log::llWarning) << "Calculated size " << sized.size << " outside min/max range " << record.minSize
                               << "-" << record.maxSize << " of type " << record.name;
        sized.size = 0;
    }
    return sized;
}

void ContentAnalyzerImpl::rebuildSearch() {
    if (!m_trie) m_trie = std::make_unique<SignatureTrie>();
    m_trie->clear();
    m_offsetSignatures.clear();
    for (uint32_t t = 0; t < m_contentTypes.size(); ++t) {
        const ContentTypeRecord& record = m_contentTypes[t]->getRecord();
        const bool searched = m_contentTypes[t]->isEnabled() && record.checkFirst <= 1;
        m_active[t] = searched && m_suspendCounts[t] == 0;
        if (!searched) continue;
        const uint32_t count = countSignatures(record);
        for (uint32_t s = 0; s < count; ++s) {
            const ContentSignature& signature = record.signatures[s];
            if (signature.offset != 0)
                m_offsetSignatures.push_back(OffsetSignature{
                    t, s, &signature,
                    uint64_t(signature.offset) + signature.length <= windowFetchLength});
            else
                m_trie->add(signature.bytes, signature.length, SignaturePair{t, s});
        }
    }
    m_trie->finish();
    m_rebuildNeeded = false;
}

void ContentAnalyzerImpl::syncWindow(uint64_t position) {
    if (m_window->getBegin() != position) m_window->setBegin(position);
}

const uint8_t* ContentAnalyzerImpl::readAt(uint64_t position, uint32_t offset, uint32_t length) {
    // The window forwards to the view first; only when the view refuses does
    // it have more to offer (zeros past the view's end), and only then does
    // it need its begin at the position.
    if (const uint8_t* data = m_view->getData(position + offset, length)) return data;
    syncWindow(position);
    return m_window->getData(offset, length);
}

bool ContentAnalyzerImpl::matchOffsetSignature(uint64_t position, uint32_t typeIndex,
                                               uint32_t signatureIndex) {
    const ContentSignature& signature = m_records[typeIndex]->signatures[signatureIndex];
    // Beyond the fetched bytes: read the medium there. A range that cannot be
    // read (past the end of the medium, a bad sector) only rules this
    // candidate out.
    const uint8_t* data = readAt(position, signature.offset, signature.length);
    return data != nullptr && bytesEqual(data, signature.bytes, signature.length);
}

ResultCode ContentAnalyzerImpl::searchSignatures(uint64_t position) {
    m_matches.clear();
    m_candidates.clear();
    if (!m_overlapping && position < m_coveredUntil) return resOK;

    // Only the matching below reads data; recognizers and offset reads, which
    // may invalidate it, come after.
    const uint8_t* data = readAt(position, 0, windowFetchLength);
    if (data == nullptr) return resDataViewError;

    // A matching type's pre-filter, if any, must let the fetched bytes through.
    const auto preFiltered = [this, data](uint32_t typeIndex) {
        return m_preFilters[typeIndex] == nullptr || m_preFilters[typeIndex](data);
    };
    for (const OffsetSignature& offset : m_offsetSignatures) {
        if (!m_active[offset.typeIndex]) continue;
        // Within the fetched bytes the comparison has no side effect, so a
        // mismatch is dropped here; a read beyond them waits for its turn.
        if (offset.inWindow && !bytesEqual(data + offset.signature->offset,
                                           offset.signature->bytes, offset.signature->length))
            continue;
        if (!preFiltered(offset.typeIndex)) continue;
        m_matches.push_back(Match{m_priorities[offset.typeIndex], offset.typeIndex,
                                  offset.signatureIndex, !offset.inWindow});
    }
    m_trie->walk(data, windowFetchLength, [this, &preFiltered](const SignaturePair& pair) {
        if (!m_active[pair.typeIndex] || !preFiltered(pair.typeIndex)) return;
        m_matches.push_back(
            Match{m_priorities[pair.typeIndex], pair.typeIndex, pair.signatureIndex, false});
    });
    if (m_matches.empty()) return resOK;

    // Lowest priority value first; equal priorities keep their order.
    for (size_t i = 1; i < m_matches.size(); ++i) {
        const Match match = m_matches[i];
        size_t j = i;
        while (j > 0 && m_matches[j - 1].priority > match.priority) {
            m_matches[j] = m_matches[j - 1];
            --j;
        }
        m_matches[j] = match;
    }

    for (const Match& match : m_matches) {
        if (!m_provenSuspensions.empty()) {
            settleSuspensions(match.typeIndex, position);
            if (!m_active[match.typeIndex]) continue;
        }
        if (match.beyondWindow &&
            !matchOffsetSignature(position, match.typeIndex, match.signatureIndex))
            continue;
        const ContentTypeRecord& record = *m_records[match.typeIndex];
        Candidate candidate;
        candidate.typeIndex = match.typeIndex;
        if (record.checkFirst == 1) {
            syncWindow(position);
            candidate.recognizer = m_register.createRecognizer(
                match.typeIndex, *m_contentTypes[match.typeIndex], m_window.get());
            if (!candidate.recognizer) return resInternalError;
            candidate.recognizer->setSearchMemo(&m_searchMemo, position);
            bool accepted = false;
            try {
                accepted = candidate.recognizer->checkHeader();
            } catch (const Utils::DataAccessError& error) {
                KX_LOG(Log::llWarning) << "DataAccessError [" << error.offset << "," << error.length
                                       << "]";
            }
            if (!accepted) continue;
            candidate.view = m_window;
        }
        m_candidates.push_back(std::move(candidate));
    }
    return resOK;
}

void ContentAnalyzerImpl::queuePending(uint64_t position, Candidate& candidate) {
    const uint32_t typeIndex = candidate.typeIndex;
    const ContentTypeRecord& record = *m_register.getEntry(typeIndex).record;
    closePending(closeAll, position);
    m_coveredUntil = std::max(m_coveredUntil, position);

    PendingHit hit;
    // A sized type whose end could not be found covers no more than the
    // signature-only types commonly may.
    constexpr uint64_t unsizedSpan = 32000000;
    hit.maxEnd = saturatingAdd(position, record.sizeUnknown == 1 ? record.maxSize : std::min(record.maxSize, unsizedSpan));
    uint64_t span = 0;
    try {
        span = candidate.recognizer->getRecordedSpan();
    } catch (const Utils::DataAccessError&) {
        span = 0;  // no header to read: ended by the next find
    }
    if (span != 0) {
        hit.maxEnd = saturatingAdd(position, span);
        hit.recorded = true;
    }
    hit.start = position;
    hit.typeIndex = typeIndex;
    hit.view = std::move(candidate.view);
    hit.recognizer = std::move(candidate.recognizer);
    // The hit keeps its window (begin = its start); the scan goes on with a copy.
    if (hit.view == m_window) m_window = std::make_shared<Utils::SubsetDataView>(*m_window);

    KX_LOG(Log::llDebug) << "Queued pending recognized " << record.name << " with max size "
                         << record.maxSize << " and max end offset " << hit.maxEnd;
    const auto at = std::upper_bound(
        m_pending.begin(), m_pending.end(), hit.maxEnd,
        [](uint64_t maxEnd, const PendingHit& other) { return maxEnd < other.maxEnd; });
    m_pending.insert(at, std::move(hit));
}

void ContentAnalyzerImpl::acceptFile(uint64_t position, Sized sized, Candidate& candidate) {
    const uint32_t typeIndex = candidate.typeIndex;
    const uint64_t size = sized.size;
    WindowPtr view = std::move(candidate.view);
    std::unique_ptr<ContentRecognizer> recognizer = std::move(candidate.recognizer);
    // The losers go before the winner's window; they may read the same one.
    m_candidates.clear();

    const uint64_t end = saturatingAdd(position, size);
    closePending(closeAll, position);
    // Only a find whose own end was found hides what lies inside it: one cut
    // short, broken or unproven holds foreign bytes past where it stops being
    // itself, one whose structure merely stops may run over other files, and
    // one sized over raw data that nothing checks may hold anything.
    const FileEnd how = sized.end;
    const bool overRawData = recognizer->isSizedOverRawData();
    if (how == FileEnd::marked && !overRawData) m_coveredUntil = std::max(m_coveredUntil, end);
    // Its type is not matched again inside a whole find, nor across the part
    // of another that its recognizer walked as its own (frames of one stream):
    // a file of the type starting past that is a file of its own. With its
    // proofs still running, that waits for a match of the type inside it,
    // which asks for the verdicts.
    if ((m_register.getEntry(typeIndex).record->flags & FlagTempDisable) != 0) {
        if (sized.proofs) {
            m_provenSuspensions.push_back({typeIndex, position, end, recognizer->getWalked(), how, sized.proofs});
        } else {
            const uint64_t until =
                provesEnd(how) ? end : saturatingAdd(position, std::min(size, recognizer->getWalked()));
            if (until > position) tempDisable(typeIndex, until);
        }
    }
    // Where its type starts again past it, within the blocks whose positions
    // are examined.
    const uint64_t nextStart = recognizer->getNextStart();
    if (nextStart > size && saturatingAdd(position, nextStart) < m_startBlocks * m_blockSize)
        m_namedStarts.insert(position + nextStart);
    if (sized.proofs) m_pool->submit(sized.proofs);
    finalize(typeIndex, position, end, sized.fileType, how, std::move(sized.proofs), overRawData);
}

void ContentAnalyzerImpl::closePending(uint64_t limit, uint64_t end) {
    while (!m_pending.empty() && m_pending.front().maxEnd <= limit) {
        PendingHit hit = std::move(m_pending.front());
        m_pending.erase(m_pending.begin());
        // Never past the type's maximum span: positions may be skipped or
        // lie between block starts that do not divide it. A recorded length
        // holds whatever was found inside it.
        const uint64_t hitEnd = hit.recorded ? hit.maxEnd : std::min(end, hit.maxEnd);
        // A hit whose recognizer could not tell which of its record's types
        // it is takes the first: a find without a type is passed over.
        uint32_t fileType = hit.recognizer->getFileType();
        if (fileType == 0) fileType = m_records[hit.typeIndex]->fileTypes[0];
        if (hitEnd > hit.start)
            finalize(hit.typeIndex, hit.start, hitEnd, fileType, hit.recognizer->getEnd(), nullptr, false);
        else
            KX_LOG(Log::llDebug) << "dropped empty pending '" << typeName(hit.typeIndex)
                                 << "' at " << hit.start;
    }
}

void ContentAnalyzerImpl::finalize(uint32_t typeIndex, uint64_t start, uint64_t end, uint32_t fileType,
                                   FileEnd how, std::shared_ptr<FindProofs> proofs, bool sizedOverRawData) {
    KX_LOG(Log::llDebug) << "finalize '" << typeName(typeIndex) << "' Offset " << start << " EOF "
                         << end << " Size " << (end - start);
    ContentAnalysisResult result;
    result.contentType = m_contentTypes[typeIndex].get();
    result.fileType = fileType;
    result.startOffset = start;
    result.endOffset = end;
    result.end = how;
    result.proofs = std::move(proofs);
    const uint64_t number = m_poppedCount + m_results.size();
    // A file of another kind, whole, inside a find sized over raw data: that
    // size does not hold. A find whose proofs still run inside one is settled
    // first, as a serial scan would have it.
    const uint32_t category = FileInf::getFileTypeCategory(result.fileType);
    const auto heldBy = [&](const RawDataHold& hold) {
        return start > hold.start && start < hold.end && category != hold.category;
    };
    if (result.proofs && provesEnd(result.end) && std::any_of(m_rawDataHolds.begin(), m_rawDataHolds.end(), heldBy)) {
        result.proofs->wait();
        result.proofs->applyTo(result);
        result.proofs.reset();
    }
    if (provesEnd(result.end)) {
        for (const RawDataHold& hold : m_rawDataHolds)
            if (heldBy(hold)) m_results[hold.number - m_poppedCount].end = FileEnd::unproven;
        if (sizedOverRawData) m_rawDataHolds.push_back({number, start, end, category});
    }
    m_results.push_back(std::move(result));
}

void ContentAnalyzerImpl::settleSuspensions(uint32_t typeIndex, uint64_t position) {
    for (size_t i = 0; i < m_provenSuspensions.size();) {
        ProvenSuspension& entry = m_provenSuspensions[i];
        if (entry.end <= position) {
            m_provenSuspensions.erase(m_provenSuspensions.begin() + ptrdiff_t(i));
            continue;
        }
        if (entry.typeIndex != typeIndex) {
            ++i;
            continue;
        }
        entry.proofs->wait();
        ContentAnalysisResult settled;
        settled.startOffset = entry.start;
        settled.endOffset = entry.end;
        settled.end = entry.how;
        entry.proofs->applyTo(settled);
        const uint64_t size = settled.endOffset - entry.start;
        const uint64_t until =
            provesEnd(settled.end) ? settled.endOffset : saturatingAdd(entry.start, std::min(size, entry.walked));
        if (until > position) tempDisable(typeIndex, until);
        m_provenSuspensions.erase(m_provenSuspensions.begin() + ptrdiff_t(i));
    }
}

void ContentAnalyzerImpl::tempDisable(uint32_t typeIndex, uint64_t until) {
    KX_LOG(Log::llNotice) << "tempDisable " << typeName(typeIndex) << " until " << until;
    ++m_suspendCounts[typeIndex];
    m_active[typeIndex] = 0;
    m_reenableSchedule.emplace(until, typeIndex);
    m_nextReenable = m_reenableSchedule.begin()->first;
}

void ContentAnalyzerImpl::reenable(uint64_t position) {
    while (!m_reenableSchedule.empty() && m_reenableSchedule.begin()->first <= position) {
        const uint32_t typeIndex = m_reenableSchedule.begin()->second;
        KX_LOG(Log::llNotice) << "reenable " << typeName(typeIndex) << " at " << position;
        m_reenableSchedule.erase(m_reenableSchedule.begin());
        if (m_suspendCounts[typeIndex] > 0 && --m_suspendCounts[typeIndex] == 0)
            m_active[typeIndex] = m_contentTypes[typeIndex]->isEnabled() &&
                                  m_contentTypes[typeIndex]->getRecord().checkFirst <= 1;
    }
    m_nextReenable = m_reenableSchedule.empty() ? closeAll : m_reenableSchedule.begin()->first;
}

}  // namespace ContentRecognition
