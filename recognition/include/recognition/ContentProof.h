#pragma once
// A costly check that proves a find whole (a photo's decode, a checksum over
// its data): built on the scan thread from its own copy of the bytes it
// checks, run later on any thread without touching the medium.
#include <atomic>
#include <cstdint>

#include "recognition/ContentAnalysisResult.h"

namespace ContentRecognition {

struct ProofVerdict {
    enum class Kind {
        whole,       // the bytes hold together to their end
        broken,      // they stop belonging to the find at `at`
        unprovable,  // the check cannot take them (a feature it lacks, a stop)
        tooCostly,   // the check went past what the find's size allows
    };
    Kind kind = Kind::whole;
    uint64_t at = 0;  // for broken: the offset in the recognizer's view
};

class ContentProof {
public:
    ContentProof() = default;
    ContentProof(const ContentProof&) = delete;
    ContentProof& operator=(const ContentProof&) = delete;
    virtual ~ContentProof() = default;

    // Runs the check once; gives unprovable soon after `stop` turns true.
    // Called by one thread at a time.
    virtual ProofVerdict run(const std::atomic<bool>& stop) = 0;
    // The memory the proof holds until it is destroyed (its copy of the bytes).
    virtual uint64_t getBytesHeld() const = 0;
};

// How a verdict of `kind` shows in a find whose end was `end`: one that
// proves nothing leaves an end of the file's own unproven (FileEnd::unproven
// or FileEnd::tooCostly); any other end, or verdict, leaves it as it is.
FileEnd endWithShortfall(FileEnd end, ProofVerdict::Kind kind);

}  // namespace ContentRecognition
