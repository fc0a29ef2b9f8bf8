/*
 * Gives recognizers their defaults, which accept no header and find no size, and the helpers they
 * share for searching, proving and ending a file. An end helper returns the size and also records
 * how the file ends, so the two stay in step. Proofs run at once or are gathered for later, as
 * m_deferProofs says.
 */
#include "recognition/ContentRecognizer.h"

#include <algorithm>

#include "fileinf/FindPattern.h"
#include "fileinf/SearchMemo.h"
#include "recognition/ContentTypeRecord.h"
#include "recognition/FindProofs.h"

namespace ContentRecognition {

ContentRecognizer::ContentRecognizer(Utils::DataView* view, const ContentTypeRecord& record)
    : m_view(view), m_fileType(record.fileTypes[1] == 0 ? record.fileTypes[0] : 0) {}

ContentRecognizer::~ContentRecognizer() = default;

bool ContentRecognizer::checkHeader() { return false; }

uint64_t ContentRecognizer::getFileSize() { return 0; }

uint64_t ContentRecognizer::getRecordedSpan() { return 0; }

uint64_t ContentRecognizer::findForward(const uint8_t* pattern, uint32_t length, uint64_t begin, uint64_t end) {
    return m_searchMemo ? m_searchMemo->find(*m_view, m_origin, pattern, length, begin, end)
                        : Utils::findPattern(*m_view, pattern, length, begin, end);
}

// When deferred, the verdict returned is a default one and says nothing of the proof's outcome.
ProofVerdict ContentRecognizer::prove(std::unique_ptr<ContentProof> proof) {
    if (m_deferProofs) {
        if (!m_proofs) m_proofs = std::make_shared<FindProofs>();
        m_proofs->add(std::move(proof), m_fileType);
        return {};
    }
    return proveNow(std::move(proof));
}

ProofVerdict ContentRecognizer::proveNow(std::unique_ptr<ContentProof> proof) {
    static const std::atomic<bool> never{false};
    const ProofVerdict verdict = proof->run(never);
    // Keeps the first verdict that is neither whole nor broken; whole in m_shortfall means none
    // yet, so tooCostly followed by unprovable stays tooCostly.
    if (verdict.kind != ProofVerdict::Kind::whole && verdict.kind != ProofVerdict::Kind::broken &&
        m_shortfall == ProofVerdict::Kind::whole)
        m_shortfall = verdict.kind;
    return verdict;
}

uint64_t ContentRecognizer::endNotFoundWithin(uint64_t at, uint64_t maxSize) {
    const uint64_t size = endNotFound(at);
    if (size <= maxSize) return size;
    setEnd(FileEnd::broken);
    return maxSize;
}

// In a view of 1000 bytes with maxSize 800, a claim of 900 gives 800 and broken, one of 700 gives
// 700 and unproven.
uint64_t ContentRecognizer::endAsClaimed(uint64_t claimed, uint64_t minSize, uint64_t maxSize) {
    if (claimed < minSize || claimed == 0) {
        setEndedByNextFind();
        return 0;
    }
    if (claimed >= m_view->getSize() || claimed > maxSize) return endNotFoundWithin(claimed, maxSize);
    setEnd(FileEnd::unproven);
    return claimed;
}

// An end exactly at the view's size counts as cut short: with 1000 bytes, 1000 and 1200 both give
// 1000, while 400 gives 400 and broken.
uint64_t ContentRecognizer::endNotFound(uint64_t at) {
    const uint64_t size = m_view->getSize();
    setEnd(at >= size ? FileEnd::cutShort : FileEnd::broken);
    return std::min(at, size);
}

uint64_t ContentRecognizer::endAt(uint64_t size, bool endFound) {
    if (!endFound) return endNotFound(size);
    setEnd(FileEnd::marked);
    return size;
}

// Proof wins even at the view's end; unlike in endNotFound, the size is returned unclipped.
uint64_t ContentRecognizer::endIfProven(uint64_t size, bool proven) {
    setEnd(proven ? FileEnd::marked : size >= m_view->getSize() ? FileEnd::cutShort : FileEnd::unproven);
    return size;
}

ResultCode ContentRecognizer::checkHeader(bool& accepted) {
    accepted = checkHeader();
    return resOK;
}

ResultCode ContentRecognizer::getFileSize(uint64_t& size) {
    size = getFileSize();
    return resOK;
}

}  // namespace ContentRecognition
