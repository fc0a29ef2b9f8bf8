#pragma once
// The proofs of one find, run after the recognizer sized it as if each were
// whole, and their verdicts, which then settle the find as the recognizer
// would have had it run them itself.
//
// Threads: add and getBytesHeld before the proofs are handed on; then run on
// one thread (a worker), while isReady, wait, waitFor and applyTo may be
// called from any thread.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "recognition/ContentAnalysisResult.h"
#include "recognition/ContentProof.h"

namespace ContentRecognition {

class FindProofs {
public:
    // `fileTypeIfBroken`: the find's type when the recognizer asked for the
    // proof, which a broken verdict gives it.
    void add(std::unique_ptr<ContentProof> proof, uint32_t fileTypeIfBroken);
    bool empty() const { return m_entries.empty(); }
    // The memory the proofs hold until they have run.
    uint64_t getBytesHeld() const { return m_bytesHeld; }

    // Runs the proofs in order, up to the first broken one (the recognizer
    // stops there), frees them and makes the verdicts ready. Stopped (`stop`
    // true), the proofs not run yet give unprovable.
    void run(const std::atomic<bool>& stop);
    bool isReady() const;
    void wait() const;
    // True when ready within `timeout`.
    bool waitFor(std::chrono::milliseconds timeout) const;

    // Settles `result`, which the recognizer gave with every proof whole: the
    // first broken verdict ends it there (FileEnd::broken, the type it had
    // then); else the first verdict that proves nothing leaves an end of the
    // file's own unproven (FileEnd::unproven or FileEnd::tooCostly). Needs
    // isReady.
    void applyTo(ContentAnalysisResult& result) const;

private:
    struct Entry {
        std::unique_ptr<ContentProof> proof;
        uint32_t fileTypeIfBroken;
        ProofVerdict verdict;
    };
    std::vector<Entry> m_entries;
    uint64_t m_bytesHeld = 0;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_done;
    bool m_ready = false;
};

}  // namespace ContentRecognition
