#pragma once
// The signature scan of the recovery engine. Given a view of a medium it visits
// scan positions block by block, matches the signatures of the searched content
// types at each position through a trie, lets the type's recognizer confirm
// and size the file, and hands out one ContentAnalysisResult per file found.
// An offset a find's recognizer names where its type starts again is visited
// too, in its turn, whether or not it is a scan position.
// Hits of signature-only types stay pending and end where the next file
// starts, at their type's maximum span, or at the end of the scanned range.
//
// Calling order: setEnabled on the types, setOverlapping and setProofWorkers,
// then begin; step until isFinished, taking results with popResult after each
// step; then end. All calls come from one thread.
//
// Proofs: the costly checks that prove a find whole (a photo's decode) run on
// a pool of workers while the scan goes on; a result then comes out in its
// place with its proofs still running, and is settled once they are ready
// (ContentAnalysisResult::proofs). Settled results are those of a scan that
// ran every proof on its own thread. Where a verdict decides how the scan
// goes on (the non-overlapping mode passes over a whole find; a find whose
// size the verdict makes or unmakes), the step waits for it; a type that
// suspends itself for a whole find's span waits for it only when it matches
// again inside that span. The proofs in flight hold at most
// about proofBudget bytes: past that a step waits for a worker.
//
// Ownership: the analyzer owns its type objects, the scan window and every
// recognizer and window copy that goes with a candidate, a pending hit or a
// found file. The view given to begin is not owned and must stay alive until
// the last step; end never touches it, so it may already be gone then.
//
// Failure: step returns the first error of a scan again on every later call,
// and scans no further block until end. Utils::DataAccessError from a
// recognizer drops that candidate only. Any other exception from a recognizer
// leaves step; the analyzer stays usable (the next step goes on after the
// position that threw, and end or destruction frees everything).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fileinf/SearchMemo.h"
#include "framework/ResultCode.h"
#include "recognition/ContentAnalysisResult.h"

namespace Utils {
class DataView;
class SubsetDataView;
}  // namespace Utils

namespace ContentRecognition {

class ContentRecognizer;
class ContentType;
class FindProofs;
class ProofPool;
class ContentTypeImpl;
class ContentTypeRegister;
struct ContentSignature;
struct ContentTypeRecord;
class SignatureTrie;

class ContentAnalyzerImpl {
public:
    // Over the shipped register (built on first use).
    ContentAnalyzerImpl();
    // Over another register, which must outlive the analyzer.
    explicit ContentAnalyzerImpl(const ContentTypeRegister& contentTypes);
    ContentAnalyzerImpl(const ContentAnalyzerImpl&) = delete;
    ContentAnalyzerImpl& operator=(const ContentAnalyzerImpl&) = delete;
    ~ContentAnalyzerImpl();

    uint32_t getContentTypeCount() const;
    // Null when out of range.
    ContentType* getContentType(uint32_t index);
    // By display name; for a shared name the first type in register order.
    ContentType* findContentType(const char* name);

    // true: positions inside a file already found are still examined (a type
    // suspended after its own find stays so only across what that find
    // proves its own). false: positions inside a find whose end is marked
    // are passed over; a find that is not whole, or is sized over raw data,
    // hides nothing.
    // resActive while a scan is begun.
    ResultCode setOverlapping(bool overlapping);
    bool isOverlapping() const { return m_overlapping; }

    // Workers that run the proofs of finds (ProofPool::availableCores() for
    // every core); 0, the default, runs each on the scan thread as its
    // recognizer asks. resActive while a scan is begun. proofBudget: the
    // bytes the proofs handed to workers may hold; their decodes' memory
    // comes from MemoryBudget::ofProofs().
    static constexpr uint64_t proofBudget = uint64_t(128) << 20;
    ResultCode setProofWorkers(unsigned workers);
    unsigned getProofWorkers() const { return m_proofWorkers; }

    // Examines positions first..last-1 of each of the first blockCount blocks
    // of the view. resActive when a scan is begun; resInvalidParameter for a
    // null or empty view, first > last, last > block size, first >= block
    // size, or a block count larger than the view's.
    ResultCode begin(Utils::DataView* view, uint64_t blockCount, uint32_t firstPosition,
                     uint32_t lastPosition);
    // Right after begin: positions are examined in the first `blocks` blocks
    // only, and pending hits end there; the files found still run on over
    // the rest of the blocks begun with. resInactive before begin, resActive
    // once a step was made.
    ResultCode limitStarts(uint64_t blocks);
    // Scans the next block. resInactive before begin; resOK once finished.
    ResultCode step();
    // Drops the scan: untaken results, pending hits, the search. resInactive
    // when not begun. Type objects and the overlapping mode survive.
    ResultCode end();

    // Start of the next block to scan; 0 when not begun.
    uint64_t getCurrentOffset() const;
    // How far the search stands for what it handed out: the current offset,
    // or the start of an earlier find it still holds (a result not popped, a
    // hit waiting for its end), whichever is first; 0 when not begun.
    uint64_t getHandedOutOffset() const;
    bool isFinished() const;
    // The oldest result not yet taken, in the order a scan running its proofs
    // itself gives them, proofs still running or not; false when there is
    // none. A whole find sized over raw data (and every later one) is handed
    // out only once the scan has passed its end, or has finished. Ending the
    // scan stops the proofs of results taken: each is then ready, unprovable
    // where it did not run.
    bool popResult(ContentAnalysisResult& result);

    // Called by a type object whose enabled flag changed.
    void requestRebuild() { m_rebuildNeeded = true; }

private:
    struct Candidate;
    struct PendingHit;
    struct Match;
    using WindowPtr = std::shared_ptr<Utils::SubsetDataView>;

    bool isBegun() const { return m_window != nullptr; }
    ResultCode analyzePosition(uint64_t position);
    void rebuildSearch();
    ResultCode searchSignatures(uint64_t position);
    // Moves the scan window to the position; done only where a recognizer or
    // a window read needs it.
    void syncWindow(uint64_t position);
    // length bytes at position + offset as the window at position serves them.
    const uint8_t* readAt(uint64_t position, uint32_t offset, uint32_t length);
    bool matchOffsetSignature(uint64_t position, uint32_t typeIndex, uint32_t signatureIndex);
    void queuePending(uint64_t position, Candidate& candidate);
    // A sized find as its recognizer gave it, and the proofs it deferred.
    struct Sized {
        uint64_t size = 0;
        uint32_t fileType = 0;
        FileEnd end = FileEnd::walkStops;
        std::shared_ptr<FindProofs> proofs;
    };
    Sized sizeCandidate(Candidate& candidate);
    void acceptFile(uint64_t position, Sized sized, Candidate& candidate);
    void closePending(uint64_t limit, uint64_t end);
    // `sizedOverRawData`: the recognizer's size is a recorded field over raw
    // samples or pixels (see ContentRecognizer::isSizedOverRawData).
    void finalize(uint32_t typeIndex, uint64_t start, uint64_t end, uint32_t fileType, FileEnd how,
                  std::shared_ptr<FindProofs> proofs, bool sizedOverRawData);
    void tempDisable(uint32_t typeIndex, uint64_t until);
    void reenable(uint64_t position);
    // A match of `typeIndex` at `position`, inside a find of its type whose
    // proofs run: waits for them and suspends the type as a scan that had
    // settled them would have.
    void settleSuspensions(uint32_t typeIndex, uint64_t position);
    void resetScanState();
    const char* typeName(uint32_t typeIndex) const;

    const ContentTypeRegister& m_register;
    Utils::DataView* m_view = nullptr;
    WindowPtr m_window;
    std::unique_ptr<SignatureTrie> m_trie;
    // End-marker searches the recognizers share over this scan's medium.
    Utils::SearchMemo m_searchMemo;
    bool m_overlapping = true;
    unsigned m_proofWorkers = 0;
    std::unique_ptr<ProofPool> m_pool;  // while begun with workers
    std::vector<std::unique_ptr<ContentTypeImpl>> m_contentTypes;
    std::deque<ContentAnalysisResult> m_results;
    std::map<std::string, uint32_t> m_nameIndex;
    // The searched signatures with an offset other than 0, in type order,
    // then signature order.
    struct OffsetSignature {
        uint32_t typeIndex;
        uint32_t signatureIndex;
        const ContentSignature* signature;
        bool inWindow;  // lies within the bytes fetched at every position
    };
    std::vector<OffsetSignature> m_offsetSignatures;
    // Per type, the record and its priority, so that matching a position
    // needs no register lookup.
    std::vector<const ContentTypeRecord*> m_records;
    std::vector<uint8_t> m_priorities;
    std::vector<bool (*)(const uint8_t*)> m_preFilters;
    bool m_rebuildNeeded = true;

    uint64_t m_blockIndex = 0;
    uint64_t m_blockCount = 0;
    uint64_t m_startBlocks = 0;  // the blocks whose positions are examined
    uint64_t m_scanEnd = 0;  // block size x block count
    uint32_t m_blockSize = 0;
    uint64_t m_coveredUntil = 0;
    uint32_t m_firstPosition = 0;
    uint32_t m_lastPosition = 0;
    uint32_t m_nextPosition = 0;  // within the current block; lets a step resume after a throw
    // Offsets a find's recognizer named where its type starts again
    // (ContentRecognizer::getNextStart), tried in turn with the positions.
    std::set<uint64_t> m_namedStarts;
    ResultCode m_storedError = resOK;

    // Sorted by maxEnd; queuing a hit closes all earlier ones, so it holds at
    // most one.
    std::vector<PendingHit> m_pending;
    // Suspensions after a sized hit of a FlagTempDisable type. The trie keeps
    // suspended types; m_active filters them at match time, which gives the
    // same candidates without rebuilding the trie per file.
    std::vector<uint32_t> m_suspendCounts;
    std::vector<uint8_t> m_active;
    std::multimap<uint64_t, uint32_t> m_reenableSchedule;
    uint64_t m_nextReenable = ~uint64_t(0);
    // Finds of a suspending type whose proofs run on the pool: the span they
    // suspend their type for depends on the verdicts.
    struct ProvenSuspension {
        uint32_t typeIndex;
        uint64_t start, end;
        uint64_t walked;  // the recognizer's getWalked
        FileEnd how;
        std::shared_ptr<FindProofs> proofs;
    };
    std::vector<ProvenSuspension> m_provenSuspensions;

    // Whole finds sized over raw data (numbered in finalize order), held from
    // popResult until the scan has passed their end: one holding a find of
    // another category whose end is proven is left unproven.
    struct RawDataHold {
        uint64_t number, start, end;
        uint32_t category;
    };
    std::deque<RawDataHold> m_rawDataHolds;
    uint64_t m_poppedCount = 0;  // results popped; the next finalized is numbered this plus m_results.size()

    // Scratch of one position, kept to avoid allocating per position.
    std::vector<Match> m_matches;
    std::vector<Candidate> m_candidates;
};

}  // namespace ContentRecognition
