/*
 * Runs a list of proofs about one find in the order they were added and folds their verdicts into
 * an analysis result. Adding must be finished before run starts, because the entries are filled
 * and the verdicts written without the lock. Setting m_ready under the lock publishes them, so
 * applyTo belongs after isReady, wait or waitFor has reported completion. A find gets one run,
 * since the proofs are destroyed as it goes.
 */
#include "recognition/FindProofs.h"

namespace ContentRecognition {

void FindProofs::add(std::unique_ptr<ContentProof> proof, uint32_t fileTypeIfBroken) {
    // Must be read before the move below empties the pointer.
    m_bytesHeld += proof->getBytesHeld();
    m_entries.push_back(Entry{std::move(proof), fileTypeIfBroken, {}});
}

void FindProofs::run(const std::atomic<bool>& stop) {
    bool broken = false;
    for (Entry& entry : m_entries) {
        if (!broken && !stop.load()) {
            entry.verdict = entry.proof->run(stop);
            broken = entry.verdict.kind == ProofVerdict::Kind::broken;
        } else {
            // After a break the rest is skipped; whole is only a filler here, as applyTo returns
            // at the broken entry first. A stop leaves unprovable, so a skipped proof is not taken
            // for a passed one.
            entry.verdict.kind = broken ? ProofVerdict::Kind::whole : ProofVerdict::Kind::unprovable;
        }
        // Frees each proof before the next one runs, whether or not it ran; m_bytesHeld is not
        // lowered.
        entry.proof.reset();
    }
    std::lock_guard lock(m_lock);
    m_ready = true;
    m_done.notify_all();
}

bool FindProofs::isReady() const {
    std::lock_guard lock(m_lock);
    return m_ready;
}

void FindProofs::wait() const {
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return m_ready; });
}

bool FindProofs::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_lock);
    return m_done.wait_for(lock, timeout, [this] { return m_ready; });
}

void FindProofs::applyTo(ContentAnalysisResult& result) const {
    std::lock_guard lock(m_lock);
    for (const Entry& entry : m_entries) {
        if (entry.verdict.kind != ProofVerdict::Kind::broken) continue;
        // The verdict's position counts from the start of the find: start 1000 and at 200 give end
        // 1200.
        result.endOffset = result.startOffset + entry.verdict.at;
        result.end = FileEnd::broken;
        result.fileType = entry.fileTypeIfBroken;
        return;
    }
    for (const Entry& entry : m_entries) {
        // With no break, the first verdict that isn't whole decides and later ones are ignored.
        if (entry.verdict.kind == ProofVerdict::Kind::whole) continue;
        result.end = endWithShortfall(result.end, entry.verdict.kind);
        return;
    }
}

FileEnd endWithShortfall(FileEnd end, ProofVerdict::Kind kind) {
    // Only a marked end is downgraded; any other kind of end passes through unchanged.
    if (end != FileEnd::marked) return end;
    if (kind == ProofVerdict::Kind::unprovable) return FileEnd::unproven;
    if (kind == ProofVerdict::Kind::tooCostly) return FileEnd::tooCostly;
    return end;
}

}  // namespace ContentRecognition
